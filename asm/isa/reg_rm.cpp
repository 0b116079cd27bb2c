// The walker of the register-with-r/m rows, and the exchanges.
#include "asm/isa/reg_rm.h"

#include "asm/core/output.h"

namespace {

void put_reg_rm(CodeUnits& u, const RegRmRow& row, WordSize size, int32_t reg, const OperandDesc& rm) {
    if (row.segment_ignored)
        put_rm_prefixes_no_segment(u, rm, row.size_prefix, size);
    else
        put_rm_prefixes(u, rm, row.size_prefix, size);
    put_opcode(u, row.opcode);
    put_modrm_reg(u, reg, rm);
}

void encode_reg_rm(AsmState& a, const RegRmRow& row, WordSize size) {
    OperandDesc op1, op2;
    // The byte-register rule of each read follows operand position: with reg_first false (movs,
    // movu), operand 1 is the r/m read under byte_rm and operand 2 is the register read under
    // byte_reg.
    read_operand_by(a, row.reg_first ? row.byte_reg : row.byte_rm, op1);
    read_operand_by(a, row.reg_first ? row.byte_rm : row.byte_reg, op2);
    const OperandDesc& reg = row.reg_first ? op1 : op2;
    const OperandDesc& rm = row.reg_first ? op2 : op1;
    // Either operand having the wrong kind stops assembly with the row's single report, before any
    // code unit is built.
    if (reg.kind != OPK_REG || !is_rm_kind(rm.kind)) fatal_error(a, row.operands);
    CodeUnits u(a);
    // take_lock is given the r/m operand, since the row accepts lock only when that operand is
    // memory.
    if (row.lock) take_lock(u, rm);
    put_reg_rm(u, row, size, reg.reg, rm);
    emit_units(u);
}

void put_exchange(CodeUnits& u, const RegRmRow& row, WordSize size, int32_t reg, const OperandDesc& rm) {
    put_rm_prefixes(u, rm, row.size_prefix, size);
    // Unlike put_reg_rm, the opcode is sized here, so the one row opcode 0x86 serves the byte,
    // word and long exchanges.
    put_sized_opcode(u, row.opcode, size);
    put_modrm_reg(u, reg, rm);
}

void encode_exg(AsmState& a, const RegRmRow& row, WordSize size) {
    // Both operands are read under the byte rule only for exg.b, so word and long exchanges never
    // see byte registers.
    const bool byte = size == WS_B;
    OperandDesc op1, op2;
    read_operand_by(a, byte, op1);
    read_operand_by(a, byte, op2);
    CodeUnits u(a);
    if (!byte) {
        // The one-byte 90+r form exchanges with the accumulator.
        const OperandDesc* other = nullptr;
        // The accumulator may be on either side; byte exchanges skip this because they have no
        // one-byte form.
        if (is_acc(op1) && op2.kind == OPK_REG)
            other = &op2;
        else if (is_acc(op2) && op1.kind == OPK_REG)
            other = &op1;
        if (other != nullptr) {
            put_size_prefix(u, SP_SUFFIX, size);
            // This is one byte with no ModRM; for example, a reg_code of 3 gives 0x93.
            put_byte(u, XCHG_ACC_OPCODE + reg_code(other->reg));
            emit_units(u);
            return;
        }
    }
    // With a register on both sides this branch wins, so operand 1 goes in the reg field and
    // operand 2 in r/m.
    if (op1.kind == OPK_REG && is_rm_kind(op2.kind)) {
        take_lock(u, op2);
        put_exchange(u, row, size, op1.reg, op2);
    } else if (op2.kind == OPK_REG && is_rm_kind(op1.kind)) {
        // Memory written first: the destination is a register, so lock stays pending.
        put_exchange(u, row, size, op2.reg, op1);
    } else {
        // exg has separate byte and word/long reports, so the size picks which one is raised.
        fatal_error(a, byte ? row.operands : row.operands_wl);
    }
    emit_units(u);
}

// The comparand must be written as r0 although CMPXCHG names the accumulator implicitly; it is
// checked before the other operands are read.
void encode_cas(AsmState& a, const RegRmRow& row, WordSize size) {
    const bool byte = size == WS_B;
    OperandDesc cmp, update, dest;
    read_parse_operand(a, cmp);
    // The comparand produces no code; a wrong one stops with the comparand report for its size.
    if (!is_acc(cmp)) fatal_error(a, byte ? RC_CAS_B_COMPARAND : RC_CAS_WL_COMPARAND);
    read_operand_by(a, byte, update);
    read_operand_by(a, byte, dest);
    if (update.kind != OPK_REG || !is_rm_kind(dest.kind)) fatal_error(a, byte ? row.operands : row.operands_wl);
    CodeUnits u(a);
    // Unlike encode_reg_rm, the lock is taken without testing row.lock.
    take_lock(u, dest);
    put_rm_prefixes(u, dest, row.size_prefix, size);
    put_sized_opcode(u, row.opcode, size);
    put_modrm_reg(u, update.reg, dest);
    emit_units(u);
}

}  // namespace

void isa_reg_rm(AsmState& a, const StatementWord& w) {
    const RegRmRow& row = REG_RM_ROWS[w.row];
    // The row's kind, not the word, picks the encoder; the switch has no default, so a kind
    // outside the three cases emits nothing.
    switch (row.kind) {
    case RRK_PLAIN: encode_reg_rm(a, row, w.size); break;
    case RRK_EXG: encode_exg(a, row, w.size); break;
    case RRK_CAS: encode_cas(a, row, w.size); break;
    }
}
