// The instructions without operands, or whose operands can only name fixed registers or a
// number: nop, halt, wait, trapv, invl_cache, invl_cache_wb, rte, the decimal and ASCII adjusts,
// unlk, bswap, ext, link and trap.
#pragma once

#include "asm/isa/kit.h"

// What the operands of a fixed instruction must be.
enum FixedOperands : uint8_t {
    FO_NOT_READ,     // no operand is read: anything written is left for the statement end
    FO_ACC,          // r0
    FO_ACC_OR_BASE,  // r0 (number base 10), or #base,r0
    FO_FRAME,        // r4, the frame pointer
    FO_REG_PLUS,     // any register, added to the last opcode byte
    FO_EXT,          // the texts r0 and, for the second opcode, r1|r0
    FO_LINK,         // r4, the frame size and the nesting level
    FO_TRAP,         // the interrupt vector; vector 3 has an opcode of its own
};

struct FixedRow {
    WordSpec words;
    FixedOperands operands;
    SizePrefix size_prefix;
    Opcode opcode;
    ReportCode operand_check;  // the operands are not what the row names
    ReportCode value_check;    // FO_ACC_OR_BASE: the base is not a byte value
};

// clang-format off
inline constexpr FixedRow FIXED_ROWS[] = {
    {{"nop", SZ_NONE},           FO_NOT_READ,    SP_NONE,   op1(0x90), NO_CHECK, NO_CHECK},
    {{"halt", SZ_NONE},          FO_NOT_READ,    SP_NONE,   op1(0xF4), NO_CHECK, NO_CHECK},
    {{"wait", SZ_NONE},          FO_NOT_READ,    SP_NONE,   op1(0x9B), NO_CHECK, NO_CHECK},
    {{"trapv", SZ_NONE},         FO_NOT_READ,    SP_NONE,   op1(0xCE), NO_CHECK, NO_CHECK},          // INTO
    {{"invl_cache", SZ_NONE},    FO_NOT_READ,    SP_NONE,   op2(0x08), NO_CHECK, NO_CHECK},          // INVD
    {{"invl_cache_wb", SZ_NONE}, FO_NOT_READ,    SP_NONE,   op2(0x09), NO_CHECK, NO_CHECK},          // WBINVD
    {{"rte", SZ_WL},             FO_NOT_READ,    SP_SUFFIX, op1(0xCF), NO_CHECK, NO_CHECK},          // IRET, IRETD
    {{"adj_dec_add", SZ_NONE},   FO_ACC,         SP_NONE,   op1(0x27), RC_DAA_OPERAND, NO_CHECK},
    {{"adj_dec_sub", SZ_NONE},   FO_ACC,         SP_NONE,   op1(0x2F), RC_DAS_OPERAND, NO_CHECK},
    {{"adj_asc_add", SZ_NONE},   FO_ACC,         SP_NONE,   op1(0x37), RC_AAA_OPERAND, NO_CHECK},
    {{"adj_asc_sub", SZ_NONE},   FO_ACC,         SP_NONE,   op1(0x3F), RC_AAS_OPERAND, NO_CHECK},
    {{"adj_asc_mul", SZ_NONE},   FO_ACC_OR_BASE, SP_NONE,   op1(0xD4), RC_AAM_OPERAND, RC_AAM_BASE},
    {{"adj_asc_div", SZ_NONE},   FO_ACC_OR_BASE, SP_NONE,   op1(0xD5), RC_AAD_OPERAND, RC_AAD_BASE},
    {{"unlk", SZ_WL},            FO_FRAME,       SP_SUFFIX, op1(0xC9), RC_UNLK_OPERAND, NO_CHECK},   // LEAVE
    {{"bswap", SZ_L},            FO_REG_PLUS,    SP_LONG,   op2(0xC8), RC_BSWAP_OPERAND, NO_CHECK},
    {{"ext", SZ_WL},             FO_EXT,         SP_SUFFIX, op1(0x98), RC_EXT_FIRST, RC_EXT_SECOND}, // CBW, CWDE; +1 CWD, CDQ
    {{"link", SZ_WL},            FO_LINK,        SP_SUFFIX, op1(0xC8), RC_LINK_OPERANDS, RC_LINK_FRAME_SIZE}, // ENTER
    {{"trap", SZ_NONE},          FO_TRAP,        SP_NONE,   op1(0xCD), RC_TRAP_OPERAND, RC_TRAP_IMM}, // INT
};
// clang-format on

constexpr int32_t ADJUST_DEFAULT_BASE = 10;
constexpr int32_t LINK_LEVEL_MAX = 31;
constexpr uint8_t INT3_OPCODE = 0xCC;  // trap #3, the breakpoint: one byte shorter
constexpr int32_t BREAKPOINT_VECTOR = 3;

void isa_fixed(AsmState& a, const StatementWord& w);
