// The shifts and rotates: the group-2 single shifts (count #1, an immediate or r2) and the
// double shifts SHLD/SHRD written dest<src and src>dest.
#pragma once

#include "asm/isa/kit.h"

struct ShiftRow {
    WordSpec words;
    std::string_view intel;
    uint8_t digit;  // ModRM reg field of the group-2 opcode
    ReportCode count_b;
    ReportCode operands_b;
    ReportCode count_wl;
    ReportCode operands_wl;
};

// asl and lsl are the same instruction and share their checks.
// clang-format off
inline constexpr ShiftRow SHIFT_ROWS[] = {
    {.words = {"asl", SZ_BWL}, .intel = "sal",  .digit = 4, .count_b = RC_SHL_B_COUNT,  .operands_b = RC_SHL_B_OPERANDS,  .count_wl = RC_SHL_WL_COUNT,  .operands_wl = RC_SHL_WL_OPERANDS},
    {.words = {"asr", SZ_BWL}, .intel = "sar",  .digit = 7, .count_b = RC_ASR_B_COUNT,  .operands_b = RC_ASR_B_OPERANDS,  .count_wl = RC_ASR_WL_COUNT,  .operands_wl = RC_ASR_WL_OPERANDS},
    {.words = {"lsl", SZ_BWL}, .intel = "shl",  .digit = 4, .count_b = RC_SHL_B_COUNT,  .operands_b = RC_SHL_B_OPERANDS,  .count_wl = RC_SHL_WL_COUNT,  .operands_wl = RC_SHL_WL_OPERANDS},
    {.words = {"lsr", SZ_BWL}, .intel = "shr",  .digit = 5, .count_b = RC_LSR_B_COUNT,  .operands_b = RC_LSR_B_OPERANDS,  .count_wl = RC_LSR_WL_COUNT,  .operands_wl = RC_LSR_WL_OPERANDS},
    {.words = {"rol", SZ_BWL}, .intel = "rol",  .digit = 0, .count_b = RC_ROL_B_COUNT,  .operands_b = RC_ROL_B_OPERANDS,  .count_wl = RC_ROL_WL_COUNT,  .operands_wl = RC_ROL_WL_OPERANDS},
    {.words = {"ror", SZ_BWL}, .intel = "ror",  .digit = 1, .count_b = RC_ROR_B_COUNT,  .operands_b = RC_ROR_B_OPERANDS,  .count_wl = RC_ROR_WL_COUNT,  .operands_wl = RC_ROR_WL_OPERANDS},
    {.words = {"rocl", SZ_BWL}, .intel = "rcl", .digit = 2, .count_b = RC_ROCL_B_COUNT, .operands_b = RC_ROCL_B_OPERANDS, .count_wl = RC_ROCL_WL_COUNT, .operands_wl = RC_ROCL_WL_OPERANDS},
    {.words = {"rocr", SZ_BWL}, .intel = "rcr", .digit = 3, .count_b = RC_ROCR_B_COUNT, .operands_b = RC_ROCR_B_OPERANDS, .count_wl = RC_ROCR_WL_COUNT, .operands_wl = RC_ROCR_WL_OPERANDS},
};
// clang-format on

// The byte opcodes of the three counts; the word and long forms are one higher.
constexpr uint8_t SHIFT_ONE_OPCODE = 0xD0;
constexpr uint8_t SHIFT_IMM_OPCODE = 0xC0;
constexpr uint8_t SHIFT_CL_OPCODE = 0xD2;

struct DoubleShiftRow {
    WordSpec words;
    std::string_view intel;
    bool src_last;  // dsl: dest<src; dsr: src>dest
    char separator;
    Opcode opcode_imm;  // with an immediate count
    Opcode opcode_cl;   // with the count in r2
    ReportCode separator_check;
    ReportCode count;
    ReportCode operands;
};

// clang-format off
inline constexpr DoubleShiftRow DOUBLE_SHIFT_ROWS[] = {
    {.words = {"dsl", SZ_WL}, .intel = "shld", .src_last = true,  .separator = '<', .opcode_imm = op2(0xA4), .opcode_cl = op2(0xA5),
     .separator_check = RC_DSL_SEPARATOR, .count = RC_DSL_COUNT, .operands = RC_DSL_OPERANDS},
    {.words = {"dsr", SZ_WL}, .intel = "shrd", .src_last = false, .separator = '>', .opcode_imm = op2(0xAC), .opcode_cl = op2(0xAD),
     .separator_check = RC_DSR_SEPARATOR, .count = RC_DSR_COUNT, .operands = RC_DSR_OPERANDS},
};
// clang-format on

void isa_shift(AsmState& a, const StatementWord& w);
void isa_double_shift(AsmState& a, const StatementWord& w);
