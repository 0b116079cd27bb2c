// Decoding on the family tables: the prefixes and sizes of the processor, then the family rows
// whose opcodes the bytes carry, read in the direction opposite to the assembler's walkers.
// A row added to a family table is decoded without a change here. Which families own which
// opcodes is taken from the tables once, at the first call.
#include "dis/decode.h"

#include <cstring>

#include "asm/isa/alu.h"
#include "asm/isa/bit.h"
#include "asm/isa/branch.h"
#include "asm/isa/fixed.h"
#include "asm/isa/move.h"
#include "asm/isa/muldiv.h"
#include "asm/isa/port.h"
#include "asm/isa/reg_rm.h"
#include "asm/isa/rm_digit.h"
#include "asm/isa/shift.h"

namespace {

// ---- the instruction being read ---------------------------------------------------------

constexpr int NO_SEGMENT = -1;

struct Insn {
    const uint8_t* p = nullptr;
    size_t avail = 0;
    uint32_t address = 0;
    bool seg32 = false;
    size_t at = 0;  // the next byte to read
    bool lock = false;
    uint8_t rep = 0;  // PFX_REP or PFX_REPNE, 0 for none
    int seg = NO_SEGMENT;
    bool opsize = false;
    bool addrsize = false;
    uint16_t mask = 0;  // the bytes that hold values

    bool op32() const { return seg32 != opsize; }
    bool addr32() const { return seg32 != addrsize; }
    bool has(size_t n) const { return at + n <= avail && at + n <= INSTRUCTION_MAX; }
    uint8_t peek(size_t k = 0) const { return p[at + k]; }
    // A little-endian value of n bytes; its bytes are values, not form.
    uint32_t value(size_t n) {
        uint32_t v = 0;
        for (size_t k = 0; k < n; ++k) {
            v |= static_cast<uint32_t>(p[at + k]) << (8 * k);
            mask = static_cast<uint16_t>(mask | (1u << (at + k)));
        }
        at += n;
        return v;
    }
};

// The segment digit of each override prefix byte.
int segment_digit(uint8_t b) {
    switch (b) {
    case 0x26: return SEG_ES;
    case 0x2E: return SEG_CS;
    case 0x36: return SEG_SS;
    case 0x3E: return SEG_DS;
    case 0x64: return SEG_FS;
    case 0x65: return SEG_GS;
    default: return NO_SEGMENT;
    }
}

void read_prefixes(Insn& in) {
    while (in.has(2)) {
        const uint8_t b = in.peek();
        if (b == PFX_LOCK)
            in.lock = true;
        else if (b == PFX_REP || b == PFX_REPNE)
            in.rep = b;
        else if (b == PFX_OPERAND_SIZE)
            in.opsize = true;
        else if (b == PFX_ADDRESS_SIZE)
            in.addrsize = true;
        else if (segment_digit(b) != NO_SEGMENT)
            in.seg = segment_digit(b);
        else
            return;
        ++in.at;
    }
}

// ---- text -----------------------------------------------------------------------------------

struct Text {
    Decoded& d;
    bool overflow = false;
    void add(std::string_view s) {
        if (d.text_len + s.size() > d.text.size()) {
            overflow = true;
            return;
        }
        std::memcpy(d.text.data() + d.text_len, s.data(), s.size());
        d.text_len = static_cast<uint8_t>(d.text_len + s.size());
    }
    void add(char c) { add(std::string_view(&c, 1)); }
    void hex(uint32_t v) {
        char buf[12];
        int n = 0;
        do {
            buf[n++] = "0123456789abcdef"[v & 15u];
            v >>= 4;
        } while (v != 0);
        add('$');
        while (n > 0) add(buf[--n]);
    }
    void dec(int32_t v) {
        uint32_t m = static_cast<uint32_t>(v);
        if (v < 0) {
            add('-');
            m = 0u - m;
        }
        char buf[12];
        int n = 0;
        do {
            buf[n++] = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m != 0);
        while (n > 0) add(buf[--n]);
    }
    void digit(int v) { add(static_cast<char>('0' + v)); }
};

// Processor register code -> logical register number (r0..r7 are EAX, EDX, ECX, EBX, EBP, ESI,
// EDI, ESP); the byte registers AL, CL, DL, BL, AH, CH, DH, BH are r0, r2, r1, r3, m0, m2, m1, m3.
constexpr int LOGICAL_OF_CODE[8] = {0, 2, 1, 3, 7, 4, 5, 6};
constexpr std::string_view BYTE_REGISTERS[8] = {"r0", "r2", "r1", "r3", "m0", "m2", "m1", "m3"};
// Segment register code (ES, CS, SS, DS, FS, GS) -> segment digit; -1 for 6 and 7.
constexpr int SEGMENT_OF_CODE[8] = {SEG_ES, SEG_CS, SEG_SS, SEG_DS, SEG_FS, SEG_GS, -1, -1};

void add_register(Text& t, int code, bool byte) {
    if (byte) {
        t.add(BYTE_REGISTERS[code & 7]);
    } else {
        t.add('r');
        t.digit(LOGICAL_OF_CODE[code & 7]);
    }
}

void add_suffix(Text& t, WordSize size) { t.add(SIZE_SUFFIXES[size]); }

// The segment suffix of a memory operand: the source's default is DS, the processor's SS for a
// base of EBP, BP or ESP; an override prefix names its own segment.
void add_segment(Text& t, const Insn& in, bool stack_base) {
    int digit = in.seg;
    if (digit == NO_SEGMENT) {
        if (!stack_base) return;
        digit = SEG_SS;
    }
    t.add("{s");
    t.digit(digit);
    t.add('}');
}

int32_t sign8(uint32_t v) { return static_cast<int32_t>(static_cast<int8_t>(v & 0xFFu)); }
int32_t sign16(uint32_t v) { return static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFFu)); }

// ---- ModRM operands ---------------------------------------------------------------------------

