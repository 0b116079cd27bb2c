// The instructions of a register with a register or memory operand: the register in the ModRM
// reg field, the other operand as r/m (movs, movu, xadd, lea, ldsl, lar, chk, bscf, bscr, arpl),
// and the exchanges exg and cas, which add forms of their own.
#pragma once

#include "asm/isa/kit.h"

struct RegRmRow {
    RegRmOp op;
    WordSize size;   // WS_NONE: every suffix of the word not matched by an earlier row
    bool reg_first;  // the register is operand 1 (else operand 2)
    bool byte_reg;   // the register operand follows the byte-register rule
    bool byte_rm;    // the r/m operand follows the byte-register rule
    SizePrefix size_prefix;
    bool lock;     // lock accepted when the r/m operand is memory
    bool segment;  // false: a segment suffix is accepted and has no effect (lea)
    Opcode opcode;
    ReportCode operands;  // operands that fit no form
};

// clang-format off
inline constexpr RegRmRow REG_RM_ROWS[] = {
    // op    size     reg 1st byte_reg byte_rm prefix   lock   segment opcode
    {RR_MOVS, WS_BW,   false, false, true,  SP_WORD,   false, true,  op2(0xBE), RC_MOVS_B_OPERANDS},
    {RR_MOVS, WS_BL,   false, false, true,  SP_LONG,   false, true,  op2(0xBE), RC_MOVS_B_OPERANDS},
    {RR_MOVS, WS_WL,   false, false, false, SP_LONG,   false, true,  op2(0xBF), RC_MOVS_WL_OPERANDS},
    {RR_MOVU, WS_BW,   false, false, true,  SP_WORD,   false, true,  op2(0xB6), RC_MOVU_B_OPERANDS},
    {RR_MOVU, WS_BL,   false, false, true,  SP_LONG,   false, true,  op2(0xB6), RC_MOVU_B_OPERANDS},
    {RR_MOVU, WS_WL,   false, false, false, SP_LONG,   false, true,  op2(0xB7), RC_MOVU_WL_OPERANDS},
    {RR_XADD, WS_B,    true,  true,  true,  SP_NONE,   true,  true,  op2(0xC0), RC_XADD_B_OPERANDS},
    {RR_XADD, WS_NONE, true,  false, false, SP_SUFFIX, true,  true,  op2(0xC1), RC_XADD_WL_OPERANDS},
    {RR_LEA,  WS_NONE, false, false, false, SP_SUFFIX, false, false, op1(0x8D), RC_LEA_OPERANDS},
    {RR_LDSL, WS_NONE, false, false, false, SP_SUFFIX, false, true,  op2(0x03), RC_LDSL_OPERANDS},
    {RR_LAR,  WS_NONE, true,  false, false, SP_SUFFIX, false, true,  op2(0x02), RC_LAR_OPERANDS},
    {RR_CHK,  WS_NONE, true,  false, false, SP_SUFFIX, false, true,  op1(0x62), RC_CHK_OPERANDS},
    {RR_BSCF, WS_NONE, false, false, false, SP_SUFFIX, false, true,  op2(0xBC), RC_BSCF_OPERANDS},
    {RR_BSCR, WS_NONE, false, false, false, SP_SUFFIX, false, true,  op2(0xBD), RC_BSCR_OPERANDS},
    // arpl works on a selector word whatever the segment mode: no operand-size prefix.
    {RR_ARPL, WS_NONE, true,  false, false, SP_NONE,   false, true,  op1(0x63), RC_ARPL_OPERANDS},
};
// clang-format on

constexpr uint8_t XCHG_OPCODE = 0x86;      // register with r/m (byte; word/long +1)
constexpr uint8_t XCHG_ACC_OPCODE = 0x90;  // + reg_code: the other register with the accumulator
constexpr Opcode CMPXCHG_OPCODE = op2(0xB0);

void isa_reg_rm(AsmState& a, const StatementWord& w);
