// The walker of the arithmetic and logic rows.
#include "asm/isa/alu.h"

#include "asm/core/output.h"

namespace {

// The repeat prefixes the string forms of cmp take; rep_r2 is not among them.
constexpr struct {
    int32_t prefix;
    uint8_t byte;
} CMP_REPEATS[] = {
    {PREFIX_REPEQ, PFX_REP},
    {PREFIX_REPNE, PFX_REPNE},
};

// cmp's string forms: operand 1 is the destination string (ES:EDI), operand 2 the source
// string (compare) or the accumulator (scan). The flags still come from operand 2 minus
// operand 1. Returns false when the operands are neither form.
bool encode_cmp_string(AsmState& a, WordSize size, const OperandDesc& dst_str, const OperandDesc& second) {
    if (dst_str.kind != OPK_STRDST16 && dst_str.kind != OPK_STRDST32) return false;
    const bool compare = (dst_str.kind == OPK_STRDST16 && second.kind == OPK_STRSRC16) ||
                         (dst_str.kind == OPK_STRDST32 && second.kind == OPK_STRSRC32);
    if (!compare && !is_acc(second)) return false;
    CodeUnits u(a);
    for (const auto& rep : CMP_REPEATS)
        if (take_repeat(u, rep.prefix, rep.byte)) break;
    put_address_size_prefix(u, dst_str);
    put_size_prefix(u, SP_SUFFIX, size);
    // Only the source string's segment can be overridden.
    if (compare) put_segment_prefix(u, second);
    put_sized_opcode(u, op1(compare ? CMPS_OPCODE : SCAS_OPCODE), size);
    emit_units(u);
    return true;
}

void encode_alu(AsmState& a, const AluRow& row, WordSize size) {
    OperandDesc src;
    OperandDesc dst;
    read_operand_by(a, size == WS_B, src);
    read_operand_by(a, size == WS_B, dst);
    const AluChecks& c = row.checks;
    CodeUnits u(a);
    if (src.kind == OPK_IMM && is_acc(dst)) {
        check_immediate(a, size, src, c.acc_imm_b, c.acc_imm_w);
        put_size_prefix(u, SP_SUFFIX, size);
        put_sized_opcode(u, op1(row.acc_imm), size);
        put_immediate(u, size, src.value);
    } else if (src.kind == OPK_IMM && is_rm_kind(dst.kind)) {
        check_immediate(a, size, src, c.imm_b, c.imm_w);
        if (row.lock) take_lock(u, dst);
        put_rm_prefixes(u, dst, SP_SUFFIX, size);
        put_sized_opcode(u, op1(row.rm_imm), size);
        put_modrm(u, row.digit, dst);
        put_immediate(u, size, src.value);
    } else if (src.kind == OPK_REG && is_rm_kind(dst.kind)) {
        if (row.lock) take_lock(u, dst);
        put_rm_prefixes(u, dst, SP_SUFFIX, size);
        put_sized_opcode(u, op1(row.reg_rm), size);
        put_modrm_reg(u, src.reg, dst);
    } else if (dst.kind == OPK_REG && is_rm_kind(src.kind)) {
        put_rm_prefixes(u, src, SP_SUFFIX, size);
        put_sized_opcode(u, op1(row.rm_reg), size);
        put_modrm_reg(u, dst.reg, src);
    } else if (!row.strings || !encode_cmp_string(a, size, src, dst)) {
        fatal_error(a, size == WS_B ? c.operands_b : c.operands_wl);
    }
    emit_units(u);
}

// The quick form always takes opcode 0x83, the accumulator included: its byte immediate is
// sign-extended by the processor.
void encode_quick(AsmState& a, const AluRow& row, WordSize size) {
    OperandDesc src;
    OperandDesc dst;
    read_parse_operand(a, src);
    read_parse_operand(a, dst);
    if (src.kind != OPK_IMM || !is_rm_kind(dst.kind)) fatal_error(a, row.checks.quick_operands);
    if (imm_class(src) != SIZE_BYTE) fatal_error(a, row.checks.quick_imm);
    CodeUnits u(a);
    if (row.lock) take_lock(u, dst);
    put_rm_prefixes(u, dst, SP_SUFFIX, size);
    put_byte(u, QUICK_OPCODE);
    put_modrm(u, row.digit, dst);
    put_byte(u, src.value & 0xFF);
    emit_units(u);
}

}  // namespace

void isa_alu(AsmState& a, const StatementWord& w) {
    const AluRow& row = ALU_ROWS[w.row];
    if (w.variant == WV_QUICK)
        encode_quick(a, row, w.size);
    else
        encode_alu(a, row, w.size);
}