struct ModRm {
    uint8_t mod;
    uint8_t field;  // the reg field: a register or an opcode digit
    uint8_t rm;
};

bool read_modrm(Insn& in, ModRm& m) {
    if (!in.has(1)) return false;
    const uint8_t b = in.peek();
    m = ModRm{static_cast<uint8_t>(b >> 6), static_cast<uint8_t>((b >> 3) & 7), static_cast<uint8_t>(b & 7)};
    ++in.at;
    return true;
}

bool add_memory16(Text& t, Insn& in, const ModRm& m) {
    if (m.mod == 0 && m.rm == 6) {
        if (!in.has(2)) return false;
        t.hex(in.value(2));
        t.add(".w");
        add_segment(t, in, false);
        return true;
    }
    // r/m 0..3: BX or BP with SI or DI; 4 SI, 5 DI, 6 BP, 7 BX.
    static constexpr int FIRST[8] = {REG_BX, REG_BX, REG_FRAME, REG_FRAME, REG_SOURCE, REG_DEST, REG_FRAME, REG_BX};
    static constexpr int SECOND[4] = {REG_SOURCE, REG_DEST, REG_SOURCE, REG_DEST};
    if (m.mod == 1) {
        if (!in.has(1)) return false;
        t.dec(sign8(in.value(1)));
        t.add(".b");
    } else if (m.mod == 2) {
        if (!in.has(2)) return false;
        t.dec(sign16(in.value(2)));
        t.add(".w");
    }
    t.add("(r");
    t.digit(FIRST[m.rm]);
    t.add(".w");
    if (m.rm < 4) {
        t.add(",r");
        t.digit(SECOND[m.rm]);
        t.add(".w");
    }
    t.add(')');
    add_segment(t, in, FIRST[m.rm] == REG_FRAME);
    return true;
}

void add_displacement32(Text& t, Insn& in, uint8_t mod) {
    if (mod == 1) {
        t.dec(sign8(in.value(1)));
        t.add(".b");
    } else if (mod == 2) {
        t.hex(in.value(4));
        t.add(".l");
    }
}

bool add_memory32(Text& t, Insn& in, const ModRm& m) {
    const size_t disp = m.mod == 1 ? 1 : m.mod == 2 ? 4 : 0;
    if (m.rm != 4) {
        if (m.mod == 0 && m.rm == 5) {
            if (!in.has(4)) return false;
            t.hex(in.value(4));
            t.add(".l");
            add_segment(t, in, false);
            return true;
        }
        if (!in.has(disp)) return false;
        add_displacement32(t, in, m.mod);
        const int base = LOGICAL_OF_CODE[m.rm];
        t.add("(r");
        t.digit(base);
        t.add(')');
        add_segment(t, in, base == REG_FRAME || base == REG_STACK);
        return true;
    }
    if (!in.has(1)) return false;
    const uint8_t sib = in.peek();
    ++in.at;
    const int scale = 1 << (sib >> 6);
    const int index_code = (sib >> 3) & 7;
    const int base_code = sib & 7;
    if (m.mod == 0 && base_code == 5) {
        // No base: an index with a 32-bit displacement. EBP scaled by 1 is how "d(r4)" is kept
        // in the default segment.
        if (!in.has(4)) return false;
        t.hex(in.value(4));
        t.add(".l(r");
        t.digit(LOGICAL_OF_CODE[index_code]);
        if (scale > 1) {
            t.add('*');
            t.digit(scale);
        }
        t.add(')');
        add_segment(t, in, false);
        return true;
    }
    if (!in.has(disp)) return false;
    add_displacement32(t, in, m.mod);
    const int base = LOGICAL_OF_CODE[base_code];
    t.add("(r");
    if (index_code == 4) {  // no index: ESP as the base
        t.digit(base);
    } else if (scale > 1) {
        t.digit(base);
        t.add(",r");
        t.digit(LOGICAL_OF_CODE[index_code]);
        t.add('*');
        t.digit(scale);
    } else {
        // Written in the order the parser exchanges back into this base and index.
        const int index = LOGICAL_OF_CODE[index_code];
        const uint32_t seg = in.seg == NO_SEGMENT ? ((base == REG_FRAME || base == REG_STACK) ? SEG_SS : SEG_DS)
                                                  : static_cast<uint32_t>(in.seg);
        int32_t b = 0, i = 0;
        order_two_registers(m.mod == 1, base, index, seg, &b, &i);
        const bool as_written = b == base && i == index;
        t.digit(as_written ? base : index);
        t.add(",r");
        t.digit(as_written ? index : base);
    }
    t.add(')');
    add_segment(t, in, base == REG_FRAME || base == REG_STACK);
    return true;
}

// A register or memory operand; `byte` names byte registers.
bool add_rm(Text& t, Insn& in, const ModRm& m, bool byte) {
    if (m.mod == 3) {
        add_register(t, m.rm, byte);
        return true;
    }
    return in.addr32() ? add_memory32(t, in, m) : add_memory16(t, in, m);
}

bool add_memory(Text& t, Insn& in, const ModRm& m) { return m.mod != 3 && add_rm(t, in, m, false); }

bool add_immediate(Text& t, Insn& in, size_t n) {
    if (!in.has(n)) return false;
    t.add('#');
    t.hex(in.value(n));
    return true;
}

bool add_signed_byte_immediate(Text& t, Insn& in) {
    if (!in.has(1)) return false;
    t.add('#');
    t.dec(sign8(in.value(1)));
    return true;
}

void add_string(Text& t, const Insn& in, bool source) {
    t.add(source ? "(r5" : "(r6");
    t.add(in.addr32() ? ".l)+-" : ".w)+-");
    if (source)
        add_segment(t, in, false);
    else
        t.add("{s1}");
}

// The size of a word/long operation.
WordSize operation_size(const Insn& in) { return in.op32() ? WS_L : WS_W; }

