// The walker of the bit rows.
#include "asm/isa/bit.h"

#include "asm/core/output.h"

namespace {

// Looks up the flag instruction by the BIT_ROWS index and the bit number: bclr with bit 9 on sr
// matches {2, 9} and emits 0xFA. A bit number with no row, such as bset with bit 3, reports the
// row's flag code.
void flag_bit(AsmState& a, const BitRow& row, uint8_t row_index, int32_t bit) {
    const FlagBitRow* f = find_row<FlagBitRow>(
        FLAG_BIT_ROWS, [&](const FlagBitRow& r) { return r.bit_row == row_index && r.bit == bit; });
    if (f == nullptr) fatal_error(a, row.flag);
    CodeUnits u(a);
    put_opcode(u, f->opcode);
    emit_units(u);
}

void bit_modify(AsmState& a, const BitRow& row, uint8_t row_index, WordSize size) {
    OperandDesc bit;
    OperandDesc x;
    read_parse_operand(a, bit);
    read_parse_operand(a, x);
    CodeUnits u(a);
    // Immediate bit number: 0F BA /digit ib. The bit number must class as a byte value, and only
    // its low byte is written.
    if (bit.kind == OPK_IMM && is_rm_kind(x.kind)) {
        if (imm_class(bit) != SIZE_BYTE) fatal_error(a, row.imm);
        if (row.lock) take_lock(u, x);
        put_rm_prefixes(u, x, SP_SUFFIX, size);
        put_opcode(u, BIT_IMM_OPCODE);
        put_modrm(u, row.digit, x);
        put_byte(u, bit.value & 0xFF);
    } else if (bit.kind == OPK_IMM && x.kind == OPK_SR && row.flag != NO_CHECK) {
        flag_bit(a, row, row_index, bit.value);
    } else if (bit.kind == OPK_REG && is_rm_kind(x.kind)) {
        if (row.lock) take_lock(u, x);
        put_rm_prefixes(u, x, SP_SUFFIX, size);
        put_opcode(u, row.reg_opcode);
        put_modrm_reg(u, bit.reg, x);
    } else {
        fatal_error(a, row.operands);
    }
    emit_units(u);
}

}  // namespace

// w.row both selects the BIT_ROWS entry and is the index that flag_bit matches against
// FlagBitRow::bit_row.
void isa_bit(AsmState& a, const StatementWord& w) { bit_modify(a, BIT_ROWS[w.row], w.row, w.size); }
