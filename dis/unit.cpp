// Reading units. An instruction's form is its bytes without the values (displacements,
// immediates, addresses) that the opcode maps place in it; every instruction of one form gives
// the same kind of unit and the same statement apart from its values. So each form is decoded
// and proven with the assembler once, and the statement of every other instance is written from
// the first one's text with its own values in the slots. Where decoding cannot be shown to
// depend on the form alone (it read a value byte as form, looked past the instruction, or the
// end of the bytes is near), the instruction is decoded on its own, and its proof is still asked
// once per form of the decoder's own reading.
#include "dis/unit.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "asm/driver/statement.h"
#include "dis/decode_kit.h"

namespace {

// The bytes of a form (values cleared), its length and the mode in two words.
struct FormKey {
    uint64_t low = 0;
    uint64_t high = 0;
    bool operator==(const FormKey&) const = default;
};

// For each 8 bits: the 64-bit mask of the bytes whose bit is set.
constexpr std::array<uint64_t, 256> byte_masks() {
    std::array<uint64_t, 256> m{};
    for (size_t bits = 0; bits < 256; ++bits)
        for (size_t i = 0; i < 8; ++i)
            if ((bits >> i) & 1u) m[bits] |= uint64_t{0xFF} << (8 * i);
    return m;
}
constexpr std::array<uint64_t, 256> BYTE_MASKS = byte_masks();

// Eight bytes, the first in the lowest bits.
uint64_t word_of(const uint8_t* b) {
    uint64_t w = 0;
    std::memcpy(&w, b, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// The key of the instruction at p, whose 15 bytes are all there (read as two words, not copied,
// so that no load waits for byte stores).
FormKey form_key(const uint8_t* p, size_t length, uint16_t value_mask, bool seg32, bool undefined = false) {
    const uint32_t keep = ~static_cast<uint32_t>(value_mask) & ((1u << length) - 1);
    const uint64_t tag = length | (undefined ? 0x40u : 0u) | (seg32 ? 0x80u : 0u);
    FormKey k;
    k.low = word_of(p) & BYTE_MASKS[keep & 0xFF];
    k.high = ((word_of(p + 7) >> 8) & BYTE_MASKS[(keep >> 8) & 0x7F]) | tag << 56;
    return k;
}

// The same where fewer bytes may be there.
FormKey short_form_key(const uint8_t* p, size_t length, uint16_t value_mask, bool seg32) {
    uint8_t b[INSTRUCTION_MAX] = {};
    std::memcpy(b, p, length);
    return form_key(b, length, value_mask, seg32);
}

// An open-addressing table from form keys to numbers, grown at half full.
class KeyTable {
public:
    static constexpr uint64_t MISSING = ~uint64_t{0};

    KeyTable() : slots_(1u << 12) {}

    uint64_t find(const FormKey& k) const {
        for (size_t i = hash(k) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.value == MISSING) return MISSING;
            if (s.key == k) return s.value;
        }
    }

    void insert(const FormKey& k, uint64_t value) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        place(k, value);
        ++used_;
    }

private:
    struct Slot {
        FormKey key;
        uint64_t value = MISSING;
    };

    static size_t hash(const FormKey& k) {
        uint64_t h = (k.low ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 31) ^ k.high) * 0x94D049BB133111EBull;
        return static_cast<size_t>(h ^ (h >> 29));
    }

    void place(const FormKey& k, uint64_t value) {
        size_t i = hash(k) & (slots_.size() - 1);
        while (slots_[i].value != MISSING) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = Slot{k, value};
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.value != MISSING) place(s.key, s.value);
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// What every instance of a form shares: its unit, and the statement's text with its slots.
struct Form {
    bool cached = false;  // false: each instance is decoded on its own
    UnitKind kind = UNIT_NONE;
    uint8_t length = 0;  // of the unit
    bool decoded = false;
    uint8_t decoded_length = 0;
    uint16_t value_mask = 0;  // the decoder's
    uint8_t text_len = 0;
    uint8_t slot_count = 0;
    uint32_t text_at = 0;  // in the text store
    std::array<Slot, 4> slots;
};

// Whether the decoding of one instance holds for every instance of its shape's form: it read no
// value byte of the shape as form, looked at nothing past the instruction, and wrote every value
// it read through a slot, with room in the text for longer values.
bool holds_for_form(const ReadLog& log, size_t length, uint16_t value_mask, bool decoded, const Decoded& d) {
    if (log.horizon > length || (log.form & value_mask) != 0) return false;
    if (!decoded) return true;
    uint16_t slotted = 0;
    for (uint8_t i = 0; i < d.slot_count; ++i)
        for (uint8_t k = 0; k < d.slots[i].width; ++k)
            slotted = static_cast<uint16_t>(slotted | 1u << (d.slots[i].byte + k));
    return !d.slots_lost && slotted == d.value_mask && d.text_len + 4u * 9u <= DECODED_TEXT_MAX;
}

struct Settled {
    UnitKind kind;
    uint8_t length;
    bool decoded;
};

// The unit of an instruction from its decoding: a statement where the assembler proves it; else
// the processor's instruction whole, as dc.b; one byte where the bytes begin no instruction.
template <typename Prove>
Settled settle(bool decoded, const Decoded& d, bool shaped, uint8_t shape_length, Prove prove) {
    // A statement shorter than the processor's instruction is not that instruction; one longer
    // holds more than one (movem.l (sp)+,r0-r7 is POPAD and NOP) and is taken whole.
    if (decoded && shaped && d.length < shape_length) decoded = false;
    if (decoded && prove()) return Settled{UNIT_STATEMENT, d.length, true};
    if (shaped) return Settled{UNIT_FALLBACK, shape_length, decoded && d.length == shape_length};
    return decoded ? Settled{UNIT_FALLBACK, d.length, true} : Settled{UNIT_NONE, 1, false};
}

// form_at_ keeps the statement's length in the top bits beside its form's number.
constexpr uint32_t FORM_LENGTH_SHIFT = 28;
constexpr uint32_t FORM_LENGTH_BIT = 1u << FORM_LENGTH_SHIFT;

}  // namespace