// The stem of a statement word and its suffix.
void add_word(Text& t, const WordSpec& words, WordSize size, int cond = -1) {
    t.add(words.stem);
    if (cond >= 0) {
        for (const Condition& c : CONDITIONS) {
            if (c.number == cond) {
                t.add(c.suffix);
                break;
            }
        }
    }
    add_suffix(t, size);
    t.add(' ');
}

bool row_has(const WordSpec& words, WordSize size) { return (words.sizes & size_bit(size)) != 0; }

// ---- the families ----------------------------------------------------------------------------

using Decoder = bool (*)(Insn& in, Text& t, Decoded& d);

bool decode_alu(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    const bool w = (op & 1) != 0;
    for (const AluRow& row : ALU_ROWS) {
        const uint8_t base = static_cast<uint8_t>(op & 0xFE);
        const WordSize size = w ? operation_size(in) : WS_B;
        if (base == row.reg_rm || base == row.rm_reg) {
            ++in.at;
            ModRm m{};
            if (!read_modrm(in, m)) return false;
            add_word(t, row.words, size);
            if (base == row.reg_rm) {
                add_register(t, m.field, !w);
                t.add(',');
                return add_rm(t, in, m, !w);
            }
            if (!add_rm(t, in, m, !w)) return false;
            t.add(',');
            add_register(t, m.field, !w);
            return true;
        }
        if (base == row.acc_imm) {
            ++in.at;
            add_word(t, row.words, size);
            if (!add_immediate(t, in, size == WS_B ? 1 : size == WS_W ? 2 : 4)) return false;
            t.add(",r0");
            return true;
        }
        const bool quick = op == QUICK_OPCODE && row.quick_words.sizes != 0;
        if ((base == row.rm_imm || quick) && in.has(2) && ((in.peek(1) >> 3) & 7) == row.digit) {
            ++in.at;
            ModRm m{};
            read_modrm(in, m);
            // The immediate follows the r/m operand's bytes: read both, the operand first.
            Decoded scratch;
            Text operand{scratch};
            if (!add_rm(operand, in, m, !w && !quick)) return false;
            if (quick) {
                add_word(t, row.quick_words, operation_size(in));
                if (!add_signed_byte_immediate(t, in)) return false;
            } else {
                add_word(t, row.words, size);
                if (!add_immediate(t, in, size == WS_B ? 1 : size == WS_W ? 2 : 4)) return false;
            }
            t.add(',');
            t.add(scratch.statement());
            return true;
        }
        if (row.strings && (base == CMPS_OPCODE || base == SCAS_OPCODE)) {
            ++in.at;
            if (in.rep == PFX_REP) t.add("repeq_r2 ");
            if (in.rep == PFX_REPNE) t.add("repne_r2 ");
            add_word(t, row.words, size);
            add_string(t, in, false);
            t.add(',');
            if (base == CMPS_OPCODE)
                add_string(t, in, true);
            else
                t.add("r0");
            return true;
        }
    }
    return false;
}

bool decode_rm_digit(Insn& in, Text& t, Decoded&) {
    for (const RmDigitRow& row : RM_DIGIT_ROWS) {
        // The short register forms of inc and dec: opcode + register code, word or long.
        if (row.reg_short != 0 && (in.peek() & 0xF8) == row.reg_short) {
            const uint8_t code = in.peek() & 7;
            ++in.at;
            add_word(t, row.words, operation_size(in));
            add_register(t, code, false);
            return true;
        }
        const Opcode& op = row.opcode;
        if (!in.has(op.len + 1u)) continue;
        bool match = true;
        for (uint8_t k = 0; k + 1 < op.len; ++k) match = match && in.peek(k) == op.bytes[k];
        const uint8_t last = in.peek(op.len - 1u);
        int cond = -1;
        bool w = false;
        if (row.add_condition) {
            match = match && (last & 0xF0) == op.bytes[op.len - 1];
            cond = last & 0x0F;
        } else if (row.w_bit) {
            match = match && (last & 0xFE) == op.bytes[op.len - 1];
            w = (last & 1) != 0;
        } else {
            match = match && last == op.bytes[op.len - 1];
        }
        if (!match) continue;
        const uint8_t field = (in.peek(op.len) >> 3) & 7;
        if (row.kind == RMK_DIGIT && field != row.digit) continue;
        in.at += op.len;
        ModRm m{};
        read_modrm(in, m);
        // The size the row's words take: b/w/l by the w bit, else the row's one size.
        WordSize size = WS_NONE;
        for (int s = WS_NONE; s <= WS_LL; ++s)
            if (row_has(row.words, static_cast<WordSize>(s))) size = static_cast<WordSize>(s);
        if (row.w_bit) size = w ? operation_size(in) : WS_B;
        add_word(t, row.words, size, cond);
        if (row.kind == RMK_PREFETCH) {
            t.add('#');
            t.digit(m.field);
            t.add(',');
        }
        return add_rm(t, in, m, size == WS_B && row.kind == RMK_DIGIT);
    }
    return false;
}

bool match_opcode(const Insn& in, const Opcode& op) {
    if (!in.has(op.len)) return false;
    for (uint8_t k = 0; k < op.len; ++k)
        if (in.peek(k) != op.bytes[k]) return false;
    return true;
}

// The word size of a register-with-r/m row under the instruction's operand size, false when the
// row cannot have written that operand size: movs.bw takes a word destination, movs.bl and
// movs.wl a long one; the others take their suffix or their one size.
bool reg_rm_size(const RegRmRow& row, const Insn& in, bool byte, WordSize& size) {
    if (row.kind != RRK_PLAIN) {
        size = byte ? WS_B : operation_size(in);
        return true;
    }
    if (row.size_prefix == SP_WORD && in.op32()) return false;
    if (row.size_prefix == SP_LONG && !in.op32()) return false;
    if (row.size_prefix == SP_SUFFIX && row_has(row.words, WS_W) && row_has(row.words, WS_L)) {
        size = operation_size(in);
        return true;
    }
    for (int s = WS_NONE; s <= WS_LL; ++s)
        if (row_has(row.words, static_cast<WordSize>(s))) size = static_cast<WordSize>(s);
    return true;
}

