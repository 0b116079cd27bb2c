// The decoders of data movement: the move rows (both tables, indexed by opcode), the stack and
// system moves, and the register-with-r/m rows (exchanges, extensions, address loads).
#include "asm/isa/move.h"
#include "asm/isa/reg_rm.h"
#include "dis/decode_kit.h"

// Picks the size suffix for a reg/rm row and says whether the row fits the current operand size.
// Non-plain rows take byte from the w bit, and otherwise the operation size. A plain row fixed to
// word or long rejects the other operand size, so a later row can match instead.
bool reg_rm_size(const RegRmRow& row, const Insn& in, bool byte, WordSize& size) {
    if (row.kind != RRK_PLAIN) {
        size = byte ? WS_B : operation_size(in);
        return true;
    }
    if (row.size_prefix == SP_WORD && in.op32()) return false;
    if (row.size_prefix == SP_LONG && !in.op32()) return false;
    // A row that offers both word and long follows the operand size of the prefixes.
    if (row.size_prefix == SP_SUFFIX && row_has(row.words, WS_W) && row_has(row.words, WS_L)) {
        size = operation_size(in);
        return true;
    }
    // Otherwise the loop keeps the last size the row offers in enumeration order, and WS_NONE when
    // it offers none.
    for (int s = WS_NONE; s <= WS_LL; ++s)
        if (row_has(row.words, static_cast<WordSize>(s))) size = static_cast<WordSize>(s);
    return true;
}

