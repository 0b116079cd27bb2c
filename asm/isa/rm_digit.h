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
    std::string_view intel;
    RmDigitKind kind = RMK_DIGIT;
    Opcode opcode;
    bool w_bit = false;          // the word and long forms take the opcode plus one
    bool add_condition = false;  // s<cc>: the condition number is added to the last opcode byte
    uint8_t digit = 0;           // the ModRM reg field
    SizePrefix size_prefix = SP_NONE;
    bool memory_only = false;  // a register operand is refused
    bool lock = false;         // lock accepted when the operand is memory
    uint8_t reg_short = 0;     // word/long register form: this opcode + reg_code, no ModRM (0: none)
    ReportCode operand_b;      // the operand of the byte form (or of the only form) is refused
    ReportCode operand_wl;     // the operand of the word and long forms is refused
};

// clang-format off
inline constexpr RmDigitRow RM_DIGIT_ROWS[] = {
    {.words = {"inc", SZ_BWL}, .intel = "inc",       .opcode = op1(0xFE), .w_bit = true,         .digit = 0, .size_prefix = SP_SUFFIX, .lock = true, .reg_short = 0x40,
     .operand_b = RC_INC_B_OPERAND, .operand_wl = RC_INC_WL_OPERAND},
    {.words = {"dec", SZ_BWL}, .intel = "dec",       .opcode = op1(0xFE), .w_bit = true,         .digit = 1, .size_prefix = SP_SUFFIX, .lock = true, .reg_short = 0x48,
     .operand_b = RC_DEC_B_OPERAND, .operand_wl = RC_DEC_WL_OPERAND},
    {.words = {"neg", SZ_BWL}, .intel = "neg",       .opcode = op1(0xF6), .w_bit = true,         .digit = 3, .size_prefix = SP_SUFFIX, .lock = true,
     .operand_b = RC_NEG_B_OPERAND, .operand_wl = RC_NEG_WL_OPERAND},
    {.words = {"not", SZ_BWL}, .intel = "not",       .opcode = op1(0xF6), .w_bit = true,         .digit = 2, .size_prefix = SP_SUFFIX, .lock = true,
     .operand_b = RC_NOT_B_OPERAND, .operand_wl = RC_NOT_WL_OPERAND},
    {.words = cc_words("s", SZ_B), .intel = "set",   .opcode = op2(0x90), .add_condition = true, .digit = 0,
     .operand_b = RC_SCC_OPERAND, .operand_wl = RC_SCC_OPERAND},
    {.words = {"verr", SZ_W}, .intel = "verr",        .opcode = op2(0x00),                        .digit = 4,
     .operand_b = RC_VERR_OPERAND, .operand_wl = RC_VERR_OPERAND},
    {.words = {"verw", SZ_W}, .intel = "verw",        .opcode = op2(0x00),                        .digit = 5,
     .operand_b = RC_VERW_OPERAND, .operand_wl = RC_VERW_OPERAND},
    {.words = {"invl_tlb", SZ_NONE}, .intel = "invlpg", .opcode = op2(0x01),                        .digit = 7, .memory_only = true,
     .operand_b = RC_INVL_TLB_OPERAND, .operand_wl = RC_INVL_TLB_OPERAND},
    // The digit is the first operand, the hint.
    {.words = {"prefetch", SZ_B}, .intel = "prefetchnta/prefetcht0/prefetcht1/prefetcht2",    .kind = RMK_PREFETCH, .opcode = op2(0x18),
     .operand_b = RC_PREFETCH_OPERANDS, .operand_wl = RC_PREFETCH_OPERANDS},
};
// clang-format on

// The largest hint of prefetch (PREFETCHNTA 0, PREFETCHT0..T2 1..3).
constexpr int32_t PREFETCH_HINT_MAX = 3;

void isa_rm_digit(AsmState& a, const StatementWord& w);
