// The walker of the move rows, moveq and movem.
#include "asm/isa/move.h"

#include <bit>

#include "asm/core/output.h"
#include "asm/front/reader.h"

namespace {

constexpr bool is_abs_kind(uint32_t kind) { return kind == OPK_M16_ABS || kind == OPK_M32_ABS; }

// What a match asks of the operand's kind.
constexpr bool kind_fits(MoveMatch m, uint32_t k) {
    switch (m) {
    case MM_IMM: return k == OPK_IMM;
    case MM_REG:
    case MM_ACC:
    case MM_M0: return k == OPK_REG;
    case MM_MEM: return is_mem_kind(k);
    case MM_RM: return is_rm_kind(k);
    case MM_ABS: return is_abs_kind(k);
    case MM_STRSRC: return k == OPK_STRSRC16 || k == OPK_STRSRC32;
    case MM_STRDST: return k == OPK_STRDST16 || k == OPK_STRDST32;
    case MM_STRSRC16: return k == OPK_STRSRC16;
    case MM_STRDST16: return k == OPK_STRDST16;
    case MM_STRSRC32: return k == OPK_STRSRC32;
    case MM_STRDST32: return k == OPK_STRDST32;
    case MM_XLAT: return k == OPK_XLAT16 || k == OPK_XLAT32;
    case MM_SR: return k == OPK_SR;
    case MM_POP: return k == OPK_POP;
    case MM_PUSH: return k == OPK_PUSH;
    case MM_SREG:
    case MM_SREG_NOT_CS: return k == OPK_SREG;
    case MM_PAIR_SR: return k == OPK_PAIR_SR;
    case MM_GDTR: return k == OPK_GDTR;
    case MM_IDTR: return k == OPK_IDTR;
    case MM_LDTR: return k == OPK_LDTR;
    case MM_TASKREG: return k == OPK_TASKREG;
    case MM_CR0:
    case MM_CR023: return k == OPK_CR;
    case MM_DR_MOVABLE: return k == OPK_DR;
    case MM_TESTREG: return k == OPK_TESTREG;
    }
    return false;
}

// What a match asks beyond the kind: the register or the segment.
bool detail_fits(MoveMatch m, const OperandDesc& op) {
    switch (m) {
    case MM_ACC: return op.reg == REG_ACC;
    case MM_M0: return op.reg == REG_AH;
    case MM_SREG_NOT_CS: return op.seg != SEG_CS;
    case MM_CR0: return op.reg == 0;
    // The 486 has cr0, cr2 and cr3; dr4 and dr5 are not addressable.
    case MM_CR023: return op.reg == 0 || op.reg == 2 || op.reg == 3;
    case MM_DR_MOVABLE: return op.reg != 4 && op.reg != 5;
    default: return true;
    }
}

// The rows of a table whose operand kinds fit, as bits by row position, for each kind of
// operand 1 and of operand 2: the rows a statement can take are tested in their order without
// testing the others.
constexpr uint32_t KIND_COUNT = OPK_SREG + 1;

struct RowsByKind {
    std::array<uint64_t, KIND_COUNT> src;
    std::array<uint64_t, KIND_COUNT> dst;
};

template <size_t N>
constexpr RowsByKind rows_by_kind(const MoveRow (&rows)[N]) {
    static_assert(N <= 64, "one bit per row");
    RowsByKind t{};
    for (uint32_t k = 0; k < KIND_COUNT; ++k) {
        for (size_t r = 0; r < N; ++r) {
            if (kind_fits(rows[r].src, k)) t.src[k] |= uint64_t{1} << r;
            if (kind_fits(rows[r].dst, k)) t.dst[k] |= uint64_t{1} << r;
        }
    }
    return t;
}

constexpr RowsByKind BYTE_ROWS_BY_KIND = rows_by_kind(BYTE_ROWS);
constexpr RowsByKind WORD_LONG_ROWS_BY_KIND = rows_by_kind(WORD_LONG_ROWS);

// The first row, in the order of the table, that serves the size and both operands.
const MoveRow* find_row(std::span<const MoveRow> rows, const RowsByKind& by_kind, WordSize size, const OperandDesc& op1,
                        const OperandDesc& op2) {
    if (op1.kind >= KIND_COUNT || op2.kind >= KIND_COUNT) return nullptr;
    const uint16_t bit = size_bit(size);
    for (uint64_t m = by_kind.src[op1.kind] & by_kind.dst[op2.kind]; m != 0; m &= m - 1) {
        const MoveRow& row = rows[static_cast<size_t>(std::countr_zero(m))];
        if ((row.sizes & bit) && detail_fits(row.src, op1) && detail_fits(row.dst, op2)) return &row;
    }
    return nullptr;
}

void put_row_prefixes(CodeUnits& u, const MoveRow& row, WordSize size, const OperandDesc& op1, const OperandDesc& op2) {
    switch (row.prefix) {
    case MP_NONE: break;
    case MP_66: put_size_prefix(u, SP_SUFFIX, size); break;
    case MP_OP1: put_rm_prefixes(u, op1, SP_SUFFIX, size); break;
    case MP_OP2: put_rm_prefixes(u, op2, SP_SUFFIX, size); break;
    case MP_OP1_NO66: put_rm_prefixes(u, op1, SP_NONE, size); break;
    case MP_OP2_NO66: put_rm_prefixes(u, op2, SP_NONE, size); break;
    case MP_STORE:
        // The destination string is always ES:(E)DI: no segment override.
        put_rm_prefixes_no_segment(u, op2, SP_SUFFIX, size);
        break;
    }
}

// Segment opcodes are looked up only after the prefixes are out, so a refused digit still
// stops the run after them.
void put_seg_opcode(CodeUnits& u, const Opcode SegOpcodes::*form, uint32_t digit, ReportCode check) {
    const Opcode& op = SEG_OPCODES[digit & 7].*form;
    if (digit > 7 || op.len == 0) stop_after(u, check);
    put_opcode(u, op);
}

void put_row_opcode(CodeUnits& u, const MoveRow& row, const OperandDesc& op1, const OperandDesc& op2) {
    switch (row.from) {
    case MO_FIXED: put_opcode(u, row.opcode); break;
    case MO_PLUS_REG1: put_byte(u, row.opcode.bytes[0] + reg_code(op1.reg)); break;
    case MO_PLUS_REG2: put_byte(u, row.opcode.bytes[0] + reg_code(op2.reg)); break;
    case MO_SEG_PUSH: put_seg_opcode(u, &SegOpcodes::push, op1.seg, row.check); break;
    case MO_SEG_POP: put_seg_opcode(u, &SegOpcodes::pop, op2.seg, row.check); break;
    case MO_SEG_FAR: put_seg_opcode(u, &SegOpcodes::far_load, op2.seg, row.check); break;
    }
}

// The address of an accumulator short form: a 16-bit address is tested as unsigned.
void put_address(CodeUnits& u, const OperandDesc& op, ReportCode check) {
    if (op.kind == OPK_M32_ABS) {
        put_dword(u, op.value);
        return;
    }
    if (op.value < 0 || op.value > 0xFFFF) stop_after(u, check);
    put_word(u, op.value);
}

void put_row_tail(CodeUnits& u, const MoveRow& row, WordSize size, const OperandDesc& op1, const OperandDesc& op2) {
    switch (row.tail) {
    case MT_NONE: break;
    case MT_IMM: put_immediate(u, size, op1.value); break;
    case MT_ADDR1: put_address(u, op1, row.check); break;
    case MT_ADDR2: put_address(u, op2, row.check); break;
    case MT_REG1_RM2: put_modrm_reg(u, op1.reg, op2); break;
    case MT_REG2_RM1: put_modrm_reg(u, op2.reg, op1); break;
    case MT_DIGIT_RM1: put_modrm(u, row.digit, op1); break;
    case MT_DIGIT_RM2: put_modrm(u, row.digit, op2); break;
    case MT_DIGIT_RM2_IMM:
        put_modrm(u, row.digit, op2);
        put_immediate(u, size, op1.value);
        break;
    case MT_SYSREG2_RM1: put_modrm(u, op2.reg, op1); break;
    case MT_SYSREG1_RM2: put_modrm(u, op1.reg, op2); break;
    }
}

void encode_row(AsmState& a, const MoveRow& row, WordSize size, const OperandDesc& op1, const OperandDesc& op2) {
    if (row.src == MM_IMM) check_immediate(a, size, op1, row.check, row.check);
    CodeUnits u(a);
    // The repeat prefix rep_r2 is taken only by the string and translate forms.
    if (row.rep != MR_NONE) take_repeat(u, PREFIX_REP, row.rep == MR_F2 ? PFX_REPNE : PFX_REP);
    put_row_prefixes(u, row, size, op1, op2);
    put_row_opcode(u, row, op1, op2);
    put_row_tail(u, row, size, op1, op2);
    emit_units(u);
}

// move.l with an operand word: returns false when the first operand text is no such word.
bool encode_word_form(AsmState& a, const char* first) {
    for (const WordForm& form : WORD_FORMS) {
        if (!text_equal(first, form.first)) continue;
        if (!text_equal(read_operand(a), form.second)) fatal_error(a, RC_MOVE_WORD_FORM);
        CodeUnits u(a);
        put_opcode(u, form.opcode);
        emit_units(u);
        return true;
    }
    return false;
}

void encode_move(AsmState& a, WordSize size) {
    OperandDesc op1;
    OperandDesc op2;
    if (size == WS_B) {
        read_parse_byte_operand(a, op1);
        read_parse_byte_operand(a, op2);
    } else {
        char* first = read_operand(a);
        if (size == WS_L && encode_word_form(a, first)) return;
        parse_operand(a, first, op1);
        read_parse_operand(a, op2);
    }
    const bool is_byte = size == WS_B;
    const MoveRow* row = is_byte ? find_row(BYTE_ROWS, BYTE_ROWS_BY_KIND, size, op1, op2)
                                 : find_row(WORD_LONG_ROWS, WORD_LONG_ROWS_BY_KIND, size, op1, op2);
    if (row == nullptr) fatal_error(a, is_byte ? BYTE_NO_ROW : WORD_LONG_NO_ROW);
    encode_row(a, *row, size, op1, op2);
}

// moveq: PUSH of a sign-extended byte immediate.
void encode_moveq(AsmState& a, WordSize size) {
    OperandDesc op1;
    OperandDesc op2;
    read_parse_operand(a, op1);
    read_parse_operand(a, op2);
    if (op1.kind != OPK_IMM || op2.kind != OPK_PUSH) fatal_error(a, RC_MOVEQ_OPERANDS);
    if (imm_class(op1) != SIZE_BYTE) fatal_error(a, RC_MOVEQ_IMM);
    CodeUnits u(a);
    put_size_prefix(u, SP_SUFFIX, size);
    put_byte(u, PUSH_BYTE_IMM_OPCODE);
    put_byte(u, op1.value & 0xFF);
    emit_units(u);
}

// movem: PUSHA/POPA. The POPAD of movem.l is followed by a NOP in either mode.
void encode_movem(AsmState& a, WordSize size) {
    OperandDesc op1;
    OperandDesc op2;
    read_parse_operand(a, op1);
    read_parse_operand(a, op2);
    CodeUnits u(a);
    put_size_prefix(u, SP_SUFFIX, size);
    if (op1.kind == OPK_POP && op2.kind == OPK_ALLREGS) {
        put_byte(u, POPA_OPCODE);
        if (size == WS_L) put_byte(u, NOP_OPCODE);
    } else if (op1.kind == OPK_ALLREGS && op2.kind == OPK_PUSH) {
        put_byte(u, PUSHA_OPCODE);
    } else {
        stop_after(u, RC_MOVEM_OPERANDS);
    }
    emit_units(u);
}

}  // namespace

void isa_move(AsmState& a, const StatementWord& w) {
    switch (MOVE_WORD_ROWS[w.row].kind) {
    case MK_MOVE: encode_move(a, w.size); break;
    case MK_MOVEQ: encode_moveq(a, w.size); break;
    case MK_MOVEM: encode_movem(a, w.size); break;
    }
}
