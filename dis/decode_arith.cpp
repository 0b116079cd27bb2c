// The decoders of the arithmetic families: two-operand ALU rows, the one-operand r/m rows,
// shifts and double shifts, bit tests, multiply and divide.
#include "asm/isa/alu.h"
#include "asm/isa/bit.h"
#include "asm/isa/muldiv.h"
#include "asm/isa/rm_digit.h"
#include "asm/isa/shift.h"
#include "dis/decode_kit.h"

// Each ALU row is tried against the opcode with its w bit cleared: both register/r-m directions,
// the accumulator-immediate form, the r/m-immediate form picked by the ModRM digit (or the quick
// byte-immediate form), then the string compares. A false return after in.at has moved does no
// harm, since decode_instruction gives each family its own copy of the Insn. families_claiming
// takes any true return as this family owning the opcode.
bool decode_alu(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    const bool w = (op & 1) != 0;
    for (const AluRow& row : ALU_ROWS) {
        const uint8_t base = static_cast<uint8_t>(op & 0xFE);
        // With w clear the operation is a byte. With w set, operation_size picks the size, so
        // prefixes decide between word and long.
        const WordSize size = w ? operation_size(in) : WS_B;
        if (base == row.reg_rm || base == row.rm_reg) {
            ++in.at;
            ModRm m{};
            if (!read_modrm(in, m)) return false;
            add_word(t, row.words, size);
            // The reg_rm direction writes the register before the r/m operand, and the other
            // direction writes it after. add_register and add_rm get !w, so only the w-clear
            // opcodes name byte operands.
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
            // The immediate's width follows the size (byte 1, word 2, long 4), and it is written
            // before the accumulator r0.
            if (!add_immediate(t, in, size == WS_B ? 1 : size == WS_W ? 2 : 4)) return false;
            t.add(",r0");
            return true;
        }
        // The quick form applies only to rows that have quick words. Its r/m operand is never
        // byte-sized whatever w says, and its words come from quick_words at the operation size,
        // with a sign-extended byte immediate.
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
            t.add(scratch);
            return true;
        }
        // Only rows marked strings decode CMPS and SCAS. A rep prefix becomes a word before the
        // mnemonic. SCAS compares with r0 where CMPS has a second string operand.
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

// Rows are tried in table order, and the first whose opcode (and, for digit rows, ModRM digit)
// matches decodes the instruction.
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
        // The opcode bytes and the ModRM byte must all be present before any peek. A short buffer
        // skips the row rather than failing the family.
        if (!in.has(op.len + 1u)) continue;
        bool match = true;
        for (uint8_t k = 0; k + 1 < op.len; ++k) match = match && in.peek(k) == op.bytes[k];
        const uint8_t last = in.peek(op.len - 1u);
        int cond = -1;
        bool w = false;
        // The last opcode byte may carry a condition in its low nibble (last byte 0x94 against a
        // row byte 0x90 gives cond 4) or a w bit in bit 0. The earlier bytes must match exactly.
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
        // For digit rows the reg field is part of the opcode. Prefetch rows write it as #digit
        // before the operand.
        if (row.kind == RMK_DIGIT && field != row.digit) continue;
        in.at += op.len;
        ModRm m{};
        read_modrm(in, m);
        // The size the row's words take: b/w/l by the w bit, else the row's one size.
        WordSize size = WS_NONE;
        // The loop keeps the last size, in WS_NONE..WS_LL order, that the row's words carry. A
        // w-bit row then replaces it with byte or the operation size.
        for (int s = WS_NONE; s <= WS_LL; ++s)
            if (row_has(row.words, static_cast<WordSize>(s))) size = static_cast<WordSize>(s);
        if (row.w_bit) size = w ? operation_size(in) : WS_B;
        add_word(t, row.words, size, cond);
        if (row.kind == RMK_PREFETCH) {
            t.add('#');
            t.digit(m.field);
            t.add(',');
        }
        // Only digit rows of byte size name byte operands.
        return add_rm(t, in, m, size == WS_B && row.kind == RMK_DIGIT);
    }
    return false;
}

// The opcode with its low bit cleared picks one of three count forms, and the ModRM reg field
// picks the row. The r/m operand is written into scratch first because the immediate count byte
// follows its bytes. The statement then puts the count first.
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
            // For example, a count of 5 is written #$05, and a count of 1 is written #$01.
            const uint32_t count = in.value(1);
            t.add("#$");
            t.add("0123456789abcdef"[count >> 4]);
            t.add("0123456789abcdef"[count & 15u]);
        }
        t.add(',');
        t.add(scratch);
        return true;
    }
    return false;
}

// The escape, the second opcode byte and ModRM must all be present. The second byte picks the
// immediate form or the r2 count form. The ModRM register and the r/m operand are ordered around
// the row's separator as src_last says.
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
            t.add(scratch);
            t.add(row.separator);
            add_register(t, m.field, false);
        } else {
            add_register(t, m.field, false);
            t.add(row.separator);
            t.add(scratch);
        }
        return true;
    }
    return false;
}

// The immediate form shares BIT_IMM_OPCODE among rows and is told apart by the ModRM digit, which
// needs three bytes. The register form has its own opcode per row. Both skip two opcode bytes
// before ModRM.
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
        t.add(scratch);
        return true;
    }
    // The flag instructions: a bit number on sr.
    for (const FlagBitRow& f : FLAG_BIT_ROWS) {
        if (!match_opcode(in, f.opcode)) continue;
        in.at += f.opcode.len;
        // Flag rows borrow the words of the bit row they point at, always at long size, and name
        // no r/m operand.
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
    // This consumes the one-byte opcode. The immediate is a word or long by op32, or a
    // sign-extended byte for the quick form. It follows the r/m bytes, so the operand is rendered
    // first.
    ++in.at;
    ModRm m{};
    if (!read_modrm(in, m)) return false;
    Decoded scratch;
    Text operand{scratch};
    if (!add_rm(operand, in, m, false)) return false;
    add_word(t, row.words, operation_size(in));
    if (quick ? !add_signed_byte_immediate(t, in) : !add_immediate(t, in, in.op32() ? 4 : 2)) return false;
    t.add(',');
    t.add(scratch);
    t.add(',');
    add_register(t, m.field, false);
    return true;
}

// The quick row answers IMUL_QUICK_OPCODE at once. Every other row tries the group-3 form with its
// digit, and only the signed-multiply row goes on to the immediate and two-byte register forms.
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
            // Multiplies name r0 as the other factor and divides do not. The result pair is r1|r0,
            // or m0|r0 for bytes. For example, a long multiply ends "x,r0,r1|r0" and a byte divide
            // ends "x,m0|r0".
            if (row.kind != MDK_DIVIDE) t.add(",r0");
            t.add(w ? ",r1|r0" : ",m0|r0");
            return true;
        }
        if (row.kind != MDK_SIGNED_MULTIPLY) continue;
        if (op == IMUL_IMM_OPCODE.bytes[0]) return decode_imul_immediate(in, t, row, false);
        // The two-byte register form names the ModRM register twice, once after the r/m operand
        // and once as the last operand.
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
