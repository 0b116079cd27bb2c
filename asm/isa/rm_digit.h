// The instructions on one register or memory operand with an opcode digit in the ModRM reg
// field: inc, dec, neg, not, s<cc>, verr, verw, invl_tlb (and prefetch, whose digit is its
// first operand).
#pragma once

#include "asm/isa/kit.h"

struct RmDigitRow {
    RmDigitOp op;
    Opcode opcode;
    bool w_bit;          // the word and long forms take the opcode plus one
    bool add_condition;  // s<cc>: the condition number is added to the last opcode byte
    uint8_t digit;
    SizePrefix size_prefix;
    bool memory_only;   // a register operand is refused
    bool lock;          // lock accepted when the operand is memory
    uint8_t reg_short;  // word/long register form: this opcode + reg_code, no ModRM (0: none)
    ReportCode operand_b;
    ReportCode operand_wl;
};

// clang-format off
inline constexpr RmDigitRow RM_DIGIT_ROWS[] = {
    // op        opcode      w_bit  +cc    /d prefix     mem    lock   short
    {RMD_INC,      op1(0xFE), true,  false, 0, SP_SUFFIX, false, true,  0x40, RC_INC_B_OPERAND, RC_INC_WL_OPERAND},
    {RMD_DEC,      op1(0xFE), true,  false, 1, SP_SUFFIX, false, true,  0x48, RC_DEC_B_OPERAND, RC_DEC_WL_OPERAND},
    {RMD_NEG,      op1(0xF6), true,  false, 3, SP_SUFFIX, false, true,  0,    RC_NEG_B_OPERAND, RC_NEG_WL_OPERAND},
    {RMD_NOT,      op1(0xF6), true,  false, 2, SP_SUFFIX, false, true,  0,    RC_NOT_B_OPERAND, RC_NOT_WL_OPERAND},
    {RMD_SCC,      op2(0x90), false, true,  0, SP_NONE,   false, false, 0,    RC_SCC_OPERAND, RC_SCC_OPERAND},
    {RMD_VERR,     op2(0x00), false, false, 4, SP_NONE,   false, false, 0,    RC_VERR_OPERAND, RC_VERR_OPERAND},
    {RMD_VERW,     op2(0x00), false, false, 5, SP_NONE,   false, false, 0,    RC_VERW_OPERAND, RC_VERW_OPERAND},
    {RMD_INVL_TLB, op2(0x01), false, false, 7, SP_NONE,   true,  false, 0,    RC_INVL_TLB_OPERAND, RC_INVL_TLB_OPERAND},
};
// clang-format on

// prefetch.b #h,X: PREFETCHh, the hint 0..3 as the digit of 0F 18.
constexpr Opcode PREFETCH_OPCODE = op2(0x18);
constexpr int32_t PREFETCH_HINT_MAX = 3;

void isa_rm_digit(AsmState& a, const StatementWord& w);
