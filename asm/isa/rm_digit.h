// The instructions on one register or memory operand with an opcode digit in the ModRM reg
// field: inc, dec, neg, not, s<cc>, verr, verw, invl_tlb (and prefetch, whose digit is its
// first operand).
#pragma once

#include "asm/isa/kit.h"

enum RmDigitKind : uint8_t {
    RMK_DIGIT,     // the row's digit, the operand as r/m
    RMK_PREFETCH,  // #hint,X: the hint 0..3 is the digit
};

struct RmDigitRow {
    WordSpec words;
    RmDigitKind kind;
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
    // words                   kind          opcode     w_bit  +cc    /d prefix     mem    lock   short
    {{"inc", SZ_BWL},          RMK_DIGIT,    op1(0xFE), true,  false, 0, SP_SUFFIX, false, true,  0x40, RC_INC_B_OPERAND, RC_INC_WL_OPERAND},
    {{"dec", SZ_BWL},          RMK_DIGIT,    op1(0xFE), true,  false, 1, SP_SUFFIX, false, true,  0x48, RC_DEC_B_OPERAND, RC_DEC_WL_OPERAND},
    {{"neg", SZ_BWL},          RMK_DIGIT,    op1(0xF6), true,  false, 3, SP_SUFFIX, false, true,  0,    RC_NEG_B_OPERAND, RC_NEG_WL_OPERAND},
    {{"not", SZ_BWL},          RMK_DIGIT,    op1(0xF6), true,  false, 2, SP_SUFFIX, false, true,  0,    RC_NOT_B_OPERAND, RC_NOT_WL_OPERAND},
    {{"s", SZ_B, true},        RMK_DIGIT,    op2(0x90), false, true,  0, SP_NONE,   false, false, 0,    RC_SCC_OPERAND, RC_SCC_OPERAND},
    {{"verr", SZ_W},           RMK_DIGIT,    op2(0x00), false, false, 4, SP_NONE,   false, false, 0,    RC_VERR_OPERAND, RC_VERR_OPERAND},
    {{"verw", SZ_W},           RMK_DIGIT,    op2(0x00), false, false, 5, SP_NONE,   false, false, 0,    RC_VERW_OPERAND, RC_VERW_OPERAND},
    {{"invl_tlb", SZ_NONE},    RMK_DIGIT,    op2(0x01), false, false, 7, SP_NONE,   true,  false, 0,    RC_INVL_TLB_OPERAND, RC_INVL_TLB_OPERAND},
    {{"prefetch", SZ_B},       RMK_PREFETCH, op2(0x18), false, false, 0, SP_NONE,   false, false, 0,    RC_PREFETCH_OPERANDS, RC_PREFETCH_OPERANDS},
};
// clang-format on

// The largest hint of prefetch (PREFETCHNTA 0, PREFETCHT0..T2 1..3).
constexpr int32_t PREFETCH_HINT_MAX = 3;

void isa_rm_digit(AsmState& a, const StatementWord& w);