class FormCache {
public:
    explicit FormCache(DisassemblyCounts& counts) : counts_(counts) {}

    // Whether the statement assembles at `address` into exactly the decoded bytes.
    bool proves(const Decoded& d, const uint8_t* p, uint32_t address, bool seg32) {
        ++counts_.proven;
        return encode_statement(encoder_[seg32], d.statement(), address, seg32, bytes_) && bytes_.size() == d.length &&
               std::memcmp(bytes_.data(), p, d.length) == 0;
    }

    // The same, asked once per form of the decoder's reading.
    bool proves_once(const Decoded& d, const uint8_t* p, uint32_t address, bool seg32) {
        const FormKey key = short_form_key(p, d.length, d.value_mask, seg32);
        uint64_t r = proofs_.find(key);
        if (r == KeyTable::MISSING) {
            r = proves(d, p, address, seg32) ? 1 : 0;
            proofs_.insert(key, r);
        }
        return r == 1;
    }

    // The form of a shaped instruction, made from this instance when it is new, as the table
    // keeps it: the form's number, and in the upper half what an instance needs of it (so that
    // the form itself is read only where a statement is written).
    // (An undefined form has its own keys: `shaped` is in the key's length byte.)
    uint64_t form_of(const uint8_t* p, size_t avail, uint32_t address, bool seg32, bool shaped,
                     const InsnShape& shape) {
        const size_t length = shaped ? shape.length : shape.undefined_length;
        const FormKey key = form_key(p, length, shape.value_mask, seg32, !shaped);
        uint64_t entry = table_.find(key);
        if (entry == KeyTable::MISSING) {
            const uint32_t id = static_cast<uint32_t>(forms_.size());
            const Form f = make_form(p, avail, address, seg32, shaped, length, shape.value_mask);
            forms_.push_back(f);
            const uint32_t summary =
                f.kind | f.length << 8 | (f.decoded ? SUMMARY_DECODED : 0) | (f.cached ? SUMMARY_CACHED : 0);
            entry = id | static_cast<uint64_t>(summary) << 32;
            table_.insert(key, entry);
        }
        return entry;
    }
    static constexpr uint32_t SUMMARY_DECODED = 1u << 16;
    static constexpr uint32_t SUMMARY_CACHED = 1u << 17;

    // The fields of an instance of a cached form, as its text would hold them.
    uint8_t fields(uint32_t id, const uint8_t* p, uint32_t address, std::array<Field, 3>& out,
                   std::string_view& words) const {
        const Form& f = forms_[id];
        words = std::string_view(texts_.data() + f.text_at, f.text_len);
        uint8_t n = 0;
        for (uint8_t i = 0; i < f.slot_count && n < out.size(); ++i)
            if (slot_field(f.slots[i], p, address, out[n])) ++n;
        return n;
    }

