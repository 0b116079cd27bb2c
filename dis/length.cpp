// Instruction lengths from the opcode maps: one code per opcode saying what follows it (a ModRM
// byte, an immediate of some size, a prefix, an escape), then the ModRM, SIB and displacement
// bytes by the address size. Control flow is read from the few opcodes that transfer control.
#include "dis/length.h"

namespace {

// What follows an opcode:
//   .  nothing          m  ModRM               b  ModRM + byte          z  ModRM + word/long
//   1  byte             2  word                Z  word/long (by size)   E  word + byte (enter)
//   A  address (by address size)               F  far pointer           G  ModRM, test's immediate
//   P  prefix           X  the 0F escape       v  VEX or les/lds        e  EVEX or bound
//   T  the 0F 38 map    U  the 0F 3A map       -  undefined
constexpr char ONE_BYTE_CODES[] =
    "mmmm1Z..mmmm1Z.X"   // 00
    "mmmm1Z..mmmm1Z.."   // 10
    "mmmm1ZP.mmmm1ZP."   // 20
    "mmmm1ZP.mmmm1ZP."   // 30
    "................"   // 40
    "................"   // 50
    "..emPPPPZz1b...."   // 60
    "1111111111111111"   // 70
    "bzbbmmmmmmmmmmmm"   // 80
    "..........F....."   // 90
    "AAAA....1Z......"   // A0
    "11111111ZZZZZZZZ"   // B0
    "bb2.vvbzE.2..1.."   // C0
    "mmmm11..mmmmmmmm"   // D0
    "11111111ZZF1...."   // E0
    "P.PP..GG......mm";  // F0
constexpr char TWO_BYTE_CODES[] =
    "mmmm-.....-.-m.b"   // 00
    "mmmmmmmmmmmmmmmm"   // 10
    "mmmmm-m-mmmmmmmm"   // 20
    "......-.T-U-----"   // 30
    "mmmmmmmmmmmmmmmm"   // 40
    "mmmmmmmmmmmmmmmm"   // 50
    "mmmmmmmmmmmmmmmm"   // 60
    "bbbbmmm.mm--mmmm"   // 70
    "ZZZZZZZZZZZZZZZZ"   // 80
    "mmmmmmmmmmmmmmmm"   // 90
    "...mbm--...mbmmm"   // A0
    "mmmmmmmmmmbmmmmm"   // B0
    "mmbmbbbm........"   // C0
    "mmmmmmmmmmmmmmmm"   // D0
    "mmmmmmmmmmmmmmmm"   // E0
    "mmmmmmmmmmmmmmmm";  // F0
static_assert(sizeof ONE_BYTE_CODES == 257 && sizeof TWO_BYTE_CODES == 257);

struct Reader {
    const uint8_t* p;
    size_t limit;  // min(avail, 15)
    size_t at = 0;
    bool op32;
    bool addr32;
    bool has(size_t n) const { return at + n <= limit; }
};

bool is_prefix(uint8_t b) {
    return b == 0xF0 || b == 0xF2 || b == 0xF3 || b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 ||
           b == 0x65 || b == 0x66 || b == 0x67;
}

// The ModRM byte and what it brings: SIB and displacement.
bool skip_modrm(Reader& r, uint8_t& modrm) {
    if (!r.has(1)) return false;
    modrm = r.p[r.at++];
    const int mod = modrm >> 6, rm = modrm & 7;
    if (mod == 3) return true;
    size_t disp = 0;
    if (!r.addr32) {
        disp = mod == 1 ? 1 : mod == 2 || (mod == 0 && rm == 6) ? 2 : 0;
    } else {
        if (rm == 4) {
            if (!r.has(1)) return false;
            const uint8_t sib = r.p[r.at++];
            if (mod == 0 && (sib & 7) == 5) disp = 4;
        }
        if (mod == 1) disp = 1;
        if (mod == 2 || (mod == 0 && rm == 5)) disp = 4;
    }
    if (!r.has(disp)) return false;
    r.at += disp;
    return true;
}

bool skip(Reader& r, size_t n) {
    if (!r.has(n)) return false;
    r.at += n;
    return true;
}

int32_t read_signed(const Reader& r, size_t from, size_t n) {
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) v |= static_cast<uint32_t>(r.p[from + k]) << (8 * k);
    if (n == 1) return static_cast<int8_t>(v);
    if (n == 2) return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
}

