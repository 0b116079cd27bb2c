// Placing labels for the addresses in operands, and choosing how each field is written.
#include "dis/symbols.h"

namespace {

constexpr uint32_t VALUE_ADDRESS_MIN = 0x100;  // smaller immediates are counts, characters, flags

// Absolute memory addresses and far pointers are addresses by their place in the instruction,
// whatever their value.
bool by_place(FieldKind k) { return k == FIELD_ABSOLUTE || k == FIELD_FAR; }

// The instruction that holds `offset`: the nearest start at most 14 bytes before it.
size_t containing_start(const Layout& layout, size_t offset) {
    // Bytes outside code, or already at a start, are their own instruction; the search looks back
    // at most INSTRUCTION_MAX - 1 bytes and falls back to the offset itself.
    if (!layout.has(offset, BYTE_CODE) || layout.has(offset, BYTE_START)) return offset;
    for (size_t k = 1; k < INSTRUCTION_MAX && k <= offset; ++k)
        if (layout.has(offset - k, BYTE_START)) return offset - k;
    return offset;
}

// Calls `visit` with every field of every statement the traversal found.
template <typename Visit>
void each_field(const Layout& layout, UnitReader& reader, Visit visit) {
    Unit u;
    for (size_t o = 0; o < layout.size; ++o) {
        if (!layout.has(o, BYTE_START)) continue;
        reader.read(o, u);
        if (u.kind != UNIT_STATEMENT) continue;
        for (uint8_t i = 0; i < u.d.field_count; ++i) visit(u.d.fields[i]);
    }
}

}  // namespace

std::vector<uint32_t> place_address_labels(Layout& layout, UnitReader& reader) {
    std::vector<uint32_t> values;
    each_field(layout, reader, [&](const Field& f) {
        size_t t = 0;
        if (!layout.offset_of(f.value, t)) return;
        // A by-place target inside an instruction labels the instruction's start; field_label
        // later writes it as label+distance.
        if (by_place(f.kind)) layout.set(containing_start(layout, t), BYTE_LABEL);
        // These are only collected now, since data items are not yet marked; place_value_labels
        // labels the ones that prove to be item starts.
        if ((f.kind == FIELD_IMMEDIATE || f.kind == FIELD_DISPLACEMENT) && f.value >= VALUE_ADDRESS_MIN)
            values.push_back(static_cast<uint32_t>(t));
    });
    return values;
}

void place_value_labels(Layout& layout, const std::vector<uint32_t>& values) {
    for (uint32_t t : values)
        if (layout.has(t, BYTE_ITEM)) layout.set(t, BYTE_LABEL);
}

size_t limit_labels(Layout& layout, int width) {
    // A name takes 'l', width digits and one more byte; width 4 gives 6 bytes and 39995 / 6 = 6665
    // names, so the 4999 entries are the tighter limit.
    const size_t name_bytes = 1 + static_cast<size_t>(width) + 1;
    const size_t limit =
        SYMBOL_ENTRIES_FREE < NAME_STORE_FREE / name_bytes ? SYMBOL_ENTRIES_FREE : NAME_STORE_FREE / name_bytes;
    size_t placed = 0;
    // Labels at the lowest offsets stay; every later one is cleared once the limit is reached.
    for (uint8_t& f : layout.flags) {
        if ((f & BYTE_LABEL) == 0) continue;
        if (placed == limit)
            f = static_cast<uint8_t>(f & ~BYTE_LABEL);
        else
            ++placed;
    }
    return placed;
}

bool field_label(const Layout& layout, const Field& f, size_t& label, uint32_t& distance) {
    size_t t = 0;
    if (!layout.offset_of(f.value, t)) return false;
    if (f.kind == FIELD_BRANCH) {
        label = t;
        distance = 0;
        // A branch is written as a label only when one stands exactly at its target, with no
        // offset.
        return layout.has(t, BYTE_LABEL);
    }
    if (by_place(f.kind)) {
        label = containing_start(layout, t);
        // A label at the exact target wins over the containing instruction's, giving distance 0.
        if (layout.has(t, BYTE_LABEL)) label = t;
        distance = static_cast<uint32_t>(t - label);
        return layout.has(label, BYTE_LABEL);
    }
    label = t;
    distance = 0;
    // Values under $100 stay numbers even when they point at a labelled byte.
    return f.value >= VALUE_ADDRESS_MIN && layout.has(t, BYTE_LABEL);
}