bool decode_reg_rm(Insn& in, Text& t, Decoded&) {
    for (const RegRmRow& row : REG_RM_ROWS) {
        // 90 + register: the exchange with the accumulator (0x90 alone is nop).
        if (row.kind == RRK_EXG && (in.peek() & 0xF8) == XCHG_ACC_OPCODE &&
            (in.peek() != XCHG_ACC_OPCODE || in.opsize)) {
            const uint8_t code = in.peek() & 7;
            ++in.at;
            add_word(t, row.words, operation_size(in));
            t.add("r0,");
            add_register(t, code, false);
            return true;
        }
        // The exchanges take the w bit; the other rows name one opcode each.
        Opcode op = row.opcode;
        bool byte = row_has(row.words, WS_B);
        if (row.kind != RRK_PLAIN && in.has(op.len) && (in.peek(op.len - 1u) & 0xFE) == op.bytes[op.len - 1]) {
            byte = (in.peek(op.len - 1u) & 1) == 0;
            op.bytes[op.len - 1] = in.peek(op.len - 1u);
        }
        if (!match_opcode(in, op)) continue;
        WordSize size = WS_NONE;
        if (!reg_rm_size(row, in, byte, size)) continue;
        in.at += op.len;
        ModRm m{};
        if (!read_modrm(in, m)) return false;
        const bool byte_reg = row.kind != RRK_PLAIN ? byte : row.byte_reg;
        const bool byte_rm = row.kind != RRK_PLAIN ? byte : row.byte_rm;
        add_word(t, row.words, size);
        if (row.kind == RRK_CAS) t.add("r0,");
        if (row.reg_first) {
            add_register(t, m.field, byte_reg);
            t.add(',');
            return add_rm(t, in, m, byte_rm);
        }
        if (!add_rm(t, in, m, byte_rm)) return false;
        t.add(',');
        add_register(t, m.field, byte_reg);
        return true;
    }
    return false;
}

bool decode_fixed(Insn& in, Text& t, Decoded&) {
    for (const FixedRow& row : FIXED_ROWS) {
        Opcode op = row.opcode;
        uint8_t reg = 0;
        if (row.operands == FO_REG_PLUS) {
            if (!in.has(op.len) || (in.peek(op.len - 1u) & 0xF8) != op.bytes[op.len - 1]) continue;
            reg = in.peek(op.len - 1u) & 7;
            op.bytes[op.len - 1] = in.peek(op.len - 1u);
        }
        bool second = false;  // ext r0,r1|r0: the opcode after the row's
        if (row.operands == FO_EXT && in.has(1) && in.peek() == next_opcode(op).bytes[0]) {
            op = next_opcode(op);
            second = true;
        }
        if (row.operands == FO_TRAP && in.peek() == INT3_OPCODE) {
            ++in.at;
            add_word(t, row.words, WS_NONE);
            t.add("#3");
            return true;
        }
        if (!match_opcode(in, op)) continue;
        in.at += op.len;
        WordSize size = WS_NONE;
        if (row.size_prefix == SP_SUFFIX) size = operation_size(in);
        if (row.size_prefix == SP_LONG) size = WS_L;
        add_word(t, row.words, size);
        switch (row.operands) {
        case FO_NOT_READ: break;
        case FO_ACC: t.add("r0"); break;
        case FO_ACC_OR_BASE: {
            if (!in.has(1)) return false;
            const uint32_t base = in.value(1);
            if (base == ADJUST_DEFAULT_BASE) {
                t.add("r0");
            } else {
                t.add('#');
                t.hex(base);
                t.add(",r0");
            }
            break;
        }
        case FO_FRAME: t.add("r4"); break;
        case FO_REG_PLUS: add_register(t, reg, false); break;
        case FO_EXT: t.add(second ? "r0,r1|r0" : "r0"); break;
        case FO_LINK:
            if (!in.has(3)) return false;
            t.add("r4,");
            add_immediate(t, in, 2);
            t.add(",#");
            // The nesting level decides whether the statement assembles (0..31): it is form.
            t.hex(in.peek());
            ++in.at;
            break;
        case FO_TRAP:
            if (!in.has(1)) return false;
            t.add('#');
            t.hex(in.peek());  // the vector decides the form (3 has its own opcode)
            ++in.at;
            break;
        }
        return true;
    }
    return false;
}

// ---- data movement ----------------------------------------------------------------------------

// The operand text of one side of a move row.
bool add_move_operand(Text& t, Insn& in, MoveMatch match, const ModRm* m, WordSize size, uint8_t reg_code_of_opcode,
                      int seg_digit, uint32_t address_value, bool address_wide) {
    const bool byte = size == WS_B;
    switch (match) {
    case MM_IMM: return false;  // written by the caller, in the order of the bytes
    case MM_REG:
        // The register of the opcode (B8 + r, 50 + r, ...) or of the ModRM reg field.
        if (reg_code_of_opcode == 0xFF && m == nullptr) return false;
        add_register(t, reg_code_of_opcode != 0xFF ? reg_code_of_opcode : m->field, byte);
        return true;
    case MM_ACC: t.add("r0"); return true;
    case MM_M0: t.add("m0"); return true;
    case MM_MEM:
    case MM_RM: return m != nullptr && add_rm(t, in, *m, byte);
    case MM_ABS:
        t.hex(address_value);
        t.add(address_wide ? ".l" : ".w");
        add_segment(t, in, false);
        return true;
    case MM_STRSRC:
    case MM_STRSRC16:
    case MM_STRSRC32: add_string(t, in, true); return true;
    case MM_STRDST:
    case MM_STRDST16:
    case MM_STRDST32: add_string(t, in, false); return true;
    case MM_XLAT:
        t.add(in.addr32() ? "(r3.l,r0.b)" : "(r3.w,r0.b)");
        add_segment(t, in, false);
        return true;
    case MM_SR: t.add("sr"); return true;
    case MM_POP: t.add("(sp)+"); return true;
    case MM_PUSH: t.add("-(sp)"); return true;
    case MM_SREG:
    case MM_SREG_NOT_CS:
        if (seg_digit < 0) return false;
        t.add('s');
        t.digit(seg_digit);
        return true;
    case MM_PAIR_SR:
        if (seg_digit < 0 || m == nullptr) return false;
        t.add('s');
        t.digit(seg_digit);
        t.add("|r");
        t.digit(LOGICAL_OF_CODE[m->field]);
        return true;
    case MM_GDTR: t.add("gdtr"); return true;
    case MM_IDTR: t.add("idtr"); return true;
    case MM_LDTR: t.add("ldtr"); return true;
    case MM_TASKREG: t.add("tr"); return true;
    case MM_CR0: t.add("cr0"); return true;
    case MM_CR023:
        t.add("cr");
        t.digit(m->field);
        return true;
    case MM_DR_MOVABLE:
        t.add("dr");
        t.digit(m->field);
        return true;
    case MM_TESTREG:
        t.add("tr");
        t.digit(m->field);
        return true;
    }
    return false;
}

