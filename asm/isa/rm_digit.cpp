// The walker of the one-operand rows.
#include "asm/isa/rm_digit.h"

#include "asm/core/output.h"

namespace {

void encode_rm_digit(AsmState& a, const RmDigitRow& row, const StatementWord& w) {
    OperandDesc x;
    // Byte instructions see m0..m3 as byte registers.
    read_operand_by(a, w.size == WS_B, x);
    // Only invl_tlb sets memory_only and refuses registers. Every other row takes register or
    // memory, and the report depends on byte versus word/long size.
    if (!(row.memory_only ? is_mem_kind(x.kind) : is_rm_kind(x.kind)))
        fatal_error(a, w.size == WS_B ? row.operand_b : row.operand_wl);
    CodeUnits u(a);
    if (row.lock) take_lock(u, x);
    // Byte registers have no one-byte form: inc.b m0 is FE C4.
    if (w.size != WS_B && x.kind == OPK_REG && row.reg_short != 0) {
        put_size_prefix(u, row.size_prefix, w.size);
        put_byte(u, row.reg_short + reg_code(x.reg));
        emit_units(u);
        return;
    }
    put_rm_prefixes(u, x, row.size_prefix, w.size);
    Opcode opcode = row.opcode;
    // s<cc> adds the condition number to the last opcode byte: op2(0x90) with cond 4 ends in 0x94.
    if (row.add_condition) opcode.bytes[opcode.len - 1] = static_cast<uint8_t>(opcode.bytes[opcode.len - 1] + w.cond);
    if (row.w_bit)
        put_sized_opcode(u, opcode, w.size);
    else
        put_opcode(u, opcode);
    put_modrm(u, row.digit, x);
    emit_units(u);
}

void encode_prefetch(AsmState& a, const RmDigitRow& row) {
    OperandDesc hint;
    OperandDesc x;
    read_parse_operand(a, hint);
    read_parse_operand(a, x);
    // Only hints 0..3 pass, and every refusal uses operand_b.
    if (hint.kind != OPK_IMM || hint.value < 0 || hint.value > PREFETCH_HINT_MAX || !is_rm_kind(x.kind))
        fatal_error(a, row.operand_b);
    CodeUnits u(a);
    // prefetch has no operand size, so no size prefix rule or size is passed.
    put_rm_prefixes(u, x, SP_NONE, WS_NONE);
    put_opcode(u, row.opcode);
    // The hint value fills the ModRM reg field in place of a fixed digit.
    put_modrm(u, hint.value, x);
    emit_units(u);
}

}  // namespace

void isa_rm_digit(AsmState& a, const StatementWord& w) {
    const RmDigitRow& row = RM_DIGIT_ROWS[w.row];
    if (row.kind == RMK_PREFETCH)
        encode_prefetch(a, row);
    else
        encode_rm_digit(a, row, w);
}
