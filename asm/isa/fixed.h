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
    std::string_view intel;
    FixedOperands operands = FO_NOT_READ;
    SizePrefix size_prefix = SP_NONE;
    Opcode opcode;
    ReportCode operand_check = NO_CHECK;         // the operands are not what the row names
    ReportCode value_check = NO_CHECK;           // the base, frame size or vector is out of range
    ReportCode second_operand_check = NO_CHECK;  // ext: the second operand is neither empty nor r1|r0
};

// clang-format off
inline constexpr FixedRow FIXED_ROWS[] = {
    {.words = {"nop", SZ_NONE}, .intel = "nop",                                               .opcode = op1(0x90)},
    {.words = {"halt", SZ_NONE}, .intel = "hlt",                                              .opcode = op1(0xF4)},
    {.words = {"wait", SZ_NONE}, .intel = "wait/fwait",                                              .opcode = op1(0x9B)},
    {.words = {"trapv", SZ_NONE}, .intel = "into",                                             .opcode = op1(0xCE)},  // INTO
    {.words = {"invl_cache", SZ_NONE}, .intel = "invd",                                        .opcode = op2(0x08)},  // INVD
    {.words = {"invl_cache_wb", SZ_NONE}, .intel = "wbinvd",                                     .opcode = op2(0x09)},  // WBINVD
    {.words = {"rte", SZ_WL}, .intel = "iret/iretd",                         .size_prefix = SP_SUFFIX, .opcode = op1(0xCF)},  // IRET, IRETD
    {.words = {"adj_dec_add", SZ_NONE}, .intel = "daa", .operands = FO_ACC,                   .opcode = op1(0x27), .operand_check = RC_DAA_OPERAND},
    {.words = {"adj_dec_sub", SZ_NONE}, .intel = "das", .operands = FO_ACC,                   .opcode = op1(0x2F), .operand_check = RC_DAS_OPERAND},
    {.words = {"adj_asc_add", SZ_NONE}, .intel = "aaa", .operands = FO_ACC,                   .opcode = op1(0x37), .operand_check = RC_AAA_OPERAND},
    {.words = {"adj_asc_sub", SZ_NONE}, .intel = "aas", .operands = FO_ACC,                   .opcode = op1(0x3F), .operand_check = RC_AAS_OPERAND},
    {.words = {"adj_asc_mul", SZ_NONE}, .intel = "aam", .operands = FO_ACC_OR_BASE,           .opcode = op1(0xD4), .operand_check = RC_AAM_OPERAND,
     .value_check = RC_AAM_BASE},
    {.words = {"adj_asc_div", SZ_NONE}, .intel = "aad", .operands = FO_ACC_OR_BASE,           .opcode = op1(0xD5), .operand_check = RC_AAD_OPERAND,
     .value_check = RC_AAD_BASE},
    {.words = {"unlk", SZ_WL}, .intel = "leave",  .operands = FO_FRAME,    .size_prefix = SP_SUFFIX, .opcode = op1(0xC9), .operand_check = RC_UNLK_OPERAND},  // LEAVE
    {.words = {"bswap", SZ_L}, .intel = "bswap",  .operands = FO_REG_PLUS, .size_prefix = SP_LONG,   .opcode = op2(0xC8), .operand_check = RC_BSWAP_OPERAND},
    // CBW, CWDE; with the second operand r1|r0 the next opcode, CWD, CDQ.
    {.words = {"ext", SZ_WL}, .intel = "cbw/cwde/cwd/cdq",   .operands = FO_EXT,      .size_prefix = SP_SUFFIX, .opcode = op1(0x98), .operand_check = RC_EXT_FIRST,
     .second_operand_check = RC_EXT_SECOND},
    {.words = {"link", SZ_WL}, .intel = "enter",  .operands = FO_LINK,     .size_prefix = SP_SUFFIX, .opcode = op1(0xC8), .operand_check = RC_LINK_OPERANDS,
     .value_check = RC_LINK_FRAME_SIZE},  // ENTER
    {.words = {"trap", SZ_NONE}, .intel = "int/int3", .operands = FO_TRAP,                          .opcode = op1(0xCD), .operand_check = RC_TRAP_OPERAND,
     .value_check = RC_TRAP_IMM},  // INT
};
// clang-format on

constexpr int32_t ADJUST_DEFAULT_BASE = 10;
constexpr int32_t LINK_LEVEL_MAX = 31;
constexpr uint8_t INT3_OPCODE = 0xCC;  // trap #3, the breakpoint: one byte shorter
constexpr int32_t BREAKPOINT_VECTOR = 3;

void isa_fixed(AsmState& a, const StatementWord& w);