// The operands after the opcode, by its code.
bool skip_operands(Reader& r, char code, uint8_t opcode, InsnShape& s) {
    const size_t z = r.op32 ? 4 : 2;
    switch (code) {
    case '.': return true;
    case 'm': return skip_modrm(r, s.modrm);
    case 'b': return skip_modrm(r, s.modrm) && skip(r, 1);
    case 'z': return skip_modrm(r, s.modrm) && skip(r, z);
    case '1': return skip(r, 1);
    case '2': return skip(r, 2);
    case 'Z': return skip(r, z);
    case 'E': return skip(r, 3);
    case 'A': return skip(r, r.addr32 ? 4 : 2);
    case 'F': return skip(r, z + 2);
    case 'G':
        if (!skip_modrm(r, s.modrm)) return false;
        return ((s.modrm >> 3) & 7) > 1 || skip(r, opcode == 0xF6 ? 1 : z);
    default: return false;
    }
}

// A VEX (C4, C5) or EVEX (62) form; the caller has seen that its next byte has mod 3, which
// les, lds and bound cannot have.
bool read_vex(Reader& r, uint8_t lead, InsnShape& s) {
    const size_t payload = lead == 0xC5 ? 1 : lead == 0xC4 ? 2 : 3;
    if (!r.has(payload + 2)) return false;
    const uint8_t p0 = r.p[r.at];
    const int map = lead == 0xC5 ? 1 : lead == 0xC4 ? (p0 & 0x1F) : (p0 & 3);
    const uint8_t last = r.p[r.at + payload - 1];
    r.at += payload;
    if (map < 1 || map > 3) return false;
    // EVEX: bits 3:2 of its first byte are 0, bit 2 of its second is 1.
    if (lead == 0x62 && ((p0 & 0x0C) != 0 || (r.p[r.at - payload + 1] & 4) == 0)) return false;
    s.vex = true;
    s.map = static_cast<OpcodeMap>(map);
    s.mandatory = last & 3;
    s.opcode = r.p[r.at++];
    if (s.map == MAP_0F && s.opcode == 0x77 && lead != 0x62) return true;  // vzeroupper, vzeroall
    if (!skip_modrm(r, s.modrm)) return false;
    const bool imm =
        s.map == MAP_0F3A || (s.map == MAP_0F && ((s.opcode >= 0x70 && s.opcode <= 0x73) || s.opcode == 0xC2 ||
                                                  (s.opcode >= 0xC4 && s.opcode <= 0xC6)));
    return !imm || skip(r, 1);
}

