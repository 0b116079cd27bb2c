// Reading units. An instruction's form is its bytes without the values (displacements,
// immediates, addresses) that the opcode maps place in it; every instruction of one form gives
// the same kind of unit and the same statement apart from its values. So each form is decoded
// and proven with the assembler once, and the statement of every other instance is written from
// the first one's text with its own values in the slots. Where decoding cannot be shown to
// depend on the form alone (it read a value byte as form, looked past the instruction, or the
// end of the bytes is near), the instruction is decoded on its own, and its proof is still asked
// once per form of the decoder's own reading.
#include "dis/unit.h"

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

FormKey form_key(const uint8_t* p, size_t length, uint16_t value_mask, bool seg32) {
    uint8_t b[16] = {};
    for (size_t i = 0; i < length; ++i) b[i] = (value_mask >> i) & 1u ? 0 : p[i];
    b[15] = static_cast<uint8_t>(length | (seg32 ? 0x80u : 0u));
    FormKey k;
    for (size_t i = 0; i < 8; ++i) {
        k.low |= static_cast<uint64_t>(b[i]) << (8 * i);
        k.high |= static_cast<uint64_t>(b[8 + i]) << (8 * i);
    }
    return k;
}

// An open-addressing table from form keys to numbers, grown at half full.
class KeyTable {
public:
    static constexpr uint32_t MISSING = 0xFFFFFFFFu;

    KeyTable() : slots_(1u << 12) {}

    uint32_t find(const FormKey& k) const {
        for (size_t i = hash(k) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.value == MISSING) return MISSING;
            if (s.key == k) return s.value;
        }
    }

    void insert(const FormKey& k, uint32_t value) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        place(k, value);
        ++used_;
    }

private:
    struct Slot {
        FormKey key;
        uint32_t value = MISSING;
    };

    static size_t hash(const FormKey& k) {
        uint64_t h = (k.low ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 31) ^ k.high) * 0x94D049BB133111EBull;
        return static_cast<size_t>(h ^ (h >> 29));
    }

    void place(const FormKey& k, uint32_t value) {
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
bool holds_for_form(const ReadLog& log, const InsnShape& shape, bool decoded, const Decoded& d) {
    if (log.horizon > shape.length || (log.form & shape.value_mask) != 0) return false;
    if (!decoded) return true;
    uint16_t slotted = 0;
    for (uint8_t i = 0; i < d.slot_count; ++i)
        for (uint8_t k = 0; k < d.slots[i].width; ++k)
            slotted = static_cast<uint16_t>(slotted | 1u << (d.slots[i].byte + k));
    return !d.slots_lost && slotted == d.value_mask && d.text_len + 4u * 9u <= DECODED_TEXT_MAX;
}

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
        const FormKey key = form_key(p, d.length, d.value_mask, seg32);
        uint32_t r = proofs_.find(key);
        if (r == KeyTable::MISSING) {
            r = proves(d, p, address, seg32) ? 1 : 0;
            proofs_.insert(key, r);
        }
        return r == 1;
    }

    // The form of a shaped instruction, made from this instance when it is new.
    const Form& form_of(const uint8_t* p, size_t avail, uint32_t address, bool seg32, const InsnShape& shape,
                        uint32_t& id) {
        const FormKey key = form_key(p, shape.length, shape.value_mask, seg32);
        id = table_.find(key);
        if (id == KeyTable::MISSING) {
            id = static_cast<uint32_t>(forms_.size());
            forms_.push_back(make_form(p, avail, address, seg32, shape));
            table_.insert(key, id);
        }
        return forms_[id];
    }

    uint8_t length_of(uint32_t id) const { return forms_[id].length; }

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
    Form make_form(const uint8_t* p, size_t avail, uint32_t address, bool seg32, const InsnShape& shape) {
        Form f;
        ReadLog log;
        Decoded d;
        bool decoded = decode_instruction(seg32, p, avail, address, d, &log);
        f.cached = holds_for_form(log, shape, decoded, d);
        if (!f.cached) return f;
        if (decoded && d.length < shape.length) decoded = false;
        if (decoded && proves(d, p, address, seg32)) {
            f.kind = UNIT_STATEMENT;
            f.length = d.length;
        } else {
            f.kind = UNIT_FALLBACK;
            f.length = shape.length;
            decoded = decoded && d.length == shape.length;
        }
        f.decoded = decoded;
        if (decoded) {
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
    if (shaped && cache_forms_ && avail >= INSTRUCTION_MAX) {
        const Form& f = cache_->form_of(p, avail, address, seg32, u.shape, u.form);
        if (f.cached) {
            u.kind = f.kind;
            u.length = f.length;
            u.decoded = f.decoded;
            if (f.kind == UNIT_STATEMENT) {
                if (form_at_.empty()) form_at_.resize(bytes_.size());
                form_at_[offset] = u.form + 1;
            }
            return;
        }
    }
    u.written = true;
    ++counts_.alone;
    u.decoded = decode_instruction(seg32, p, avail, address, u.d);
    // A statement shorter than the processor's instruction is not that instruction; one longer
    // holds more than one (movem.l (sp)+,r0-r7 is POPAD and NOP) and is taken whole.
    if (u.decoded && shaped && u.d.length < u.shape.length) u.decoded = false;
    if (u.decoded && cache_->proves_once(u.d, p, address, seg32)) {
        u.kind = UNIT_STATEMENT;
        u.length = u.d.length;
    } else if (shaped) {
        u.kind = UNIT_FALLBACK;
        u.length = u.shape.length;
        u.decoded = u.decoded && u.d.length == u.shape.length;
    } else {
        u.kind = u.decoded ? UNIT_FALLBACK : UNIT_NONE;
        u.length = u.decoded ? u.d.length : 1;
    }
}

void UnitReader::read_again(size_t offset, Unit& u) {
    if (form_at_.empty() || form_at_[offset] == 0) {
        read(offset, u);
        return;
    }
    u.offset = offset;
    u.written = false;
    u.form = form_at_[offset] - 1;
    u.kind = UNIT_STATEMENT;
    u.decoded = true;
    u.length = cache_->length_of(u.form);
}

const Decoded& UnitReader::statement(Unit& u) {
    if (!u.written) {
        cache_->write(u.form, bytes_.data() + u.offset, layout_.origin + static_cast<uint32_t>(u.offset), u.d);
        u.written = true;
    }
    return u.d;
}