// Which side of a move row the ModRM's r/m part is, and which its reg field.
bool move_row_opcode(const Insn& in, const MoveRow& row, Opcode& op, int& seg_digit, uint8_t& reg_in_opcode) {
    seg_digit = -1;
    reg_in_opcode = 0xFF;
    switch (row.from) {
    case MO_FIXED: op = row.opcode; return match_opcode(in, op);
    case MO_PLUS_REG1:
    case MO_PLUS_REG2:
        if ((in.peek() & 0xF8) != row.opcode.bytes[0]) return false;
        op = op1(in.peek());
        reg_in_opcode = in.peek() & 7;
        return true;
    case MO_SEG_PUSH:
    case MO_SEG_POP:
    case MO_SEG_FAR:
        for (int digit = 0; digit < 8; ++digit) {
            const SegOpcodes& s = SEG_OPCODES[static_cast<size_t>(digit)];
            const Opcode& candidate = row.from == MO_SEG_PUSH ? s.push : row.from == MO_SEG_POP ? s.pop : s.far_load;
            if (candidate.len != 0 && match_opcode(in, candidate)) {
                op = candidate;
                seg_digit = digit;
                return true;
            }
        }
        return false;
    }
    return false;
}

bool has_modrm(MoveTail tail) {
    return tail == MT_REG1_RM2 || tail == MT_REG2_RM1 || tail == MT_DIGIT_RM1 || tail == MT_DIGIT_RM2 ||
           tail == MT_DIGIT_RM2_IMM || tail == MT_SYSREG2_RM1 || tail == MT_SYSREG1_RM2;
}

bool decode_move_row(Insn& in, Text& t, const MoveRow& row, WordSize size) {
    Opcode op{};
    int seg_digit = -1;
    uint8_t reg_in_opcode = 0xFF;
    if (!move_row_opcode(in, row, op, seg_digit, reg_in_opcode)) return false;
    Insn probe = in;
    probe.at += op.len;
    ModRm m{};
    if (has_modrm(row.tail)) {
        if (!read_modrm(probe, m)) return false;
        if ((row.tail == MT_DIGIT_RM1 || row.tail == MT_DIGIT_RM2 || row.tail == MT_DIGIT_RM2_IMM) &&
            m.field != row.digit)
            return false;
        if ((row.tail == MT_REG1_RM2 && row.src == MM_SREG) || (row.tail == MT_REG2_RM1 && row.dst == MM_SREG_NOT_CS)) {
            seg_digit = SEGMENT_OF_CODE[m.field];
            if (seg_digit < 0) return false;
        }
        if (row.dst == MM_PAIR_SR && seg_digit < 0) return false;
        if ((row.tail == MT_SYSREG2_RM1 || row.tail == MT_SYSREG1_RM2) && m.mod != 3) return false;
    }
    // The movem.l pop is followed by a nop.
    in = probe;
    if (row.rep == MR_F2 && in.rep == PFX_REPNE) t.add("rep_r2 ");
    if (row.rep == MR_F3 && in.rep == PFX_REP) t.add("rep_r2 ");
    t.add("move");
    add_suffix(t, size);
    t.add(' ');
    // Operand 1, then operand 2; the bytes after the opcode are the ModRM part, then the
    // immediate or address.
    uint32_t address = 0;
    bool wide = in.addr32();
    Decoded scratch;
    Text rm_text{scratch};
    if (has_modrm(row.tail)) {
        const bool sysreg = row.tail == MT_SYSREG2_RM1 || row.tail == MT_SYSREG1_RM2;
        if (sysreg) {
            add_register(rm_text, m.rm, false);
        } else if (!add_rm(rm_text, in, m, size == WS_B)) {
            return false;
        }
    }
    if (row.tail == MT_ADDR1 || row.tail == MT_ADDR2) {
        if (!in.has(wide ? 4 : 2)) return false;
        address = in.value(wide ? 4 : 2);
    }
    auto side = [&](MoveMatch match, bool first) -> bool {
        const bool rm_side = (row.tail == MT_REG1_RM2 && !first) || (row.tail == MT_REG2_RM1 && first) ||
                             (row.tail == MT_DIGIT_RM1 && first) ||
                             ((row.tail == MT_DIGIT_RM2 || row.tail == MT_DIGIT_RM2_IMM) && !first) ||
                             (row.tail == MT_SYSREG2_RM1 && first) || (row.tail == MT_SYSREG1_RM2 && !first);
        if (rm_side) {
            t.add(scratch.statement());
            return true;
        }
        if (match == MM_IMM) {
            t.add('#');
            const size_t n = size == WS_B ? 1 : size == WS_W ? 2 : 4;
            if (!in.has(n)) return false;
            t.hex(in.value(n));
            return true;
        }
        const bool opcode_reg = (row.from == MO_PLUS_REG1 && first) || (row.from == MO_PLUS_REG2 && !first);
        return add_move_operand(t, in, match, has_modrm(row.tail) ? &m : nullptr, size,
                                opcode_reg ? reg_in_opcode : 0xFF, seg_digit, address, wide);
    };
    // An immediate comes after the ModRM bytes, so an r/m destination is read first above.
    if (!side(row.src, true)) return false;
    t.add(',');
    return side(row.dst, false);
}