// Where control goes after the instruction, and the target of a relative or far transfer.
void read_flow(const Reader& r, size_t opcode_at, uint32_t address, InsnShape& s) {
    const uint8_t op = s.opcode;
    const int reg = (s.modrm >> 3) & 7;
    auto relative = [&](Flow flow) {
        const size_t n = r.at - opcode_at - (s.map == MAP_0F ? 2 : 1);
        s.flow = flow;
        s.has_target = true;
        s.target = address + static_cast<uint32_t>(r.at) + static_cast<uint32_t>(read_signed(r, r.at - n, n));
    };
    if (s.vex) return;
    if (s.map == MAP_0F) {
        if (op >= 0x80 && op <= 0x8F) relative(FLOW_BRANCH);
        if (op == 0x0B || op == 0xB9 || op == 0xFF || op == 0x07 || op == 0x35) s.flow = FLOW_END;
        return;
    }
    if (s.map != MAP_ONE) return;
    if ((op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3)) relative(FLOW_BRANCH);
    if (op == 0xEB || op == 0xE9) relative(FLOW_JUMP);
    if (op == 0xE8) relative(FLOW_CALL);
    if (op == 0xEA || op == 0x9A) {
        const size_t n = r.op32 ? 4 : 2;
        s.flow = op == 0xEA ? FLOW_JUMP : FLOW_CALL;
        s.has_target = true;
        s.target = static_cast<uint32_t>(read_signed(r, opcode_at + 1, n)) & (n == 2 ? 0xFFFFu : 0xFFFFFFFFu);
    }
    if (op == 0xC2 || op == 0xC3 || op == 0xCA || op == 0xCB || op == 0xCF) s.flow = FLOW_END;
    if (op == 0xFF && (reg == 4 || reg == 5)) s.flow = FLOW_JUMP;
    if (op == 0xFF && (reg == 2 || reg == 3)) s.flow = FLOW_CALL;
}

// One-byte opcodes whose ModRM byte makes them undefined: lea of a register, a reg field that
// no member of the group has, far transfers through a register.
bool undefined_form(uint8_t op, uint8_t modrm) {
    const int reg = (modrm >> 3) & 7;
    const bool register_operand = modrm >= 0xC0;
    switch (op) {
    case 0x8D: return register_operand;
    case 0x8F:
    case 0xC6:
    case 0xC7: return reg != 0;
    case 0xFE: return reg > 1;
    case 0xFF: return reg == 7 || (register_operand && (reg == 3 || reg == 5));
    default: return false;
    }
}

}  // namespace

bool shape_instruction(bool seg32, const uint8_t* p, size_t avail, uint32_t address, InsnShape& s) {
    s = InsnShape{};
    Reader r{p, avail < 15 ? avail : 15, 0, seg32, seg32};
    uint8_t rep = 0;
    bool opsize = false;
    while (r.has(1) && is_prefix(p[r.at])) {
        const uint8_t b = p[r.at++];
        if (b == 0x66) opsize = true;
        if (b == 0x66) r.op32 = !seg32;
        if (b == 0x67) r.addr32 = !seg32;
        if (b == 0xF2 || b == 0xF3) rep = b;
    }
    if (!r.has(1)) return false;
    s.mandatory = rep == 0xF3 ? 2 : rep == 0xF2 ? 3 : opsize ? 1 : 0;
    s.op32 = r.op32;
    const size_t opcode_at = r.at;
    uint8_t op = p[r.at++];
    char code = ONE_BYTE_CODES[op];
    // In front of a ModRM byte of mod 3, C4, C5 and 62 cannot be les, lds or bound: they begin
    // VEX and EVEX forms (in 16-bit code too, as objdump reads them).
    if ((code == 'v' || code == 'e') && r.has(1) && p[r.at] >= 0xC0) {
        if (!read_vex(r, op, s)) return false;
        s.length = static_cast<uint8_t>(r.at);
        return true;
    }
    if (code == 'v' || code == 'e') code = 'm';
    if (code == 'X') {
        if (!r.has(1)) return false;
        op = p[r.at++];
        s.map = MAP_0F;
        code = TWO_BYTE_CODES[op];
        if (code == 'T' || code == 'U') {
            if (!r.has(1)) return false;
            s.map = code == 'T' ? MAP_0F38 : MAP_0F3A;
            op = p[r.at++];
            code = s.map == MAP_0F38 ? 'm' : 'b';
        }
    }
    s.opcode = op;
    if (code == '-' || code == 'P' || !skip_operands(r, code, op, s)) return false;
    if (s.map == MAP_ONE && undefined_form(op, s.modrm)) return false;
    s.length = static_cast<uint8_t>(r.at);
    read_flow(r, opcode_at, address, s);
    return true;
}