    // The statement of an instance of a cached form.
    void write(uint32_t id, const uint8_t* p, uint32_t address, Decoded& d) const {
        const Form& f = forms_[id];
        const std::string_view text(texts_.data() + f.text_at, f.text_len);
        d.text_len = 0;
        d.field_count = 0;
        d.slot_count = 0;
        Text t{d};
        size_t at = 0;
        for (uint8_t i = 0; i < f.slot_count; ++i) {
            const Slot& s = f.slots[i];
            t.add(text.substr(at, s.pos - at));
            write_slot(t, s, p, address);
            at = static_cast<size_t>(s.pos) + s.len;
        }
        t.add(text.substr(at));
        d.length = f.decoded_length;
        d.value_mask = f.value_mask;
    }

private:
    Form make_form(const uint8_t* p, size_t avail, uint32_t address, bool seg32, bool shaped, size_t length,
                   uint16_t value_mask) {
        Form f;
        ReadLog log;
        Decoded d;
        const bool decoded = decode_instruction(seg32, p, avail, address, d, &log);
        f.cached = holds_for_form(log, length, value_mask, decoded, d);
        if (!f.cached) return f;
        const Settled settled =
            settle(decoded, d, shaped, static_cast<uint8_t>(length), [&] { return proves(d, p, address, seg32); });
        f.kind = settled.kind;
        f.length = settled.length;
        f.decoded = settled.decoded;
        if (settled.decoded) {
            f.decoded_length = d.length;
            f.value_mask = d.value_mask;
            f.text_len = d.text_len;
            f.text_at = static_cast<uint32_t>(texts_.size());
            texts_.append(d.statement());
            f.slot_count = d.slot_count;
            f.slots = d.slots;
        }
        return f;
    }

    DisassemblyCounts& counts_;
    StatementEncoderHandle encoder_[2];  // seg16, seg32
    std::string bytes_;
    KeyTable table_;
    std::vector<Form> forms_;
    std::string texts_;
    KeyTable proofs_;
};

UnitReader::UnitReader(std::span<const uint8_t> bytes, const Layout& layout, DisassemblyCounts& counts,
                       bool cache_forms)
    : bytes_(bytes),
      layout_(layout),
      counts_(counts),
      cache_forms_(cache_forms),
      cache_(std::make_unique<FormCache>(counts)) {}

UnitReader::~UnitReader() = default;

void UnitReader::read(size_t offset, Unit& u) {
    const bool seg32 = layout_.seg32_at(offset);
    const size_t avail = layout_.mode_end(offset) - offset;
    const uint8_t* p = bytes_.data() + offset;
    const uint32_t address = layout_.origin + static_cast<uint32_t>(offset);
    u.offset = offset;
    u.written = false;
    const bool shaped = shape_instruction(seg32, p, avail, address, u.shape);
    // Near the end of the bytes the decoders may see less than elsewhere: no form there.
    if ((shaped || u.shape.undefined_length != 0) && cache_forms_ && avail >= INSTRUCTION_MAX) {
        const uint64_t entry = cache_->form_of(p, avail, address, seg32, shaped, u.shape);
        const uint32_t summary = static_cast<uint32_t>(entry >> 32);
        if ((summary & FormCache::SUMMARY_CACHED) != 0) {
            u.form = static_cast<uint32_t>(entry);
            u.kind = static_cast<UnitKind>(summary & 0xFF);
            u.length = static_cast<uint8_t>(summary >> 8);
            u.decoded = (summary & FormCache::SUMMARY_DECODED) != 0;
            if (u.kind == UNIT_STATEMENT && u.form + 1 < FORM_LENGTH_BIT) {
                if (form_at_.empty()) form_at_.resize(bytes_.size());
                form_at_[offset] = (u.form + 1) | static_cast<uint32_t>(u.length) << FORM_LENGTH_SHIFT;
            }
            return;
        }
    }
    u.written = true;
    ++counts_.alone;
    const bool decoded = decode_instruction(seg32, p, avail, address, u.d);
    const Settled settled =
        settle(decoded, u.d, shaped, u.shape.length, [&] { return cache_->proves_once(u.d, p, address, seg32); });
    u.kind = settled.kind;
    u.length = settled.length;
    u.decoded = settled.decoded;
}

void UnitReader::read_again(size_t offset, Unit& u) {
    if (form_at_.empty() || form_at_[offset] == 0) {
        read(offset, u);
        return;
    }
    u.offset = offset;
    u.written = false;
    u.form = (form_at_[offset] & (FORM_LENGTH_BIT - 1)) - 1;
    u.kind = UNIT_STATEMENT;
    u.decoded = true;
    u.length = static_cast<uint8_t>(form_at_[offset] >> FORM_LENGTH_SHIFT);
}

void UnitReader::fields(Unit& u, Fields& out) {
    if (u.written) {
        out.list = u.d.fields;
        out.count = u.d.field_count;
        out.words = u.d.statement();
        return;
    }
    out.count = cache_->fields(u.form, bytes_.data() + u.offset, layout_.origin + static_cast<uint32_t>(u.offset),
                               out.list, out.words);
}

const Decoded& UnitReader::statement(Unit& u) {
    if (!u.written) {
        cache_->write(u.form, bytes_.data() + u.offset, layout_.origin + static_cast<uint32_t>(u.offset), u.d);
        u.written = true;
    }
    return u.d;
}
