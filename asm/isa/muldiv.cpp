// The walker of the multiply and divide rows.
#include "asm/isa/muldiv.h"

#include "asm/core/output.h"

namespace {

// Every multiply and divide without an IMUL form ends here. The digit picks the operation, and
// GROUP3_OPCODE gives 0xF6 for .b and 0xF7 for .w and .l, so divu.w r2,r1|r0 with digit 6 becomes
// F7 /6.
void emit_group3(AsmState& a, const OperandDesc& x, WordSize size, uint8_t digit) {
    CodeUnits u(a);
    put_rm_prefixes(u, x, SP_SUFFIX, size);
    put_sized_opcode(u, GROUP3_OPCODE, size);
    put_modrm(u, digit, x);
    emit_units(u);
}

// The two- and three-operand signed multiplies of muls.w/.l; false when the operands fit neither.
bool signed_multiply_forms(AsmState& a, const OperandDesc& o1, const OperandDesc& o2, const OperandDesc& o3,
                           WordSize size) {
    CodeUnits u(a);
    // IMUL r, r/m names its register twice, as destination and as source: muls.l r2,r1,r1 puts r1
    // in the reg field and r2 in r/m.
    if (is_rm_kind(o1.kind) && o2.kind == OPK_REG && is_reg(o3, o2.reg)) {
        put_rm_prefixes(u, o1, SP_SUFFIX, size);
        put_opcode(u, IMUL_REG_OPCODE);
        put_modrm_reg(u, o2.reg, o1);
        emit_units(u);
        return true;
    }
    // The three-operand IMUL: muls.l #1000,r2,r1 gives 69, then a ModRM with r1 as reg and r2 as
    // r/m, then the immediate sized by the suffix.
    if (o1.kind == OPK_IMM && is_rm_kind(o2.kind) && o3.kind == OPK_REG) {
        // A .l immediate is written in full, unchecked.
        check_immediate(a, size, o1, NO_CHECK, RC_MULS_W_IMM);
        put_rm_prefixes(u, o2, SP_SUFFIX, size);
        put_opcode(u, IMUL_IMM_OPCODE);
        put_modrm_reg(u, o3.reg, o2);
        put_immediate(u, size, o1.value);
        emit_units(u);
        return true;
    }
    // False leaves the report to mul_div, which uses the row's .w/.l code.
    return false;
}

void mul_div(AsmState& a, const MulDivRow& row, WordSize size) {
    const bool byte_size = size == WS_B;
    const ReportCode operands = byte_size ? row.operands_b : row.operands_wl;
    // The pair that takes the product or the dividend: m0|r0 for .b, r1|r0 for .w and .l.
    const uint32_t pair = byte_size ? OPK_PAIR_M0R0 : OPK_PAIR_R1R0;

    OperandDesc o1;
    OperandDesc o2;
    OperandDesc o3;
    read_operand_by(a, byte_size, o1);
    read_operand_by(a, byte_size, o2);
    // A divide reads no third operand.
    if (row.kind == MDK_DIVIDE) {
        if (!is_rm_kind(o1.kind) || o2.kind != pair) fatal_error(a, operands);
        emit_group3(a, o1, size, row.digit);
        return;
    }
    read_parse_operand(a, o3);
    // The implicit accumulator is written out: X, r0 and the pair that receives the product.
    if (is_rm_kind(o1.kind) && is_acc(o2) && o3.kind == pair) {
        emit_group3(a, o1, size, row.digit);
        return;
    }
    // Only muls.w and muls.l reach the IMUL forms; mulu and any .b fall through to the report.
    if (row.kind == MDK_SIGNED_MULTIPLY && !byte_size && signed_multiply_forms(a, o1, o2, o3, size)) return;
    fatal_error(a, operands);
}

// mulsq: IMUL r, r/m, imm8.
void multiply_quick(AsmState& a, const MulDivRow& row, WordSize size) {
    OperandDesc o1;
    OperandDesc o2;
    OperandDesc o3;
    read_parse_operand(a, o1);
    read_parse_operand(a, o2);
    read_parse_operand(a, o3);
    if (o1.kind != OPK_IMM || !is_rm_kind(o2.kind) || o3.kind != OPK_REG) fatal_error(a, row.operands_wl);
    // 6B sign-extends a byte, so the immediate must be of byte class: mulsq.l #10,r1,r1 gives 6B,
    // ModRM, 0A.
    if (imm_class(o1) != SIZE_BYTE) fatal_error(a, RC_MULSQ_IMM);
    CodeUnits u(a);
    put_rm_prefixes(u, o2, SP_SUFFIX, size);
    put_opcode(u, IMUL_QUICK_OPCODE);
    put_modrm_reg(u, o3.reg, o2);
    put_byte(u, o1.value & 0xFF);
    emit_units(u);
}

}  // namespace

void isa_muldiv(AsmState& a, const StatementWord& w) {
    // w.row indexes MULDIV_ROWS; mulsq is the only quick row there.
    const MulDivRow& row = MULDIV_ROWS[w.row];
    if (row.kind == MDK_QUICK)
        multiply_quick(a, row, w.size);
    else
        mul_div(a, row, w.size);
}