// The rows of a move table whose opcode can begin with each byte (for 0x0F: with each second
// byte), one bit per row, so that a byte tries only its own rows.
struct MoveRowIndex {
    std::array<uint64_t, 256> primary{};
    std::array<uint64_t, 256> escaped{};
};

template <size_t N>
MoveRowIndex build_move_index(const MoveRow (&rows)[N]) {
    static_assert(N <= 64);
    MoveRowIndex index;
    for (int b = 0; b < 256; ++b) {
        for (int escape = 0; escape < 2; ++escape) {
            uint8_t buf[4] = {static_cast<uint8_t>(escape ? OPCODE_ESCAPE : b), static_cast<uint8_t>(b), 0, 0};
            Insn in;
            in.p = buf;
            in.avail = sizeof buf;
            for (size_t r = 0; r < N; ++r) {
                Opcode op{};
                int seg_digit = -1;
                uint8_t reg = 0xFF;
                if (!move_row_opcode(in, rows[r], op, seg_digit, reg)) continue;
                if (escape ? op.len == 2 : op.len == 1) (escape ? index.escaped : index.primary)[b] |= 1ull << r;
            }
        }
    }
    return index;
}

uint64_t move_rows_for(const MoveRowIndex& index, const Insn& in) {
    if (in.peek() != OPCODE_ESCAPE) return index.primary[in.peek()];
    return in.has(2) ? index.escaped[in.peek(1)] : 0;
}

bool decode_move(Insn& in, Text& t, Decoded&) {
    static const MoveRowIndex byte_index = build_move_index(BYTE_ROWS);
    static const MoveRowIndex word_long_index = build_move_index(WORD_LONG_ROWS);
    const uint8_t b0 = in.peek();
    if (b0 == OPCODE_ESCAPE && in.has(2)) {
        for (const WordForm& form : WORD_FORMS) {
            if (in.peek(1) == form.opcode.bytes[1]) {
                in.at += 2;
                t.add("move.l ");
                t.add(form.first);
                t.add(',');
                t.add(form.second);
                return true;
            }
        }
    }
    if (b0 == PUSH_BYTE_IMM_OPCODE) {
        ++in.at;
        t.add("moveq");
        add_suffix(t, operation_size(in));
        t.add(' ');
        if (!add_signed_byte_immediate(t, in)) return false;
        t.add(",-(sp)");
        return true;
    }
    if (b0 == PUSHA_OPCODE || b0 == POPA_OPCODE) {
        ++in.at;
        const WordSize size = operation_size(in);
        // movem.l pops with a nop after the POPAD.
        if (b0 == POPA_OPCODE && size == WS_L) {
            if (!in.has(1) || in.peek() != NOP_OPCODE) return false;
            ++in.at;
        }
        t.add("movem");
        add_suffix(t, size);
        t.add(b0 == PUSHA_OPCODE ? " r0-r7,-(sp)" : " (sp)+,r0-r7");
        return true;
    }
    // A row decodes on a copy of in; in moves past the instruction only when the row matches.
    bool fits = false;
    auto take_row = [&](const MoveRow& row, WordSize size) {
        Insn probe = in;
        Decoded scratch;
        Text text{scratch};
        if (!decode_move_row(probe, text, row, size)) return false;
        in = probe;
        t.add(scratch.statement());
        fits = !text.overflow;
        return true;
    };
    const uint64_t byte_rows = move_rows_for(byte_index, in);
    for (size_t r = 0; r < std::size(BYTE_ROWS); ++r) {
        if ((byte_rows >> r & 1u) != 0 && take_row(BYTE_ROWS[r], WS_B)) return fits;
    }
    const uint64_t word_long_rows = move_rows_for(word_long_index, in);
    for (size_t r = 0; r < std::size(WORD_LONG_ROWS); ++r) {
        if ((word_long_rows >> r & 1u) == 0) continue;
        const MoveRow& row = WORD_LONG_ROWS[r];
        WordSize size = operation_size(in);
        if ((row.sizes & size_bit(size)) == 0) {
            if (row.sizes == SZ_L || row.sizes == SZ_W)
                size = row.sizes == SZ_L ? WS_L : WS_W;  // the fixed-size system moves
            else
                continue;
        }
        if (take_row(row, size)) return fits;
    }
    return false;
}

// ---- control transfer -------------------------------------------------------------------------

bool decode_relative(Insn& in, Text& t, Decoded& d) {
    for (const RelativeForm& row : RELATIVE_FORMS) {
        Insn probe = in;
        if (row.lead_0f) {
            if (!probe.has(2) || probe.peek() != OPCODE_ESCAPE) continue;
            ++probe.at;
        }
        const uint8_t op = probe.peek();
        int cond = -1;
        if (row.words.per_condition) {
            if ((op & 0xF0) != row.opcode) continue;
            cond = op & 0x0F;
        } else if (op != row.opcode) {
            continue;
        }
        WordSize size = WS_B;
        if (row.shape == REL_NEAR) {
            if ((row.width == 4) != probe.op32()) continue;
            size = row.width == 4 ? WS_L : WS_W;
        } else if (row.shape == REL_COUNT) {
            if (row.counter_long != probe.addr32()) continue;
            size = row.counter_long ? WS_L : WS_W;
        } else if (row.shape == REL_CXZ && row.counter_long != probe.addr32()) {
            continue;
        }
        ++probe.at;
        if (!probe.has(row.width)) return false;
        const uint32_t raw = probe.value(row.width);
        const int32_t disp = row.width == 1 ? sign8(raw) : row.width == 2 ? sign16(raw) : static_cast<int32_t>(raw);
        in = probe;
        // The short forms take the operand-size prefix as the prefix words word and long.
        if (row.shape != REL_NEAR && in.opsize) t.add(in.seg32 ? "word " : "long ");
        add_word(t, row.words, size, cond);
        if (row.shape == REL_COUNT) t.add("r2,");
        const uint32_t next = in.address + static_cast<uint32_t>(in.at);
        d.relative = true;
        d.target = next + static_cast<uint32_t>(disp);
        // @ in the target of a count-register branch already counts its 0x67.
        d.target_at = in.address + ((row.shape == REL_COUNT || row.shape == REL_CXZ) && in.addrsize ? 1u : 0u);
        d.target_pos = d.text_len;
        t.hex(d.target);
        d.target_len = static_cast<uint8_t>(d.text_len - d.target_pos);
        return true;
    }
    return false;
}

