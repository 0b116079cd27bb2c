// The walker of the register-with-r/m rows, and the exchanges.
#include "asm/isa/reg_rm.h"

#include "asm/core/output.h"

namespace {

void emit_reg_rm(AsmState& a, const RegRmRow& row, WordSize size, int32_t reg, const OperandDesc& rm) {
    if (row.segment)
        emit_rm_prefixes(a, rm, row.size_prefix, size);
    else
        emit_rm_prefixes_no_segment(a, rm, row.size_prefix, size);
    emit_opcode(a, row.opcode);
    emit_modrm_reg(a, reg, rm);
}

void encode_reg_rm(AsmState& a, const RegRmRow& row, WordSize size) {
    OperandDesc op1, op2;
    read_operand_by(a, row.reg_first ? row.byte_reg : row.byte_rm, op1);
    read_operand_by(a, row.reg_first ? row.byte_rm : row.byte_reg, op2);
    const OperandDesc& reg = row.reg_first ? op1 : op2;
    const OperandDesc& rm = row.reg_first ? op2 : op1;
    if (reg.kind != OPK_REG || !is_rm_kind(rm.kind)) fatal_error(a, row.operands);
    if (row.lock) take_lock(a, rm);
    emit_reg_rm(a, row, size, reg.reg, rm);
}

void emit_exchange(AsmState& a, WordSize size, int32_t reg, const OperandDesc& rm) {
    emit_rm_prefixes(a, rm, SP_SUFFIX, size);
    emit_sized_opcode(a, op1(XCHG_OPCODE), size);
    emit_modrm_reg(a, reg, rm);
}

void encode_exg(AsmState& a, WordSize size) {
    const bool byte = size == WS_B;
    OperandDesc op1, op2;
    read_operand_by(a, byte, op1);
    read_operand_by(a, byte, op2);
    if (!byte) {
        // The one-byte 90+r form exchanges with the accumulator.
        const OperandDesc* other = nullptr;
        if (is_acc(op1) && op2.kind == OPK_REG)
            other = &op2;
        else if (is_acc(op2) && op1.kind == OPK_REG)
            other = &op1;
        if (other != nullptr) {
            emit_size_prefix(a, SP_SUFFIX, size);
            emit_byte(a, XCHG_ACC_OPCODE + reg_code(other->reg));
            return;
        }
    }
    if (op1.kind == OPK_REG && is_rm_kind(op2.kind)) {
        take_lock(a, op2);
        emit_exchange(a, size, op1.reg, op2);
    } else if (op2.kind == OPK_REG && is_rm_kind(op1.kind)) {
        // Memory written first: the destination is a register, so lock stays pending.
        emit_exchange(a, size, op2.reg, op1);
    } else {
        fatal_error(a, byte ? RC_EXG_B_OPERANDS : RC_EXG_WL_OPERANDS);
    }
}

// The comparand must be written as r0 although CMPXCHG names the accumulator implicitly; it is
// checked before the other operands are read.
void encode_cas(AsmState& a, WordSize size) {
    const bool byte = size == WS_B;
    OperandDesc cmp, update, dest;
    read_parse_operand(a, cmp);
    if (!is_acc(cmp)) fatal_error(a, byte ? RC_CAS_B_COMPARAND : RC_CAS_WL_COMPARAND);
    read_operand_by(a, byte, update);
    read_operand_by(a, byte, dest);
    if (update.kind != OPK_REG || !is_rm_kind(dest.kind)) fatal_error(a, byte ? RC_CAS_B_OPERANDS : RC_CAS_WL_OPERANDS);
    take_lock(a, dest);
    emit_rm_prefixes(a, dest, SP_SUFFIX, size);
    emit_sized_opcode(a, CMPXCHG_OPCODE, size);
    emit_modrm_reg(a, update.reg, dest);
}

}  // namespace

void isa_reg_rm(AsmState& a, const StatementWord& w) {
    if (w.op == RR_EXG) return encode_exg(a, w.size);
    if (w.op == RR_CAS) return encode_cas(a, w.size);
    const RegRmRow* row = find_row<RegRmRow>(
        REG_RM_ROWS, [&](const RegRmRow& r) { return r.op == w.op && (r.size == w.size || r.size == WS_NONE); });
    if (row == nullptr) unknown_statement_word(a);
    encode_reg_rm(a, *row, w.size);
}
