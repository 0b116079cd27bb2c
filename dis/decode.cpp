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

uint16_t families_claiming(bool seg32, const uint8_t* bytes, size_t n) {
    uint16_t mask = 0;
    for (int f = 1; f < FAM_COUNT; ++f) {
        // A probe claims the opcode when the family reads anything of it, whatever the operands.
        for (uint8_t modrm = 0; modrm < 8; ++modrm) {
            uint8_t buf[16] = {};
            std::memcpy(buf, bytes, n);
            buf[n] = static_cast<uint8_t>(modrm << 3 | 0xC0);  // every digit, register operands
            if (n == 1 && bytes[0] == POPA_OPCODE) buf[1] = NOP_OPCODE;
            for (int sizes = 0; sizes < 4; ++sizes) {
                Insn in;
                in.p = buf;
                in.avail = sizeof buf;
                in.seg32 = seg32;
                in.opsize = (sizes & 1) != 0;
                in.addrsize = (sizes & 2) != 0;
                Decoded d;
                Text t{d};
                if (DECODERS[f](in, t, d)) mask = static_cast<uint16_t>(mask | (1u << f));
            }
        }
    }
    return mask;
}

uint16_t families_for(uint8_t b, bool escaped) {
    static FamilyIndex index;
    auto& known = escaped ? index.escaped_known : index.primary_known;
    auto& mask = escaped ? index.escaped : index.primary;
    if (!known[b]) {
        const uint8_t bytes[2] = {escaped ? OPCODE_ESCAPE : b, b};
        const size_t n = escaped ? 2 : 1;
        mask[b] = static_cast<uint16_t>(families_claiming(false, bytes, n) | families_claiming(true, bytes, n));
        known[b] = true;
    }
    return mask[b];
}

}  // namespace

bool decode_instruction(bool seg32, const uint8_t* p, size_t avail, uint32_t address, Decoded& out) {
    Insn in;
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