bool decode_transfer(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    for (const TransferForm& row : TRANSFER_FORMS) {
        if (op == INDIRECT_OPCODE && in.has(2)) {
            const uint8_t field = (in.peek(1) >> 3) & 7;
            const bool near = field == row.near_digit;
            if (!near && field != row.far_digit) continue;
            ++in.at;
            ModRm m{};
            read_modrm(in, m);
            const WordSize size = near ? operation_size(in) : (in.op32() ? WS_WL : WS_WW);
            add_word(t, row.words, size);
            t.add('(');
            if (!(near ? add_rm(t, in, m, false) : add_memory(t, in, m))) return false;
            t.add(')');
            return true;
        }
        if (op == row.far_opcode) {
            ++in.at;
            const bool wide = in.op32();
            if (!in.has(wide ? 6u : 4u)) return false;
            add_word(t, row.words, wide ? WS_WL : WS_WW);
            const uint32_t offset = in.value(wide ? 4 : 2);
            const uint32_t selector = in.value(2);
            t.hex(selector);
            t.add(':');
            t.hex(offset);
            return true;
        }
    }
    return false;
}

bool decode_return(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    for (const ReturnForm& row : RETURN_FORMS) {
        if (op != row.plain_opcode && op != row.imm_opcode) continue;
        const bool far = row_has(row.words, WS_WW);
        ++in.at;
        add_word(t, row.words, far ? (in.op32() ? WS_LL : WS_WW) : operation_size(in));
        if (op == row.imm_opcode) return add_immediate(t, in, 2);
        return true;
    }
    return false;
}

// ---- shifts, bits, multiply and divide, ports --------------------------------------------------

bool decode_shift(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    const uint8_t base = static_cast<uint8_t>(op & 0xFE);
    if (base != SHIFT_ONE_OPCODE && base != SHIFT_IMM_OPCODE && base != SHIFT_CL_OPCODE) return false;
    if (!in.has(2)) return false;
    const uint8_t field = (in.peek(1) >> 3) & 7;
    for (const ShiftRow& row : SHIFT_ROWS) {
        if (row.digit != field) continue;
        const bool w = (op & 1) != 0;
        const WordSize size = w ? operation_size(in) : WS_B;
        ++in.at;
        ModRm m{};
        read_modrm(in, m);
        Decoded scratch;
        Text operand{scratch};
        if (!add_rm(operand, in, m, !w)) return false;
        add_word(t, row.words, size);
        if (base == SHIFT_ONE_OPCODE) {
            t.add("#1");
        } else if (base == SHIFT_CL_OPCODE) {
            t.add("r2");
        } else {
            // Two hex digits: never the text #1, which asks for the one-byte-shorter form.
            if (!in.has(1)) return false;
            const uint32_t count = in.value(1);
            t.add("#$");
            t.add("0123456789abcdef"[count >> 4]);
            t.add("0123456789abcdef"[count & 15u]);
        }
        t.add(',');
        t.add(scratch.statement());
        return true;
    }
    return false;
}

bool decode_double_shift(Insn& in, Text& t, Decoded&) {
    if (!in.has(3) || in.peek() != OPCODE_ESCAPE) return false;
    for (const DoubleShiftRow& row : DOUBLE_SHIFT_ROWS) {
        const uint8_t op = in.peek(1);
        const bool imm = op == row.opcode_imm.bytes[1];
        if (!imm && op != row.opcode_cl.bytes[1]) continue;
        in.at += 2;
        ModRm m{};
        read_modrm(in, m);
        Decoded scratch;
        Text dest{scratch};
        if (!add_rm(dest, in, m, false)) return false;
        add_word(t, row.words, operation_size(in));
        if (imm) {
            if (!add_immediate(t, in, 1)) return false;
        } else {
            t.add("r2");
        }
        t.add(',');
        if (row.src_last) {
            t.add(scratch.statement());
            t.add(row.separator);
            add_register(t, m.field, false);
        } else {
            add_register(t, m.field, false);
            t.add(row.separator);
            t.add(scratch.statement());
        }
        return true;
    }
    return false;
}

bool decode_bit(Insn& in, Text& t, Decoded&) {
    for (size_t r = 0; r < std::size(BIT_ROWS); ++r) {
        const BitRow& row = BIT_ROWS[r];
        const bool imm = match_opcode(in, BIT_IMM_OPCODE) && in.has(3) && ((in.peek(2) >> 3) & 7) == row.digit;
        if (!imm && !match_opcode(in, row.reg_opcode)) continue;
        in.at += 2;
        ModRm m{};
        if (!read_modrm(in, m)) return false;
        Decoded scratch;
        Text operand{scratch};
        if (!add_rm(operand, in, m, false)) return false;
        add_word(t, row.words, operation_size(in));
        if (imm) {
            if (!add_immediate(t, in, 1)) return false;
        } else {
            add_register(t, m.field, false);
        }
        t.add(',');
        t.add(scratch.statement());
        return true;
    }
    // The flag instructions: a bit number on sr.
    for (const FlagBitRow& f : FLAG_BIT_ROWS) {
        if (!match_opcode(in, f.opcode)) continue;
        in.at += f.opcode.len;
        add_word(t, BIT_ROWS[f.bit_row].words, WS_L);
        t.add('#');
        t.dec(f.bit);
        t.add(",sr");
        return true;
    }
    return false;
}