// Rows are tried in table order. The accumulator exchange is recognised before the row's own
// opcode, and a row rejected by opcode or size leaves in untouched.
bool decode_reg_rm(Insn& in, Text& t, Decoded&) {
    for (const RegRmRow& row : REG_RM_ROWS) {
        // 90 + register: the exchange with the accumulator (0x90 alone is nop).
        if (row.kind == RRK_EXG && (in.peek() & 0xF8) == XCHG_ACC_OPCODE &&
            (in.peek() != XCHG_ACC_OPCODE || in.opsize)) {
            // The register comes from the low three bits of the opcode; 0x93, for example, gives
            // code 3, written after r0.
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
        // For exchange-like rows, bit 0 of the last opcode byte is the w bit. The row byte is
        // compared with that bit masked, and 0 means byte operands; a row 0x86 with input 0x87
        // gives byte false.
        if (row.kind != RRK_PLAIN && in.has(op.len) && (in.peek(op.len - 1u) & 0xFE) == op.bytes[op.len - 1]) {
            byte = (in.peek(op.len - 1u) & 1) == 0;
            op.bytes[op.len - 1] = in.peek(op.len - 1u);
        }
        if (!match_opcode(in, op)) continue;
        WordSize size = WS_NONE;
        // The size is checked before in advances, so a size mismatch moves on to the next row
        // cleanly.
        if (!reg_rm_size(row, in, byte, size)) continue;
        in.at += op.len;
        ModRm m{};
        if (!read_modrm(in, m)) return false;
        // Plain rows fix the byte-ness of each side on its own, so the reg and r/m sides may
        // differ in size.
        const bool byte_reg = row.kind != RRK_PLAIN ? byte : row.byte_reg;
        const bool byte_rm = row.kind != RRK_PLAIN ? byte : row.byte_rm;
        add_word(t, row.words, size);
        // CAS rows add the accumulator as an extra first operand.
        if (row.kind == RRK_CAS) t.add("r0,");
        // reg_first puts the reg-field register before the r/m operand; otherwise the r/m operand
        // comes first.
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

// ---- data movement ----------------------------------------------------------------------------

// The operand text of one side of a move row.
bool add_move_operand(Text& t, Insn& in, MoveMatch match, const ModRm* m, WordSize size, uint8_t reg_code_of_opcode,
                      int seg_digit, uint32_t address_value, bool address_wide) {
    // Writes one operand of a move row. It returns false when the information that operand needs
    // is absent, such as no ModRM or no segment digit, which rejects the row.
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
        // The absolute address is marked as FIELD_ABSOLUTE, 4 or 2 bytes by address size, then
        // gets .l or .w and any segment override.
        t.field(FIELD_ABSOLUTE, address_value, address_wide ? 4 : 2);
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
        // The table base is r3, with 32- or 16-bit addressing by the address size, indexed by the
        // low accumulator byte.
        t.add(in.addr32() ? "(r3.l,r0.b)" : "(r3.w,r0.b)");
        add_segment(t, in, false);
        return true;
    case MM_SR: t.add("sr"); return true;
    case MM_POP: t.add("(sp)+"); return true;
    case MM_PUSH: t.add("-(sp)"); return true;
    case MM_SREG:
    case MM_SREG_NOT_CS:
        // A negative digit comes from segment codes 6 and 7, or from a row that found no segment
        // opcode.
        if (seg_digit < 0) return false;
        t.add('s');
        t.digit(seg_digit);
        return true;
    case MM_PAIR_SR:
        if (seg_digit < 0 || m == nullptr) return false;
        t.add('s');
        t.digit(seg_digit);
        t.add("|r");
        // The segment digit is followed by the reg field mapped to its logical register; field 4
        // gives r7.
        t.digit(LOGICAL_OF_CODE[m->field]);
        return true;
    case MM_GDTR: t.add("gdtr"); return true;
    case MM_IDTR: t.add("idtr"); return true;
    case MM_LDTR: t.add("ldtr"); return true;
    case MM_TASKREG: t.add("tr"); return true;
    case MM_CR0: t.add("cr0"); return true;
    case MM_CR023:
        t.add("cr");
        // Control, debug and test registers are numbered by the raw reg field.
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
    // The opcode is found in one of three ways. A fixed row uses its table opcode. A register-plus
    // row masks the low three bits of the first byte, rebuilds a one-byte opcode from the actual
    // byte and keeps those bits as the register; row 0xB8 and input 0xBB give 3. A segment row
    // scans the eight digits for the push, pop or far-load opcode and keeps the first that
    // matches; entries of length 0 are skipped.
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

// These tails carry a ModRM byte. The address tails carry an absolute address instead, and the
// rest carry neither.
bool has_modrm(MoveTail tail) {
    return tail == MT_REG1_RM2 || tail == MT_REG2_RM1 || tail == MT_DIGIT_RM1 || tail == MT_DIGIT_RM2 ||
           tail == MT_DIGIT_RM2_IMM || tail == MT_SYSREG2_RM1 || tail == MT_SYSREG1_RM2;
}

// Every check runs on probe before any text is written, so a row that fails its ModRM rules writes
// nothing and leaves in unchanged.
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
        // Digit rows need the reg field to equal the row's digit; a different digit is another
        // row's instruction.
        if ((row.tail == MT_DIGIT_RM1 || row.tail == MT_DIGIT_RM2 || row.tail == MT_DIGIT_RM2_IMM) &&
            m.field != row.digit)
            return false;
        // Segment register moves take their segment from the reg field; codes 6 and 7 reject the
        // row.
        if ((row.tail == MT_REG1_RM2 && row.src == MM_SREG) || (row.tail == MT_REG2_RM1 && row.dst == MM_SREG_NOT_CS)) {
            seg_digit = SEGMENT_OF_CODE[m.field];
            if (seg_digit < 0) return false;
        }
        // Pair rows must already have a segment digit from the segment opcode table.
        if (row.dst == MM_PAIR_SR && seg_digit < 0) return false;
        // System register moves exist only in register form, mod 3.
        if ((row.tail == MT_SYSREG2_RM1 || row.tail == MT_SYSREG1_RM2) && m.mod != 3) return false;
    }
    // The movem.l pop is followed by a nop.
    in = probe;
    // F2 rows write the prefix word only with REPNE and F3 rows only with REP; both use the same
    // spelling.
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
    // The r/m operand is written here first, because its displacement bytes come before any
    // immediate or address. side pastes it into its slot later.
    Text rm_text{scratch};
    if (has_modrm(row.tail)) {
        const bool sysreg = row.tail == MT_SYSREG2_RM1 || row.tail == MT_SYSREG1_RM2;
        if (sysreg) {
            // For system register moves the rm code is written as a general register, whatever the
            // move size.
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
        // Decides which slot takes the pasted r/m text; MT_REG1_RM2, for example, puts it second.
        const bool rm_side = (row.tail == MT_REG1_RM2 && !first) || (row.tail == MT_REG2_RM1 && first) ||
                             (row.tail == MT_DIGIT_RM1 && first) ||
                             ((row.tail == MT_DIGIT_RM2 || row.tail == MT_DIGIT_RM2_IMM) && !first) ||
                             (row.tail == MT_SYSREG2_RM1 && first) || (row.tail == MT_SYSREG1_RM2 && !first);
        if (rm_side) {
            t.add(scratch);
            return true;
        }
        if (match == MM_IMM) {
            t.add('#');
            // The immediate length follows the size: byte 1, word 2, otherwise 4. Only word and
            // long immediates are marked as possible addresses.
            const size_t n = size == WS_B ? 1 : size == WS_W ? 2 : 4;
            if (!in.has(n)) return false;
            if (n == 1)
                t.hex(in.value(n));
            else
                t.field(FIELD_IMMEDIATE, in.value(n), static_cast<uint8_t>(n));
            return true;
        }
        // The opcode's register belongs to the first operand for PLUS_REG1 and to the second for
        // PLUS_REG2.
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
    // One 64-bit mask per byte value, so a table may have at most 64 rows.
    std::array<uint64_t, 256> primary{};
    std::array<uint64_t, 256> escaped{};
};

template <size_t N>
MoveRowIndex build_move_index(const MoveRow (&rows)[N]) {
    static_assert(N <= 64);
    MoveRowIndex index;
    // Each row's opcode finder is run on small buffers: {b, b} for one-byte opcodes and {escape,
    // b} for escaped ones. A row's bit is set only when the matched opcode has the length that
    // slot expects.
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

// An escape byte with no second byte yields 0, so no row is tried.
uint64_t move_rows_for(const MoveRowIndex& index, const Insn& in) {
    if (in.peek() != OPCODE_ESCAPE) return index.primary[in.peek()];
    return in.has(2) ? index.escaped[in.peek(1)] : 0;
}

bool decode_move(Insn& in, Text& t, Decoded&) {
    // Both indexes are built once, on the first call.
    static const MoveRowIndex byte_index = build_move_index(BYTE_ROWS);
    static const MoveRowIndex word_long_index = build_move_index(WORD_LONG_ROWS);
    const uint8_t b0 = in.peek();
    if (b0 == OPCODE_ESCAPE && in.has(2)) {
        // Fixed two-byte escaped forms come first and are written as move.l with their table
        // operands.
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
    // A push of a sign-extended byte immediate is written as moveq at the operation size, onto
    // -(sp).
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
            // A POPAD that is not followed by a nop makes this decoder fail after in has moved
            // past POPAD.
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
    // A row is decoded onto a probe and into scratch; in and t change only when the row succeeds.
    // The result is fits, so a matched row whose text overflowed returns false.
    auto take_row = [&](const MoveRow& row, WordSize size) {
        Insn probe = in;
        Decoded scratch;
        Text text{scratch};
        if (!decode_move_row(probe, text, row, size)) return false;
        in = probe;
        t.add(scratch);
        fits = !text.overflow;
        return true;
    };
    const uint64_t byte_rows = move_rows_for(byte_index, in);
    // Byte rows are tried before word/long rows, in table order, and the first success wins.
    for (size_t r = 0; r < std::size(BYTE_ROWS); ++r) {
        if ((byte_rows >> r & 1u) != 0 && take_row(BYTE_ROWS[r], WS_B)) return fits;
    }
    const uint64_t word_long_rows = move_rows_for(word_long_index, in);
    for (size_t r = 0; r < std::size(WORD_LONG_ROWS); ++r) {
        if ((word_long_rows >> r & 1u) == 0) continue;
        const MoveRow& row = WORD_LONG_ROWS[r];
        WordSize size = operation_size(in);
        // A row that does not offer the operation size is skipped, unless it has a single fixed
        // size, which it then takes whatever the prefixes say.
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
