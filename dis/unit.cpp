// Reading units: the instruction's shape from the opcode maps, its statement from the family
// decoders, and the assembler's proof that the statement gives the bytes (asked once per form).
#include "dis/unit.h"

#include <cstring>
#include <string>
#include <vector>

#include "asm/driver/statement.h"

namespace {

// The form of an instruction: its bytes with the value bytes (displacements, immediates,
// addresses) cleared. Every instance of a form assembles back alike whatever its values, so the
// assembler is asked once per form.
struct FormKey {
    std::array<uint8_t, INSTRUCTION_MAX> bytes{};
    uint8_t length = 0;
    bool operator==(const FormKey&) const = default;
};

FormKey form_of(const Decoded& d, const uint8_t* p) {
    FormKey k;
    k.length = d.length;
    for (size_t i = 0; i < d.length; ++i) k.bytes[i] = (d.value_mask >> i) & 1u ? 0 : p[i];
    return k;
}

uint64_t hash_form(const FormKey& k) {
    uint64_t h = 1469598103934665603ull ^ k.length;
    for (uint8_t b : k.bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// An open-addressing table of proven forms: good (the statement gives the bytes) or bad.
class FormTable {
public:
    enum Result : uint8_t { UNKNOWN, GOOD, BAD };

    FormTable() : slots_(1u << 10) {}

    Result find(const FormKey& k, uint64_t h) const {
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.result == UNKNOWN) return UNKNOWN;
            if (s.hash == h && s.key == k) return s.result;
        }
    }

    void insert(const FormKey& k, uint64_t h, Result r) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        place(Slot{h, k, r});
        ++used_;
    }

private:
    struct Slot {
        uint64_t hash = 0;
        FormKey key;
        Result result = UNKNOWN;
    };

    void place(const Slot& slot) {
        size_t i = slot.hash & (slots_.size() - 1);
        while (slots_[i].result != UNKNOWN) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = slot;
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.result != UNKNOWN) place(s);
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

}  // namespace

class Prover {
public:
    explicit Prover(bool seg32) : seg32_(seg32) {}

    // Whether the statement assembles at `address` into exactly the decoded bytes.
    bool gives_bytes(const Decoded& d, const uint8_t* p, uint32_t address, size_t& proven) {
        const FormKey key = form_of(d, p);
        const uint64_t h = hash_form(key);
        FormTable::Result r = table_.find(key, h);
        if (r == FormTable::UNKNOWN) {
            ++proven;
            const bool good = encode_statement(encoder_, d.statement(), address, seg32_, bytes_) &&
                              bytes_.size() == d.length && std::memcmp(bytes_.data(), p, d.length) == 0;
            r = good ? FormTable::GOOD : FormTable::BAD;
            table_.insert(key, h, r);
        }
        return r == FormTable::GOOD;
    }

private:
    bool seg32_;
    StatementEncoderHandle encoder_;
    FormTable table_;
    std::string bytes_;
};

UnitReader::UnitReader(std::span<const uint8_t> bytes, const Layout& layout, DisassemblyCounts& counts)
    : bytes_(bytes), layout_(layout), counts_(counts) {
    provers_[0] = std::make_unique<Prover>(false);
    provers_[1] = std::make_unique<Prover>(true);
}

UnitReader::~UnitReader() = default;

void UnitReader::read(size_t offset, Unit& u) {
    const bool seg32 = layout_.seg32_at(offset);
    const size_t avail = layout_.mode_end(offset) - offset;
    const uint8_t* p = bytes_.data() + offset;
    const uint32_t address = layout_.origin + static_cast<uint32_t>(offset);
    const bool shaped = shape_instruction(seg32, p, avail, address, u.shape);
    u.decoded = decode_instruction(seg32, p, avail, address, u.d);
    // A statement shorter than the processor's instruction is not that instruction; one longer
    // holds more than one (movem.l (sp)+,r0-r7 is POPAD and NOP) and is taken whole.
    if (u.decoded && shaped && u.d.length < u.shape.length) u.decoded = false;
    if (u.decoded && provers_[seg32]->gives_bytes(u.d, p, address, counts_.proven)) {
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
