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
    std::string_view intel;
    RegRmKind kind = RRK_PLAIN;
    bool reg_first = false;  // the register is operand 1 (else operand 2)
    bool byte_reg = false;   // the register operand follows the byte-register rule
    bool byte_rm = false;    // the r/m operand follows the byte-register rule
    SizePrefix size_prefix;
    bool lock = false;             // lock accepted when the r/m operand is memory
    bool segment_ignored = false;  // a segment suffix is accepted and has no effect (lea)
    Opcode opcode;
    ReportCode operands;                // operands that fit no form (exg, cas: of the byte size)
    ReportCode operands_wl = NO_CHECK;  // exg, cas: word or long operands that fit no form
};

// clang-format off
inline constexpr RegRmRow REG_RM_ROWS[] = {
    {.words = {"movs", size_bit(WS_BW)}, .intel = "movsx", .byte_rm = true, .size_prefix = SP_WORD,   .opcode = op2(0xBE), .operands = RC_MOVS_B_OPERANDS},
    {.words = {"movs", size_bit(WS_BL)}, .intel = "movsx", .byte_rm = true, .size_prefix = SP_LONG,   .opcode = op2(0xBE), .operands = RC_MOVS_B_OPERANDS},
    {.words = {"movs", size_bit(WS_WL)}, .intel = "movsx",                  .size_prefix = SP_LONG,   .opcode = op2(0xBF), .operands = RC_MOVS_WL_OPERANDS},
    {.words = {"movu", size_bit(WS_BW)}, .intel = "movzx", .byte_rm = true, .size_prefix = SP_WORD,   .opcode = op2(0xB6), .operands = RC_MOVU_B_OPERANDS},
    {.words = {"movu", size_bit(WS_BL)}, .intel = "movzx", .byte_rm = true, .size_prefix = SP_LONG,   .opcode = op2(0xB6), .operands = RC_MOVU_B_OPERANDS},
    {.words = {"movu", size_bit(WS_WL)}, .intel = "movzx",                  .size_prefix = SP_LONG,   .opcode = op2(0xB7), .operands = RC_MOVU_WL_OPERANDS},
    {.words = {"xadd", SZ_B}, .intel = "xadd",  .reg_first = true, .byte_reg = true, .byte_rm = true, .size_prefix = SP_NONE, .lock = true,
     .opcode = op2(0xC0), .operands = RC_XADD_B_OPERANDS},
    {.words = {"xadd", SZ_WL}, .intel = "xadd", .reg_first = true,                        .size_prefix = SP_SUFFIX, .lock = true,
     .opcode = op2(0xC1), .operands = RC_XADD_WL_OPERANDS},
    {.words = {"lea", SZ_WL}, .intel = "lea",                             .size_prefix = SP_SUFFIX, .segment_ignored = true,
     .opcode = op1(0x8D), .operands = RC_LEA_OPERANDS},
    {.words = {"ldsl", SZ_WL}, .intel = "lsl",                            .size_prefix = SP_SUFFIX, .opcode = op2(0x03), .operands = RC_LDSL_OPERANDS},
    {.words = {"lar", SZ_WL}, .intel = "lar",  .reg_first = true,         .size_prefix = SP_SUFFIX, .opcode = op2(0x02), .operands = RC_LAR_OPERANDS},
    {.words = {"chk", SZ_WL}, .intel = "bound",  .reg_first = true,         .size_prefix = SP_SUFFIX, .opcode = op1(0x62), .operands = RC_CHK_OPERANDS},
    {.words = {"bscf", SZ_WL}, .intel = "bsf",                            .size_prefix = SP_SUFFIX, .opcode = op2(0xBC), .operands = RC_BSCF_OPERANDS},
    {.words = {"bscr", SZ_WL}, .intel = "bsr",                            .size_prefix = SP_SUFFIX, .opcode = op2(0xBD), .operands = RC_BSCR_OPERANDS},
    // arpl works on a selector word whatever the segment mode: no operand-size prefix.
    {.words = {"arpl", SZ_W}, .intel = "arpl",  .reg_first = true,         .size_prefix = SP_NONE,   .opcode = op1(0x63), .operands = RC_ARPL_OPERANDS},
    // The exchanges: the register operand first or second; bytes under the byte rule.
    {.words = {"exg", SZ_BWL}, .intel = "xchg", .kind = RRK_EXG, .reg_first = true, .byte_reg = true, .byte_rm = true, .size_prefix = SP_SUFFIX, .lock = true,
     .opcode = op1(0x86), .operands = RC_EXG_B_OPERANDS, .operands_wl = RC_EXG_WL_OPERANDS},
    {.words = {"cas", SZ_BWL}, .intel = "cmpxchg", .kind = RRK_CAS, .reg_first = true, .byte_reg = true, .byte_rm = true, .size_prefix = SP_SUFFIX, .lock = true,
     .opcode = op2(0xB0), .operands = RC_CAS_B_OPERANDS, .operands_wl = RC_CAS_WL_OPERANDS},
};
// clang-format on

constexpr uint8_t XCHG_ACC_OPCODE = 0x90;  // + reg_code: the other register with the accumulator

void isa_reg_rm(AsmState& a, const StatementWord& w);
