// The steps every instruction family shares.
#include "asm/isa/kit.h"

#include "asm/core/output.h"

void read_operand_by(AsmState& a, bool byte_rule, OperandDesc& op) {
    if (byte_rule)
        read_parse_byte_operand(a, op);
    else
        read_parse_operand(a, op);
}

void take_lock(CodeUnits& u, const OperandDesc& dest) {
    // The lock is consumed only when the destination is memory; with a register destination
    // PREFIX_LOCK stays pending.
    if (u.a.pending_prefix == PREFIX_LOCK && is_mem_kind(dest.kind)) {
        put_byte(u, PFX_LOCK);
        u.a.pending_prefix = PREFIX_NONE;
    }
}

bool take_repeat(CodeUnits& u, int32_t prefix, uint8_t byte) {
    // When another prefix or none is pending, nothing is put and the pending prefix is left as it
    // was.
    if (u.a.pending_prefix != prefix) return false;
    put_byte(u, byte);
    // Clearing marks the prefix as used by this statement.
    u.a.pending_prefix = PREFIX_NONE;
    return true;
}

void check_immediate(AsmState& a, WordSize size, const OperandDesc& imm, ReportCode byte_check, ReportCode word_check) {
    if (size == WS_B && imm_class(imm) != SIZE_BYTE) fatal_error(a, byte_check);
    // A .w immediate of byte or word class passes, and only SIZE_LONG is refused; a .l size
    // reaches neither test.
    if (size == WS_W && imm_class(imm) == SIZE_LONG) fatal_error(a, word_check);
}
