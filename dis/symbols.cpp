// Placing labels for the addresses in operands, and choosing how each field is written.
#include "dis/symbols.h"

namespace {

constexpr uint32_t VALUE_ADDRESS_MIN = 0x100;  // smaller immediates are counts, characters, flags
constexpr size_t RUN_MIN = 8;                  // equal bytes that make fill (as data items do)
constexpr uint32_t VALUE_LOADED = 1u << 31;    // in the list of values: one that a move loads

bool by_place(FieldKind k) { return k == FIELD_ABSOLUTE || k == FIELD_FAR; }

// The instruction that holds `offset`: the nearest start at most 14 bytes before it.
size_t containing_start(const Layout& layout, size_t offset) {
    if (!layout.has(offset, BYTE_CODE) || layout.has(offset, BYTE_START)) return offset;
    for (size_t k = 1; k < INSTRUCTION_MAX && k <= offset; ++k)
        if (layout.has(offset - k, BYTE_START)) return offset - k;
    return offset;
}

// The bytes a statement's memory operand reads, by its size suffix: 2 or 4 where the data is a
// word or a long (movs and movu read the first size), 0 where it says nothing (lea reads none).
size_t access_size(std::string_view statement) {
    for (;;) {
        const size_t space = statement.find(' ');
        const std::string_view word = statement.substr(0, space);
        if (space == std::string_view::npos) return 0;
        if (word == "lock" || word == "word" || word == "long" || word.ends_with("_r2")) {
            statement.remove_prefix(space + 1);
            continue;
        }
        const size_t dot = word.find('.');
        if (dot == std::string_view::npos || word.starts_with("lea")) return 0;
        const std::string_view suffix = word.substr(dot + 1);
        const bool two = suffix.size() == 2 && (word.starts_with("movs") || word.starts_with("movu"));
        if (suffix.size() != 1 && !two) return 0;
        return suffix[0] == 'w' ? 2 : suffix[0] == 'l' ? 4 : 0;
    }
}

// Strictly inside a run of equal bytes (not its first byte).
bool inside_run(std::span<const uint8_t> b, size_t t) {
    if (t == 0 || b[t - 1] != b[t]) return false;
    size_t n = 1;
    for (size_t k = t; k > 0 && n < RUN_MIN && b[k - 1] == b[t]; --k) ++n;
    for (size_t k = t + 1; k < b.size() && n < RUN_MIN && b[k] == b[t]; ++k) ++n;
    return n >= RUN_MIN;
}

}  // namespace

std::vector<uint32_t> place_address_labels(Layout& layout, UnitReader& reader) {
    std::vector<uint32_t> values;
    Unit u;
    UnitReader::Fields fields;
    for (size_t o = 0; o < layout.size; ++o) {
        if (!layout.has(o, BYTE_START)) continue;
        reader.read_again(o, u);
        if (u.kind != UNIT_STATEMENT) continue;
        reader.fields(u, fields);
        for (uint8_t i = 0; i < fields.count; ++i) {
            const Field& f = fields.list[i];
            size_t t = 0;
            if (!layout.offset_of(f.value, t)) continue;
            if (by_place(f.kind)) layout.set(containing_start(layout, t), BYTE_LABEL);
            if (f.kind == FIELD_ABSOLUTE && t < layout.size && !layout.has(t, BYTE_CODE)) {
                const size_t size = access_size(fields.words);
                if (size != 0) layout.set(t, size == 2 ? BYTE_WORD : BYTE_LONG);
            }
            if (is_value(f.kind) && f.value >= VALUE_ADDRESS_MIN)
                values.push_back(static_cast<uint32_t>(t) | (f.kind == FIELD_LOADED ? VALUE_LOADED : 0));
        }
    }
    return values;
}

void place_value_labels(std::span<const uint8_t> bytes, Layout& layout, const std::vector<uint32_t>& values) {
    for (const uint32_t v : values) {
        const size_t t = v & ~VALUE_LOADED;
        if (t >= layout.size) continue;
        const bool data = !layout.has(t, BYTE_CODE) && !inside_run(bytes, t);
        const bool code = (v & VALUE_LOADED) != 0 && layout.has(t, BYTE_START);
        if (data || code) layout.set(t, BYTE_LABEL | BYTE_VALUE);
    }
}

// The labels of addresses come first, then those of values, each in the order of the offsets.
size_t limit_labels(Layout& layout, int width) {
    const size_t name_bytes = 1 + static_cast<size_t>(width) + 1;
    const size_t limit =
        SYMBOL_ENTRIES_FREE < NAME_STORE_FREE / name_bytes ? SYMBOL_ENTRIES_FREE : NAME_STORE_FREE / name_bytes;
    size_t placed = 0;
    for (int round = 0; round < 2; ++round) {
        for (uint8_t& f : layout.flags) {
            if ((f & BYTE_LABEL) == 0 || ((f & BYTE_VALUE) != 0) != (round == 1)) continue;
            // Typed data stands on its own label: without it, it is bytes like its neighbours.
            if (placed == limit)
                f = static_cast<uint8_t>(f & ~(BYTE_LABEL | BYTE_WORD | BYTE_LONG));
            else
                ++placed;
        }
    }
    return placed;
}

bool field_label(const Layout& layout, const Field& f, size_t& label, uint32_t& distance) {
    size_t t = 0;
    if (!layout.offset_of(f.value, t)) return false;
    if (f.kind == FIELD_BRANCH) {
        label = t;
        distance = 0;
        return layout.has(t, BYTE_LABEL);
    }
    if (by_place(f.kind)) {
        label = containing_start(layout, t);
        if (layout.has(t, BYTE_LABEL)) label = t;
        distance = static_cast<uint32_t>(t - label);
        return layout.has(label, BYTE_LABEL);
    }
    label = t;
    distance = 0;
    return f.value >= VALUE_ADDRESS_MIN && layout.has(t, BYTE_LABEL);
}

bool value_label(const Layout& layout, uint32_t value, size_t& label) {
    return value >= VALUE_ADDRESS_MIN && layout.offset_of(value, label) && layout.has(label, BYTE_LABEL);
}
