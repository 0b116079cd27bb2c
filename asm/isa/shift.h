// The shifts and rotates: the group-2 single shifts (count #1, an immediate or r2) and the
// double shifts SHLD/SHRD written dest<src and src>dest.
#pragma once

#include "asm/isa/kit.h"

struct ShiftRow {
    ShiftOp op;
    uint8_t digit;  // ModRM reg field of the group-2 opcode
    ReportCode count_b;
    ReportCode operands_b;
    ReportCode count_wl;
    ReportCode operands_wl;
};

// asl and lsl are the same instruction and share their checks.
// clang-format off
inline constexpr ShiftRow SHIFT_ROWS[] = {
    {SHIFT_ASL,  4, RC_SHL_B_COUNT,  RC_SHL_B_OPERANDS,  RC_SHL_WL_COUNT,  RC_SHL_WL_OPERANDS},
    {SHIFT_ASR,  7, RC_ASR_B_COUNT,  RC_ASR_B_OPERANDS,  RC_ASR_WL_COUNT,  RC_ASR_WL_OPERANDS},
    {SHIFT_LSL,  4, RC_SHL_B_COUNT,  RC_SHL_B_OPERANDS,  RC_SHL_WL_COUNT,  RC_SHL_WL_OPERANDS},
    {SHIFT_LSR,  5, RC_LSR_B_COUNT,  RC_LSR_B_OPERANDS,  RC_LSR_WL_COUNT,  RC_LSR_WL_OPERANDS},
    {SHIFT_ROL,  0, RC_ROL_B_COUNT,  RC_ROL_B_OPERANDS,  RC_ROL_WL_COUNT,  RC_ROL_WL_OPERANDS},
    {SHIFT_ROR,  1, RC_ROR_B_COUNT,  RC_ROR_B_OPERANDS,  RC_ROR_WL_COUNT,  RC_ROR_WL_OPERANDS},
    {SHIFT_ROCL, 2, RC_ROCL_B_COUNT, RC_ROCL_B_OPERANDS, RC_ROCL_WL_COUNT, RC_ROCL_WL_OPERANDS},
    {SHIFT_ROCR, 3, RC_ROCR_B_COUNT, RC_ROCR_B_OPERANDS, RC_ROCR_WL_COUNT, RC_ROCR_WL_OPERANDS},
};
// clang-format on

// The byte opcodes of the three counts; the word and long forms are one higher.
constexpr uint8_t SHIFT_ONE_OPCODE = 0xD0;
constexpr uint8_t SHIFT_IMM_OPCODE = 0xC0;
constexpr uint8_t SHIFT_CL_OPCODE = 0xD2;

struct DoubleShiftRow {
    ShiftOp op;
    bool src_last;  // dsl: dest<src; dsr: src>dest
    char separator;
    Opcode opcode_imm;  // with an immediate count
    Opcode opcode_cl;   // with the count in r2
    ReportCode separator_check;
    ReportCode count;
    ReportCode operands;
};

// clang-format off
inline constexpr DoubleShiftRow DOUBLE_SHIFT_ROWS[] = {
    {SHIFT_DSL, true,  '<', op2(0xA4), op2(0xA5), RC_DSL_SEPARATOR, RC_DSL_COUNT, RC_DSL_OPERANDS},
    {SHIFT_DSR, false, '>', op2(0xAC), op2(0xAD), RC_DSR_SEPARATOR, RC_DSR_COUNT, RC_DSR_OPERANDS},
};
// clang-format on

void isa_shift(AsmState& a, const StatementWord& w);
