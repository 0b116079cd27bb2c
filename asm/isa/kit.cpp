// The steps every instruction family shares.
#include "asm/isa/kit.h"

#include "asm/core/output.h"

void read_operand_by(AsmState& a, bool byte_rule, OperandDesc& op) {
    if (byte_rule)
        read_parse_byte_operand(a, op);
    else
        read_parse_operand(a, op);
}

void emit_size_prefix(AsmState& a, SizePrefix prefix, WordSize size) {
    switch (prefix) {
    case SP_NONE: return;
    case SP_SUFFIX:
        if (size == WS_W || size == WS_L) emit_operand_size_prefix(a, size == WS_L);
        return;
    case SP_WORD: emit_operand_size_prefix(a, false); return;
    case SP_LONG: emit_operand_size_prefix(a, true); return;
    }
}

void emit_rm_prefixes_no_segment(AsmState& a, const OperandDesc& rm, SizePrefix prefix, WordSize size) {
    emit_address_size_prefix(a, rm);
    emit_size_prefix(a, prefix, size);
}

void emit_rm_prefixes(AsmState& a, const OperandDesc& rm, SizePrefix prefix, WordSize size) {
    emit_rm_prefixes_no_segment(a, rm, prefix, size);
    emit_segment_prefix(a, rm);
}

void take_lock(AsmState& a, const OperandDesc& dest) {
    if (a.pending_prefix == PREFIX_LOCK && is_mem_kind(dest.kind)) {
        emit_byte(a, PFX_LOCK);
        a.pending_prefix = PREFIX_NONE;
    }
}

bool take_repeat(AsmState& a, int32_t prefix, uint8_t byte) {
    if (a.pending_prefix != prefix) return false;
    emit_byte(a, byte);
    a.pending_prefix = PREFIX_NONE;
    return true;
}

void emit_opcode(AsmState& a, const Opcode& opcode) {
    for (uint8_t i = 0; i < opcode.len; ++i) emit_byte(a, opcode.bytes[i]);
}

void emit_sized_opcode(AsmState& a, const Opcode& opcode, WordSize size) {
    // The processor's w bit: each word/long opcode is the byte opcode plus one.
    emit_opcode(a, size == WS_B ? opcode : next_opcode(opcode));
}

void check_immediate(AsmState& a, WordSize size, const OperandDesc& imm, ReportCode byte_check, ReportCode word_check) {
    if (size == WS_B && imm_class(imm) != SIZE_BYTE) fatal_error(a, byte_check);
    if (size == WS_W && imm_class(imm) == SIZE_LONG) fatal_error(a, word_check);
}

void emit_immediate(AsmState& a, WordSize size, int32_t value) {
    if (size == WS_B)
        emit_byte(a, value & 0xFF);
    else if (size == WS_W)
        emit_word(a, value);
    else
        emit_dword(a, value);
}
