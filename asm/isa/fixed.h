// The instructions without operands, or whose operands can only name fixed registers: nop,
// halt, wait, trapv, invl_cache, invl_cache_wb, rte, the decimal and ASCII adjusts, unlk,
// bswap; and ext and link, which add forms of their own.
#pragma once

#include "asm/isa/kit.h"

// What the operands of a fixed instruction must be.
enum FixedOperands : uint8_t {
    FO_NOT_READ,     // no operand is read: anything written is left for the statement end
    FO_ACC,          // r0
    FO_ACC_OR_BASE,  // r0 (number base 10), or #base,r0
    FO_FRAME,        // r4, the frame pointer
    FO_REG_PLUS,     // any register, added to the last opcode byte
};

struct FixedRow {
    FixedOp op;
    FixedOperands operands;
    SizePrefix size_prefix;
    Opcode opcode;
    ReportCode operand_check;  // the operands are not what the row names
    ReportCode value_check;    // FO_ACC_OR_BASE: the base is not a byte value
};

// clang-format off
inline constexpr FixedRow FIXED_ROWS[] = {
    {FIX_NOP,           FO_NOT_READ,    SP_NONE,   op1(0x90), NO_CHECK, NO_CHECK},
    {FIX_HALT,          FO_NOT_READ,    SP_NONE,   op1(0xF4), NO_CHECK, NO_CHECK},
    {FIX_WAIT,          FO_NOT_READ,    SP_NONE,   op1(0x9B), NO_CHECK, NO_CHECK},
    {FIX_TRAPV,         FO_NOT_READ,    SP_NONE,   op1(0xCE), NO_CHECK, NO_CHECK},      // INTO
    {FIX_INVL_CACHE,    FO_NOT_READ,    SP_NONE,   op2(0x08), NO_CHECK, NO_CHECK},      // INVD
    {FIX_INVL_CACHE_WB, FO_NOT_READ,    SP_NONE,   op2(0x09), NO_CHECK, NO_CHECK},      // WBINVD
    {FIX_RTE,           FO_NOT_READ,    SP_SUFFIX, op1(0xCF), NO_CHECK, NO_CHECK},      // IRET, IRETD
    {FIX_ADJ_DEC_ADD,   FO_ACC,         SP_NONE,   op1(0x27), RC_DAA_OPERAND, NO_CHECK},
    {FIX_ADJ_DEC_SUB,   FO_ACC,         SP_NONE,   op1(0x2F), RC_DAS_OPERAND, NO_CHECK},
    {FIX_ADJ_ASC_ADD,   FO_ACC,         SP_NONE,   op1(0x37), RC_AAA_OPERAND, NO_CHECK},
    {FIX_ADJ_ASC_SUB,   FO_ACC,         SP_NONE,   op1(0x3F), RC_AAS_OPERAND, NO_CHECK},
    {FIX_ADJ_ASC_MUL,   FO_ACC_OR_BASE, SP_NONE,   op1(0xD4), RC_AAM_OPERAND, RC_AAM_BASE},
    {FIX_ADJ_ASC_DIV,   FO_ACC_OR_BASE, SP_NONE,   op1(0xD5), RC_AAD_OPERAND, RC_AAD_BASE},
    {FIX_UNLK,          FO_FRAME,       SP_SUFFIX, op1(0xC9), RC_UNLK_OPERAND, NO_CHECK}, // LEAVE
    {FIX_BSWAP,         FO_REG_PLUS,    SP_LONG,   op2(0xC8), RC_BSWAP_OPERAND, NO_CHECK},
};
// clang-format on

constexpr int32_t ADJUST_DEFAULT_BASE = 10;
constexpr uint8_t CBW_OPCODE = 0x98;    // ext r0: CBW, CWDE
constexpr uint8_t CWD_OPCODE = 0x99;    // ext r0,r1|r0: CWD, CDQ
constexpr uint8_t ENTER_OPCODE = 0xC8;  // link
constexpr int32_t LINK_LEVEL_MAX = 31;

void isa_fixed(AsmState& a, const StatementWord& w);
