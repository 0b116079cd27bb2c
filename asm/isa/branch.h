// The control transfer instructions: relative branches (short, near, count-register), jumps
// and calls through an operand or to a far pointer, and returns.
#pragma once

#include "asm/isa/kit.h"

// ---- relative branches ------------------------------------------------------------------

enum RelativeShape : uint8_t {
    REL_SHORT,  // [word/long] opcode d8
    REL_NEAR,   // [66] [0x0F] opcode d16/d32
    REL_COUNT,  // r2 operand, [67 by counter width] [word/long] opcode d8
    REL_CXZ,    // [67 by counter width] [word/long] opcode d8
};

struct RelativeForm {
    WordSpec words;
    std::string_view intel;
    RelativeShape shape;
    bool lead_0f = false;           // two-byte opcode 0x0F, opcode
    uint8_t opcode;                 // b<cc> adds the condition number
    uint8_t width;                  // displacement bytes
    ReportCode range = NO_CHECK;    // pass-2 range check (NO_CHECK: the unchecked 32-bit field)
    ReportCode counter = NO_CHECK;  // count-register forms: the first operand is not r2
    bool counter_long = false;      // count-register forms: ECX rather than CX
};

// clang-format off
inline constexpr RelativeForm RELATIVE_FORMS[] = {
    {.words = cc_words("b", SZ_B), .intel = "j", .shape = REL_SHORT,                 .opcode = 0x70, .width = 1, .range = RC_SHORT_BRANCH_RANGE},
    {.words = cc_words("b", SZ_W), .intel = "j", .shape = REL_NEAR,  .lead_0f = true, .opcode = 0x80, .width = 2, .range = RC_BCC_W_RANGE},
    {.words = cc_words("b", SZ_L), .intel = "j", .shape = REL_NEAR,  .lead_0f = true, .opcode = 0x80, .width = 4},
    {.words = {"br", SZ_B}, .intel = "jmp",        .shape = REL_SHORT,                 .opcode = 0xEB, .width = 1, .range = RC_SHORT_BRANCH_RANGE},
    {.words = {"br", SZ_W}, .intel = "jmp",        .shape = REL_NEAR,                  .opcode = 0xE9, .width = 2, .range = RC_BR_W_RANGE},
    {.words = {"br", SZ_L}, .intel = "jmp",        .shape = REL_NEAR,                  .opcode = 0xE9, .width = 4},
    {.words = {"bsr", SZ_W}, .intel = "call",       .shape = REL_NEAR,                  .opcode = 0xE8, .width = 2, .range = RC_BSR_W_RANGE},
    {.words = {"bsr", SZ_L}, .intel = "call",       .shape = REL_NEAR,                  .opcode = 0xE8, .width = 4},
    {.words = {"dbeq", SZ_W}, .intel = "loopne/loopnz",      .shape = REL_COUNT,                 .opcode = 0xE0, .width = 1, .range = RC_SHORT_BRANCH_RANGE,
     .counter = RC_DBEQ_COUNTER},                       // LOOPNE
    {.words = {"dbeq", SZ_L}, .intel = "loopne/loopnz",      .shape = REL_COUNT,                 .opcode = 0xE0, .width = 1, .range = RC_SHORT_BRANCH_RANGE,
     .counter = RC_DBEQ_COUNTER, .counter_long = true},
    {.words = {"dbne", SZ_W}, .intel = "loope/loopz",      .shape = REL_COUNT,                 .opcode = 0xE1, .width = 1, .range = RC_SHORT_BRANCH_RANGE,
     .counter = RC_DBNE_COUNTER},                       // LOOPE
    {.words = {"dbne", SZ_L}, .intel = "loope/loopz",      .shape = REL_COUNT,                 .opcode = 0xE1, .width = 1, .range = RC_SHORT_BRANCH_RANGE,
     .counter = RC_DBNE_COUNTER, .counter_long = true},
    {.words = {"dbf", SZ_W}, .intel = "loop",       .shape = REL_COUNT,                 .opcode = 0xE2, .width = 1, .range = RC_SHORT_BRANCH_RANGE,
     .counter = RC_DBF_COUNTER},                        // LOOP
    {.words = {"dbf", SZ_L}, .intel = "loop",       .shape = REL_COUNT,                 .opcode = 0xE2, .width = 1, .range = RC_SHORT_BRANCH_RANGE,
     .counter = RC_DBF_COUNTER, .counter_long = true},
    {.words = {"beqr2w", SZ_B}, .intel = "jcxz",    .shape = REL_CXZ,                   .opcode = 0xE3, .width = 1, .range = RC_SHORT_BRANCH_RANGE},  // JCXZ
    {.words = {"beqr2l", SZ_B}, .intel = "jecxz",    .shape = REL_CXZ,                   .opcode = 0xE3, .width = 1, .range = RC_SHORT_BRANCH_RANGE,
     .counter_long = true},                                                                                                    // JECXZ
};
// clang-format on

