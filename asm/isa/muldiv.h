// Multiply and divide: the group-3 forms with their implicit operands written out
// (X,r0,r1|r0 and X,r1|r0; m0|r0 for bytes), the signed multiplies of muls.w/.l with a
// register or an immediate, and mulsq with a sign-extended byte immediate.
#pragma once

#include "asm/isa/kit.h"

enum MulDivKind : uint8_t {
    MDK_MULTIPLY,         // X, r0, pair
    MDK_SIGNED_MULTIPLY,  // X, r0, pair; or the register and immediate forms of muls.w/.l
    MDK_DIVIDE,           // X, pair
    MDK_QUICK,            // mulsq: #imm8, X, register
};

struct MulDivRow {
    WordSpec words;
    std::string_view intel;
    MulDivKind kind;
    uint8_t digit;  // ModRM digit of the group-3 opcode
    ReportCode operands_b;
    ReportCode operands_wl;
};

// clang-format off
inline constexpr MulDivRow MULDIV_ROWS[] = {
    {.words = {"muls", SZ_BWL}, .intel = "imul", .kind = MDK_SIGNED_MULTIPLY, .digit = 5, .operands_b = RC_MULS_B_OPERANDS, .operands_wl = RC_MULS_WL_OPERANDS},
    {.words = {"mulu", SZ_BWL}, .intel = "mul", .kind = MDK_MULTIPLY,        .digit = 4, .operands_b = RC_MULU_B_OPERANDS, .operands_wl = RC_MULU_WL_OPERANDS},
    {.words = {"divs", SZ_BWL}, .intel = "idiv", .kind = MDK_DIVIDE,          .digit = 7, .operands_b = RC_DIVS_B_OPERANDS, .operands_wl = RC_DIVS_WL_OPERANDS},
    {.words = {"divu", SZ_BWL}, .intel = "div", .kind = MDK_DIVIDE,          .digit = 6, .operands_b = RC_DIVU_B_OPERANDS, .operands_wl = RC_DIVU_WL_OPERANDS},
    {.words = {"mulsq", SZ_WL}, .intel = "imul", .kind = MDK_QUICK,           .digit = 0, .operands_b = RC_MULSQ_OPERANDS,  .operands_wl = RC_MULSQ_OPERANDS},
};
// clang-format on

constexpr Opcode GROUP3_OPCODE = op1(0xF6);      // byte; word and long 0xF7
constexpr Opcode IMUL_REG_OPCODE = op2(0xAF);    // IMUL r, r/m
constexpr Opcode IMUL_IMM_OPCODE = op1(0x69);    // IMUL r, r/m, imm16/32
constexpr Opcode IMUL_QUICK_OPCODE = op1(0x6B);  // IMUL r, r/m, imm8

void isa_muldiv(AsmState& a, const StatementWord& w);
