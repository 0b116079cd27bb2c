// The instructions of a register with a register or memory operand: the register in the ModRM
// reg field, the other operand as r/m (movs, movu, xadd, lea, ldsl, lar, chk, bscf, bscr, arpl),
// and the exchanges exg and cas, which add forms of their own.
#pragma once

#include "asm/isa/kit.h"

enum RegRmKind : uint8_t {
    RRK_PLAIN,  // the register and the r/m operand, in the row's order
    RRK_EXG,    // exchange: also the accumulator short form, in either order
    RRK_CAS,    // compare and exchange: r0 first, then the register and the r/m operand
};

struct RegRmRow {
    WordSpec words;
    RegRmKind kind;
    bool reg_first;  // the register is operand 1 (else operand 2)
    bool byte_reg;   // the register operand follows the byte-register rule
    bool byte_rm;    // the r/m operand follows the byte-register rule
    SizePrefix size_prefix;
    bool lock;     // lock accepted when the r/m operand is memory
    bool segment;  // false: a segment suffix is accepted and has no effect (lea)
    Opcode opcode;
    ReportCode operands;  // operands that fit no form (exg, cas: of the byte size)
    ReportCode operands_wl;
};

// clang-format off
inline constexpr RegRmRow REG_RM_ROWS[] = {
    // words             kind       reg 1st byte_reg byte_rm prefix   lock   segment opcode
    {{"movs", size_bit(WS_BW)}, RRK_PLAIN, false, false, true,  SP_WORD,   false, true,  op2(0xBE), RC_MOVS_B_OPERANDS, RC_MOVS_B_OPERANDS},
    {{"movs", size_bit(WS_BL)}, RRK_PLAIN, false, false, true,  SP_LONG,   false, true,  op2(0xBE), RC_MOVS_B_OPERANDS, RC_MOVS_B_OPERANDS},
    {{"movs", size_bit(WS_WL)}, RRK_PLAIN, false, false, false, SP_LONG,   false, true,  op2(0xBF), RC_MOVS_WL_OPERANDS, RC_MOVS_WL_OPERANDS},
    {{"movu", size_bit(WS_BW)}, RRK_PLAIN, false, false, true,  SP_WORD,   false, true,  op2(0xB6), RC_MOVU_B_OPERANDS, RC_MOVU_B_OPERANDS},
    {{"movu", size_bit(WS_BL)}, RRK_PLAIN, false, false, true,  SP_LONG,   false, true,  op2(0xB6), RC_MOVU_B_OPERANDS, RC_MOVU_B_OPERANDS},
    {{"movu", size_bit(WS_WL)}, RRK_PLAIN, false, false, false, SP_LONG,   false, true,  op2(0xB7), RC_MOVU_WL_OPERANDS, RC_MOVU_WL_OPERANDS},
    {{"xadd", SZ_B},            RRK_PLAIN, true,  true,  true,  SP_NONE,   true,  true,  op2(0xC0), RC_XADD_B_OPERANDS, RC_XADD_B_OPERANDS},
    {{"xadd", SZ_WL},           RRK_PLAIN, true,  false, false, SP_SUFFIX, true,  true,  op2(0xC1), RC_XADD_WL_OPERANDS, RC_XADD_WL_OPERANDS},
    {{"lea", SZ_WL},            RRK_PLAIN, false, false, false, SP_SUFFIX, false, false, op1(0x8D), RC_LEA_OPERANDS, RC_LEA_OPERANDS},
    {{"ldsl", SZ_WL},           RRK_PLAIN, false, false, false, SP_SUFFIX, false, true,  op2(0x03), RC_LDSL_OPERANDS, RC_LDSL_OPERANDS},
    {{"lar", SZ_WL},            RRK_PLAIN, true,  false, false, SP_SUFFIX, false, true,  op2(0x02), RC_LAR_OPERANDS, RC_LAR_OPERANDS},
    {{"chk", SZ_WL},            RRK_PLAIN, true,  false, false, SP_SUFFIX, false, true,  op1(0x62), RC_CHK_OPERANDS, RC_CHK_OPERANDS},
    {{"bscf", SZ_WL},           RRK_PLAIN, false, false, false, SP_SUFFIX, false, true,  op2(0xBC), RC_BSCF_OPERANDS, RC_BSCF_OPERANDS},
    {{"bscr", SZ_WL},           RRK_PLAIN, false, false, false, SP_SUFFIX, false, true,  op2(0xBD), RC_BSCR_OPERANDS, RC_BSCR_OPERANDS},
    // arpl works on a selector word whatever the segment mode: no operand-size prefix.
    {{"arpl", SZ_W},            RRK_PLAIN, true,  false, false, SP_NONE,   false, true,  op1(0x63), RC_ARPL_OPERANDS, RC_ARPL_OPERANDS},
    // The exchanges: the register operand first or second; bytes under the byte rule.
    {{"exg", SZ_BWL},           RRK_EXG,   true,  true,  true,  SP_SUFFIX, true,  true,  op1(0x86), RC_EXG_B_OPERANDS, RC_EXG_WL_OPERANDS},
    {{"cas", SZ_BWL},           RRK_CAS,   true,  true,  true,  SP_SUFFIX, true,  true,  op2(0xB0), RC_CAS_B_OPERANDS, RC_CAS_WL_OPERANDS},
};
// clang-format on

constexpr uint8_t XCHG_ACC_OPCODE = 0x90;  // + reg_code: the other register with the accumulator

void isa_reg_rm(AsmState& a, const StatementWord& w);