// #imm, X, register: IMUL with an immediate of the operation size (69) or a byte (6B).
bool decode_imul_immediate(Insn& in, Text& t, const MulDivRow& row, bool quick) {
    ++in.at;
    ModRm m{};
    if (!read_modrm(in, m)) return false;
    Decoded scratch;
    Text operand{scratch};
    if (!add_rm(operand, in, m, false)) return false;
    add_word(t, row.words, operation_size(in));
    if (quick ? !add_signed_byte_immediate(t, in) : !add_immediate(t, in, in.op32() ? 4 : 2)) return false;
    t.add(',');
    t.add(scratch.statement());
    t.add(',');
    add_register(t, m.field, false);
    return true;
}

bool decode_muldiv(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    for (const MulDivRow& row : MULDIV_ROWS) {
        if (row.kind == MDK_QUICK) {
            if (op == IMUL_QUICK_OPCODE.bytes[0]) return decode_imul_immediate(in, t, row, true);
            continue;
        }
        if ((op & 0xFE) == GROUP3_OPCODE.bytes[0] && in.has(2) && ((in.peek(1) >> 3) & 7) == row.digit) {
            const bool w = (op & 1) != 0;
            ++in.at;
            ModRm m{};
            read_modrm(in, m);
            add_word(t, row.words, w ? operation_size(in) : WS_B);
            if (!add_rm(t, in, m, !w)) return false;
            if (row.kind != MDK_DIVIDE) t.add(",r0");
            t.add(w ? ",r1|r0" : ",m0|r0");
            return true;
        }
        if (row.kind != MDK_SIGNED_MULTIPLY) continue;
        if (op == IMUL_IMM_OPCODE.bytes[0]) return decode_imul_immediate(in, t, row, false);
        if (match_opcode(in, IMUL_REG_OPCODE)) {
            in.at += 2;
            ModRm m{};
            if (!read_modrm(in, m)) return false;
            add_word(t, row.words, operation_size(in));
            if (!add_rm(t, in, m, false)) return false;
            t.add(',');
            add_register(t, m.field, false);
            t.add(',');
            add_register(t, m.field, false);
            return true;
        }
    }
    return false;
}

bool decode_port(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    for (const PortRow& row : PORT_ROWS) {
        if (op != row.imm_opcode && op != row.dx_opcode && op != row.string_opcode) continue;
        ++in.at;
        const bool byte = row_has(row.words, WS_B);
        const bool string = op == row.string_opcode;
        if (string && in.rep == PFX_REP) t.add("rep_r2 ");
        add_word(t, row.words, byte ? WS_B : operation_size(in));
        Decoded scratch;
        Text port{scratch};
        if (op == row.imm_opcode) {
            if (!add_immediate(port, in, 1)) return false;
        } else {
            port.add("r1");
        }
        Decoded data_scratch;
        Text data{data_scratch};
        if (string)
            add_string(data, in, !row.port_first);
        else
            data.add("r0");
        t.add(row.port_first ? scratch.statement() : data_scratch.statement());
        t.add(',');
        t.add(row.port_first ? data_scratch.statement() : scratch.statement());
        return true;
    }
    return false;
}

// ORDER Family (the directives have no decoder).
constexpr Decoder DECODERS[] = {
    nullptr,         decode_alu,    decode_rm_digit, decode_reg_rm,       decode_fixed, decode_move,   decode_relative,
    decode_transfer, decode_return, decode_shift,    decode_double_shift, decode_bit,   decode_muldiv, decode_port,
};
static_assert(std::size(DECODERS) == FAM_COUNT);

// Which families to try for each first opcode byte (0x0F: for each second byte), found by
// asking every family decoder about every opcode once.
struct FamilyIndex {
    std::array<uint16_t, 256> primary{};
    std::array<uint16_t, 256> escaped{};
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
            for (bool opsize : {false, true}) {
                for (bool addrsize : {false, true}) {
                    Insn in;
                    in.p = buf;
                    in.avail = sizeof buf;
                    in.seg32 = seg32;
                    in.opsize = opsize;
                    in.addrsize = addrsize;
                    Decoded d;
                    Text t{d};
                    if (DECODERS[f](in, t, d)) mask = static_cast<uint16_t>(mask | (1u << f));
                }
            }
        }
    }
    return mask;
}

FamilyIndex build_index() {
    FamilyIndex index;
    for (int b = 0; b < 256; ++b) {
        uint8_t one[1] = {static_cast<uint8_t>(b)};
        uint8_t two[2] = {OPCODE_ESCAPE, static_cast<uint8_t>(b)};
        index.primary[static_cast<size_t>(b)] =
            static_cast<uint16_t>(families_claiming(false, one, 1) | families_claiming(true, one, 1));
        index.escaped[static_cast<size_t>(b)] =
            static_cast<uint16_t>(families_claiming(false, two, 2) | families_claiming(true, two, 2));
    }
    return index;
}

const FamilyIndex& family_index() {
    static const FamilyIndex index = build_index();
    return index;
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
    const FamilyIndex& index = family_index();
    uint16_t mask = index.primary[in.peek()];
    if (in.peek() == OPCODE_ESCAPE) mask = in.has(2) ? index.escaped[in.peek(1)] : 0;
    for (int f = 1; f < FAM_COUNT; ++f) {
        if ((mask & (1u << f)) == 0) continue;
        Insn probe = in;
        out.text_len = 0;
        out.relative = false;
        out.target = out.target_at = 0;
        out.target_pos = out.target_len = 0;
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
