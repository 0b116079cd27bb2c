// The steps every instruction family shares.
#include "asm/isa/kit.h"

#include "asm/core/output.h"

void read_operand_by(AsmState& a, bool byte_rule, OperandDesc& op) {
    if (byte_rule)
        read_parse_byte_operand(a, op);
    else
        read_parse_operand(a, op);
}

void put_size_prefix(CodeUnits& u, SizePrefix prefix, WordSize size) {
    switch (prefix) {
    case SP_NONE: return;
    case SP_SUFFIX:
        if (size == WS_W || size == WS_L) put_operand_size_prefix(u, size == WS_L);
        return;
    case SP_WORD: put_operand_size_prefix(u, false); return;
    case SP_LONG: put_operand_size_prefix(u, true); return;
    }
}

void put_rm_prefixes_no_segment(CodeUnits& u, const OperandDesc& rm, SizePrefix prefix, WordSize size) {
    put_address_size_prefix(u, rm);
    put_size_prefix(u, prefix, size);
}

void put_rm_prefixes(CodeUnits& u, const OperandDesc& rm, SizePrefix prefix, WordSize size) {
    put_rm_prefixes_no_segment(u, rm, prefix, size);
    put_segment_prefix(u, rm);
}

void take_lock(CodeUnits& u, const OperandDesc& dest) {
    if (u.a.pending_prefix == PREFIX_LOCK && is_mem_kind(dest.kind)) {
        put_byte(u, PFX_LOCK);
        u.a.pending_prefix = PREFIX_NONE;
    }
}

bool take_repeat(CodeUnits& u, int32_t prefix, uint8_t byte) {
    if (u.a.pending_prefix != prefix) return false;
    put_byte(u, byte);
    u.a.pending_prefix = PREFIX_NONE;
    return true;
}

void check_immediate(AsmState& a, WordSize size, const OperandDesc& imm, ReportCode byte_check, ReportCode word_check) {
    if (size == WS_B && imm_class(imm) != SIZE_BYTE) fatal_error(a, byte_check);
    if (size == WS_W && imm_class(imm) == SIZE_LONG) fatal_error(a, word_check);
}
