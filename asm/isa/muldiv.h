// Multiply and divide: the group-3 forms with their implicit operands written out
// (X,r0,r1|r0 and X,r1|r0; m0|r0 for bytes), the signed multiplies of muls.w/.l with a
// register or an immediate, and mulsq with a sign-extended byte immediate.
#pragma once

#include "asm/isa/kit.h"

struct MulDivRow {
    MulDivOp op;
    bool divide;    // two operands (X, pair) instead of three (X, r0, pair)
    uint8_t digit;  // ModRM digit of the group-3 opcode
    ReportCode operands_b;
    ReportCode operands_wl;
};

// clang-format off
inline constexpr MulDivRow MULDIV_ROWS[] = {
    {MD_MULS, false, 5, RC_MULS_B_OPERANDS, RC_MULS_WL_OPERANDS},
    {MD_MULU, false, 4, RC_MULU_B_OPERANDS, RC_MULU_WL_OPERANDS},
    {MD_DIVS, true,  7, RC_DIVS_B_OPERANDS, RC_DIVS_WL_OPERANDS},
    {MD_DIVU, true,  6, RC_DIVU_B_OPERANDS, RC_DIVU_WL_OPERANDS},
};
// clang-format on

constexpr Opcode GROUP3_OPCODE = op1(0xF6);      // byte; word and long 0xF7
constexpr Opcode IMUL_REG_OPCODE = op2(0xAF);    // IMUL r, r/m
constexpr Opcode IMUL_IMM_OPCODE = op1(0x69);    // IMUL r, r/m, imm16/32
constexpr Opcode IMUL_QUICK_OPCODE = op1(0x6B);  // IMUL r, r/m, imm8

void isa_muldiv(AsmState& a, const StatementWord& w);
