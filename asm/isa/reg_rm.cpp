// The walker of the register-with-r/m rows, and the exchanges.
#include "asm/isa/reg_rm.h"

#include "asm/core/output.h"

namespace {

void emit_reg_rm(AsmState& a, const RegRmRow& row, WordSize size, int32_t reg, const OperandDesc& rm) {
    if (row.segment_ignored)
        emit_rm_prefixes_no_segment(a, rm, row.size_prefix, size);
    else
        emit_rm_prefixes(a, rm, row.size_prefix, size);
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

void emit_exchange(AsmState& a, const RegRmRow& row, WordSize size, int32_t reg, const OperandDesc& rm) {
    emit_rm_prefixes(a, rm, row.size_prefix, size);
    emit_sized_opcode(a, row.opcode, size);
    emit_modrm_reg(a, reg, rm);
}

void encode_exg(AsmState& a, const RegRmRow& row, WordSize size) {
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
        emit_exchange(a, row, size, op1.reg, op2);
    } else if (op2.kind == OPK_REG && is_rm_kind(op1.kind)) {
        // Memory written first: the destination is a register, so lock stays pending.
        emit_exchange(a, row, size, op2.reg, op1);
    } else {
        fatal_error(a, byte ? row.operands : row.operands_wl);
    }
}

// The comparand must be written as r0 although CMPXCHG names the accumulator implicitly; it is
// checked before the other operands are read.
void encode_cas(AsmState& a, const RegRmRow& row, WordSize size) {
    const bool byte = size == WS_B;
    OperandDesc cmp, update, dest;
    read_parse_operand(a, cmp);
    if (!is_acc(cmp)) fatal_error(a, byte ? RC_CAS_B_COMPARAND : RC_CAS_WL_COMPARAND);
    read_operand_by(a, byte, update);
    read_operand_by(a, byte, dest);
    if (update.kind != OPK_REG || !is_rm_kind(dest.kind)) fatal_error(a, byte ? row.operands : row.operands_wl);
    take_lock(a, dest);
    emit_rm_prefixes(a, dest, row.size_prefix, size);
    emit_sized_opcode(a, row.opcode, size);
    emit_modrm_reg(a, update.reg, dest);
}

}  // namespace

void isa_reg_rm(AsmState& a, const StatementWord& w) {
    const RegRmRow& row = REG_RM_ROWS[w.row];
    switch (row.kind) {
    case RRK_PLAIN: encode_reg_rm(a, row, w.size); break;
    case RRK_EXG: encode_exg(a, row, w.size); break;
    case RRK_CAS: encode_cas(a, row, w.size); break;
    }
}
