// The prefix, ModRM, SIB and displacement units of an operand, gathered into the units of a
// statement (see CodeUnits); a check among them emits the units gathered before it stops.
#pragma once

#include "asm/core/output.h"
#include "asm/operand/operand.h"

void put_address_size_prefix(CodeUnits& u, const OperandDesc& op);
// For a word or long operation: 0x66 when the operation size differs from the segment mode.
inline void put_operand_size_prefix(CodeUnits& u, bool is_long) {
    if (is_long != u.a.seg32) put_byte(u, PFX_OPERAND_SIZE);
}
void put_segment_prefix(CodeUnits& u, const OperandDesc& op);
// ModRM, SIB and displacement of an r/m operand (kinds 3..30) with the given reg field.
void put_modrm(CodeUnits& u, int32_t reg_field, const OperandDesc& op);
inline void put_modrm_reg(CodeUnits& u, int32_t logical_reg, const OperandDesc& op) {
    put_modrm(u, reg_code(logical_reg), op);
}