// ---- jumps and calls through an operand or to a far pointer ------------------------------

struct TransferForm {
    WordSpec words;
    std::string_view intel;
    int32_t near_digit;           // 0xFF /digit, near indirect
    int32_t far_digit;            // 0xFF /digit, far indirect
    int32_t far_opcode;           // direct far pointer
    ReportCode near_parenthesis;  // the near operand is not written (...)
    ReportCode near_operand;      // inside: no register or memory operand
    ReportCode far_parenthesis;   // '(' without ')'
    ReportCode far_operand;       // inside: no memory operand
    ReportCode no_colon;          // a far pointer without ':'
    ReportCode offset;            // .ww offset outside 0..65535
    ReportCode selector;          // selector outside 0..65535
};

// The suffixes of jmp and jsr: .w and .l near, .ww and .wl far.
constexpr uint16_t SZ_NEAR_FAR = SZ_WL | size_bit(WS_WW) | size_bit(WS_WL);

// clang-format off
inline constexpr TransferForm TRANSFER_FORMS[] = {
    {.words = {"jmp", SZ_NEAR_FAR}, .intel = "jmp/ljmp", .near_digit = 4, .far_digit = 5, .far_opcode = 0xEA,
     .near_parenthesis = RC_JMP_NOT_PARENTHESISED, .near_operand = RC_JMP_NOT_RM, .far_parenthesis = RC_JMP_FAR_PARENTHESIS,
     .far_operand = RC_JMP_FAR_NOT_MEMORY, .no_colon = RC_JMP_FAR_NO_COLON, .offset = RC_JMP_FAR_OFFSET, .selector = RC_JMP_FAR_SELECTOR},
    {.words = {"jsr", SZ_NEAR_FAR}, .intel = "call/lcall", .near_digit = 2, .far_digit = 3, .far_opcode = 0x9A,
     .near_parenthesis = RC_JSR_NOT_PARENTHESISED, .near_operand = RC_JSR_NOT_RM, .far_parenthesis = RC_JSR_FAR_PARENTHESIS,
     .far_operand = RC_JSR_FAR_NOT_MEMORY, .no_colon = RC_JSR_FAR_NO_COLON, .offset = RC_JSR_FAR_OFFSET, .selector = RC_JSR_FAR_SELECTOR},
};
// clang-format on

// ---- returns ---------------------------------------------------------------------------------

struct ReturnForm {
    WordSpec words;
    std::string_view intel;
    uint8_t plain_opcode;
    uint8_t imm_opcode;
    ReportCode long_imm;  // the immediate is not a word value
    ReportCode operand;   // neither empty nor an immediate
};

// clang-format off
inline constexpr ReturnForm RETURN_FORMS[] = {
    {.words = {"rts", SZ_WL}, .intel = "ret",                                .plain_opcode = 0xC3, .imm_opcode = 0xC2,
     .long_imm = RC_RTS_IMM, .operand = RC_RTS_OPERAND},
    {.words = {"rts", size_bit(WS_WW) | size_bit(WS_LL)}, .intel = "retf",    .plain_opcode = 0xCB, .imm_opcode = 0xCA,
     .long_imm = RC_RTS_FAR_IMM, .operand = RC_RTS_FAR_OPERAND},
};
// clang-format on

constexpr uint8_t INDIRECT_OPCODE = 0xFF;  // near and far jumps and calls through an operand

void isa_relative(AsmState& a, const StatementWord& w);
void isa_transfer(AsmState& a, const StatementWord& w);
void isa_return(AsmState& a, const StatementWord& w);
