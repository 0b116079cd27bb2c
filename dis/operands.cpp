// The operands of a statement as the decoders write them: prefixes, registers, the ModRM and
// SIB memory forms of both address sizes, immediates and the string operands.
#include <cstring>

#include "dis/decode_kit.h"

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
        t.field(FIELD_ABSOLUTE, in.value(2), 2);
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
        // A displacement that may be a table's address is written in hex (a positive word).
        const uint32_t v = in.value(2);
        if (sign16(v) >= 0x100)
            t.field(FIELD_DISPLACEMENT, v, 2);
        else
            t.dec(sign16(v));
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
        t.field(FIELD_DISPLACEMENT, in.value(4), 4);
        t.add(".l");
    }
}

bool add_memory32(Text& t, Insn& in, const ModRm& m) {
    const size_t disp = m.mod == 1 ? 1 : m.mod == 2 ? 4 : 0;
    if (m.rm != 4) {
        if (m.mod == 0 && m.rm == 5) {
            if (!in.has(4)) return false;
            t.field(FIELD_ABSOLUTE, in.value(4), 4);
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
        t.field(FIELD_DISPLACEMENT, in.value(4), 4);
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

bool add_immediate(Text& t, Insn& in, size_t n, bool address_like) {
    if (!in.has(n)) return false;
    t.add('#');
    if (n >= 2 && address_like)
        t.field(FIELD_IMMEDIATE, in.value(n), static_cast<uint8_t>(n));
    else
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
void add_word(Text& t, const WordSpec& words, WordSize size, int cond) {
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

bool match_opcode(const Insn& in, const Opcode& op) {
    if (!in.has(op.len)) return false;
    for (uint8_t k = 0; k < op.len; ++k)
        if (in.peek(k) != op.bytes[k]) return false;
    return true;
}

// The word size of a register-with-r/m row under the instruction's operand size, false when the
// row cannot have written that operand size: movs.bw takes a word destination, movs.bl and
