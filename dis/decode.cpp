// Decoding on the family tables: the prefixes and sizes of the processor, then the family rows
// whose opcodes the bytes carry, read in the direction opposite to the assembler's walkers.
// A row added to a family table is decoded without a change here. Which families own which
// opcodes is taken from the tables once, at the first call.
#include "dis/decode.h"

#include <cstring>

#include "asm/isa/move.h"
#include "dis/decode_kit.h"

namespace {

// ORDER Family (the directives have no decoder).
constexpr Decoder DECODERS[] = {
    nullptr,         decode_alu,    decode_rm_digit, decode_reg_rm,       decode_fixed, decode_move,   decode_relative,
    decode_transfer, decode_return, decode_shift,    decode_double_shift, decode_bit,   decode_muldiv, decode_port,
};
static_assert(std::size(DECODERS) == FAM_COUNT);

// Which families to try for each first opcode byte (0x0F: for each second byte), found by
// asking every family decoder about the opcode the first time it is met (a run that reads a
// few bytes pays for a few opcodes only).
struct FamilyIndex {
    std::array<uint16_t, 256> primary{};
    std::array<uint16_t, 256> escaped{};
    std::array<bool, 256> primary_known{};
    std::array<bool, 256> escaped_known{};
};

// Whether family f reads anything of the opcode, whatever its operands: every digit of the reg
// field, every operand and address size. 16-bit mode with and without the size prefixes meets
// every size (and the prefix itself), so the answer holds in both modes. A digit or a size that
// the family did not look at cannot change its answer, so those probes are left out.
bool family_claims(int f, const uint8_t* bytes, size_t n) {
    for (int sizes = 0; sizes < 4; ++sizes) {
        bool sized = false;
        for (uint8_t digit = 0; digit < 8; ++digit) {
            uint8_t buf[16] = {};
            std::memcpy(buf, bytes, n);
            buf[n] = static_cast<uint8_t>(digit << 3 | 0xC0);  // register operands
            if (n == 1 && bytes[0] == POPA_OPCODE) buf[1] = NOP_OPCODE;
            ReadLog log;
            Insn in;
            in.p = buf;
            in.avail = sizeof buf;
            in.opsize = (sizes & 1) != 0;
            in.addrsize = (sizes & 2) != 0;
            in.log = &log;
            Decoded d;
            Text t{d};
            if (DECODERS[f](in, t, d)) return true;
            sized = sized || log.sized;
            if (((log.form | log.value) & (1u << n)) == 0) break;  // the ModRM byte was not read
        }
        if (!sized) break;
    }
    return false;
}

uint16_t families_claiming(const uint8_t* bytes, size_t n) {
    uint16_t mask = 0;
    for (int f = 1; f < FAM_COUNT; ++f)
        if (family_claims(f, bytes, n)) mask = static_cast<uint16_t>(mask | (1u << f));
    return mask;
}

uint16_t families_for(uint8_t b, bool escaped) {
    static FamilyIndex index;
    auto& known = escaped ? index.escaped_known : index.primary_known;
    auto& mask = escaped ? index.escaped : index.primary;
    if (!known[b]) {
        const uint8_t bytes[2] = {escaped ? OPCODE_ESCAPE : b, b};
        mask[b] = families_claiming(bytes, escaped ? 2 : 1);
        known[b] = true;
    }
    return mask[b];
}

uint32_t little_endian(const uint8_t* p, size_t n) {
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
    return v;
}

}  // namespace

bool slot_field(const Slot& s, const uint8_t* p, uint32_t address, Field& f) {
    const uint32_t v = little_endian(p + s.byte, s.width);
    switch (s.format) {
    case SLOT_DISPLACEMENT:
        // A displacement that may be a table's address is written in hex (a positive word).
        if (sign16(v) < 0x100) return false;
        f = Field{FIELD_DISPLACEMENT, 0, 0, 2, v, 0};
        return true;
    case SLOT_FIELD: f = Field{s.kind, 0, 0, s.width, v, 0}; return true;
    case SLOT_BRANCH: {
        const int32_t disp = s.width == 1 ? sign8(v) : s.width == 2 ? sign16(v) : static_cast<int32_t>(v);
        const uint32_t next = address + s.byte + s.width;
        f = Field{FIELD_BRANCH, 0, 0, s.width, next + static_cast<uint32_t>(disp), address + s.at_delta};
        return true;
    }
    default: return false;
    }
}

void write_slot(Text& t, const Slot& s, const uint8_t* p, uint32_t address) {
    Field f;
    if (slot_field(s, p, address, f)) {
        t.field(f.kind, f.value, f.width, f.at);
        return;
    }
    const uint32_t v = little_endian(p + s.byte, s.width);
    switch (s.format) {
    case SLOT_HEX: t.hex(v); break;
    case SLOT_HEX2:
        t.add('$');
        t.add("0123456789abcdef"[(v >> 4) & 15u]);
        t.add("0123456789abcdef"[v & 15u]);
        break;
    case SLOT_SIGNED: t.dec(sign8(v)); break;
    case SLOT_DISPLACEMENT: t.dec(sign16(v)); break;
    default: break;
    }
}

bool decode_instruction(bool seg32, const uint8_t* p, size_t avail, uint32_t address, Decoded& out, ReadLog* log) {
    Insn in;
    in.log = log;
    in.p = p;
    in.avail = avail;
    in.address = address;
    in.seg32 = seg32;
    read_prefixes(in);
    if (!in.has(1)) return false;
    uint16_t mask = 0;
    if (in.peek() != OPCODE_ESCAPE)
        mask = families_for(in.peek(), false);
    else if (in.has(2))
        mask = families_for(in.peek(1), true);
    for (int f = 1; f < FAM_COUNT; ++f) {
        if ((mask & (1u << f)) == 0) continue;
        Insn probe = in;
        out.text_len = 0;
        out.field_count = 0;
        out.slot_count = 0;
        out.slots_lost = false;
        Text t{out};
        if (in.lock) t.add("lock ");
        if (!DECODERS[f](probe, t, out) || t.overflow) continue;
        while (out.text_len > 0 && out.text[out.text_len - 1] == ' ') --out.text_len;
        out.length = static_cast<uint8_t>(probe.at);
        out.value_mask = probe.mask;
        return true;
    }
    return false;
}
