// The walker of the bit rows.
#include "asm/isa/bit.h"

#include "asm/core/output.h"

namespace {

void flag_bit(AsmState& a, const BitRow& row, uint8_t row_index, int32_t bit) {
    const FlagBitRow* f = find_row<FlagBitRow>(
        FLAG_BIT_ROWS, [&](const FlagBitRow& r) { return r.bit_row == row_index && r.bit == bit; });
    if (f == nullptr) fatal_error(a, row.flag);
    emit_opcode(a, f->opcode);
}

void bit_modify(AsmState& a, const BitRow& row, uint8_t row_index, WordSize size) {
    OperandDesc bit;
    OperandDesc x;
    read_parse_operand(a, bit);
    read_parse_operand(a, x);
    if (bit.kind == OPK_IMM && is_rm_kind(x.kind)) {
        if (imm_class(bit) != SIZE_BYTE) fatal_error(a, row.imm);
        if (row.lock) take_lock(a, x);
        emit_rm_prefixes(a, x, SP_SUFFIX, size);
        emit_opcode(a, BIT_IMM_OPCODE);
        emit_modrm(a, row.digit, x);
        emit_byte(a, bit.value & 0xFF);
    } else if (bit.kind == OPK_IMM && x.kind == OPK_SR && row.flag != NO_CHECK) {
        flag_bit(a, row, row_index, bit.value);
    } else if (bit.kind == OPK_REG && is_rm_kind(x.kind)) {
        if (row.lock) take_lock(a, x);
        emit_rm_prefixes(a, x, SP_SUFFIX, size);
        emit_opcode(a, row.reg_opcode);
        emit_modrm_reg(a, bit.reg, x);
    } else {
        fatal_error(a, row.operands);
    }
}

}  // namespace

void isa_bit(AsmState& a, const StatementWord& w) { bit_modify(a, BIT_ROWS[w.row], w.row, w.size); }
