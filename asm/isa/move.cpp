// The walker of the move rows, moveq and movem.
#include "asm/isa/move.h"

#include "asm/core/output.h"
#include "asm/front/reader.h"

namespace {

bool is_abs_kind(uint32_t kind) { return kind == OPK_M16_ABS || kind == OPK_M32_ABS; }

bool operand_matches(MoveMatch m, const OperandDesc& op) {
    const uint32_t k = op.kind;
    switch (m) {
    case MM_IMM: return k == OPK_IMM;
    case MM_REG: return k == OPK_REG;
    case MM_ACC: return is_acc(op);
    case MM_M0: return is_reg(op, REG_AH);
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
    case MM_SREG: return k == OPK_SREG;
    case MM_SREG_NOT_CS: return k == OPK_SREG && op.seg != SEG_CS;
    case MM_PAIR_SR: return k == OPK_PAIR_SR;
    case MM_GDTR: return k == OPK_GDTR;
    case MM_IDTR: return k == OPK_IDTR;
    case MM_LDTR: return k == OPK_LDTR;
    case MM_TASKREG: return k == OPK_TASKREG;
    case MM_CR0: return k == OPK_CR && op.reg == 0;
    // The 486 has cr0, cr2 and cr3; dr4 and dr5 are not addressable.
    case MM_CR023: return k == OPK_CR && (op.reg == 0 || op.reg == 2 || op.reg == 3);
    case MM_DR_MOVABLE: return k == OPK_DR && op.reg != 4 && op.reg != 5;
    case MM_TESTREG: return k == OPK_TESTREG;
    }
    return false;
}

uint8_t size_bit(WordSize size) {
    switch (size) {
    case WS_B: return MS_B;
    case WS_W: return MS_W;
    default: return MS_L;
    }
}

const MoveRow* find_row(std::span<const MoveRow> rows, WordSize size, const OperandDesc& op1, const OperandDesc& op2) {
    const uint8_t bit = size_bit(size);
    for (const MoveRow& row : rows)
        if ((row.sizes & bit) && operand_matches(row.src, op1) && operand_matches(row.dst, op2)) return &row;
    return nullptr;
}

void emit_row_prefixes(AsmState& a, const MoveRow& row, WordSize size, const OperandDesc& op1, const OperandDesc& op2) {
    switch (row.prefix) {
    case MP_NONE: break;
    case MP_66: emit_size_prefix(a, SP_SUFFIX, size); break;
    case MP_OP1: emit_rm_prefixes(a, op1, SP_SUFFIX, size); break;
    case MP_OP2: emit_rm_prefixes(a, op2, SP_SUFFIX, size); break;
    case MP_OP1_NO66: emit_rm_prefixes(a, op1, SP_NONE, size); break;
    case MP_OP2_NO66: emit_rm_prefixes(a, op2, SP_NONE, size); break;
    case MP_STORE:
        // The destination string is always ES:(E)DI: no segment override.
        emit_rm_prefixes_no_segment(a, op2, SP_SUFFIX, size);
        break;
    }
}

// Segment opcodes are looked up only after the prefixes are out, so a refused digit still
// stops the run after them.
void emit_seg_opcode(AsmState& a, const Opcode SegOpcodes::*form, uint32_t digit, ReportCode check) {
    const Opcode& op = SEG_OPCODES[digit & 7].*form;
    if (digit > 7 || op.len == 0) fatal_error(a, check);
    emit_opcode(a, op);
}

void emit_row_opcode(AsmState& a, const MoveRow& row, const OperandDesc& op1, const OperandDesc& op2) {
    switch (row.from) {
    case MO_FIXED: emit_opcode(a, row.opcode); break;
    case MO_PLUS_REG1: emit_byte(a, row.opcode.bytes[0] + reg_code(op1.reg)); break;
    case MO_PLUS_REG2: emit_byte(a, row.opcode.bytes[0] + reg_code(op2.reg)); break;
    case MO_SEG_PUSH: emit_seg_opcode(a, &SegOpcodes::push, op1.seg, row.check); break;
    case MO_SEG_POP: emit_seg_opcode(a, &SegOpcodes::pop, op2.seg, row.check); break;
    case MO_SEG_FAR: emit_seg_opcode(a, &SegOpcodes::far_load, op2.seg, row.check); break;
    }
}

// The address of an accumulator short form: a 16-bit address is tested as unsigned.
void emit_address(AsmState& a, const OperandDesc& op, ReportCode check) {
    if (op.kind == OPK_M32_ABS) {
        emit_dword(a, op.value);
        return;
    }
    if (op.value < 0 || op.value > 0xFFFF) fatal_error(a, check);
    emit_word(a, op.value);
}

void emit_row_tail(AsmState& a, const MoveRow& row, WordSize size, const OperandDesc& op1, const OperandDesc& op2) {
    switch (row.tail) {
    case MT_NONE: break;
    case MT_IMM: emit_immediate(a, size, op1.value); break;
    case MT_ADDR1: emit_address(a, op1, row.check); break;
    case MT_ADDR2: emit_address(a, op2, row.check); break;
    case MT_REG1_RM2: emit_modrm_reg(a, op1.reg, op2); break;
    case MT_REG2_RM1: emit_modrm_reg(a, op2.reg, op1); break;
    case MT_DIGIT_RM1: emit_modrm(a, row.digit, op1); break;
    case MT_DIGIT_RM2: emit_modrm(a, row.digit, op2); break;
    case MT_DIGIT_RM2_IMM:
        emit_modrm(a, row.digit, op2);
        emit_immediate(a, size, op1.value);
        break;
    case MT_SYSREG2_RM1: emit_modrm(a, op2.reg, op1); break;
    case MT_SYSREG1_RM2: emit_modrm(a, op1.reg, op2); break;
    }
}

// The repeat prefix rep_r2 is taken only by the string and translate forms.
void take_repeat_prefix(AsmState& a, MoveRep rep) {
    if (rep != MR_NONE) take_repeat(a, PREFIX_REP, rep == MR_F2 ? PFX_REPNE : PFX_REP);
}

void encode_row(AsmState& a, const MoveRow& row, WordSize size, const OperandDesc& op1, const OperandDesc& op2) {
    if (row.src == MM_IMM) check_immediate(a, size, op1, row.check, row.check);
    take_repeat_prefix(a, row.rep);
    emit_row_prefixes(a, row, size, op1, op2);
    emit_row_opcode(a, row, op1, op2);
    emit_row_tail(a, row, size, op1, op2);
}

// move.l with an operand word: returns false when the first operand text is no such word.
bool encode_word_form(AsmState& a, const char* first) {
    for (const WordForm& form : WORD_FORMS) {
        if (!text_equal(first, form.first)) continue;
        if (!text_equal(read_operand(a), form.second)) fatal_error(a, RC_MOVE_WORD_FORM);
        emit_opcode(a, form.opcode);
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
    const MoveRow* row = is_byte ? find_row(BYTE_ROWS, size, op1, op2) : find_row(WORD_LONG_ROWS, size, op1, op2);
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
    emit_size_prefix(a, SP_SUFFIX, size);
    emit_byte(a, PUSH_BYTE_IMM_OPCODE);
    emit_byte(a, op1.value & 0xFF);
}

// movem: PUSHA/POPA. The POPAD of movem.l is followed by a NOP in either mode.
void encode_movem(AsmState& a, WordSize size) {
    OperandDesc op1;
    OperandDesc op2;
    read_parse_operand(a, op1);
    read_parse_operand(a, op2);
    emit_size_prefix(a, SP_SUFFIX, size);
    if (op1.kind == OPK_POP && op2.kind == OPK_ALLREGS) {
        emit_byte(a, POPA_OPCODE);
        if (size == WS_L) emit_byte(a, NOP_OPCODE);
    } else if (op1.kind == OPK_ALLREGS && op2.kind == OPK_PUSH) {
        emit_byte(a, PUSHA_OPCODE);
    } else {
        fatal_error(a, RC_MOVEM_OPERANDS);
    }
}

}  // namespace

void isa_move(AsmState& a, const StatementWord& w) {
    switch (w.op) {
    case MOVE_MOVE: encode_move(a, w.size); break;
    case MOVE_MOVEQ: encode_moveq(a, w.size); break;
    case MOVE_MOVEM: encode_movem(a, w.size); break;
    default: unknown_statement_word(a);
    }
}
