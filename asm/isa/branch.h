// The control transfer instructions: relative branches (short, near, count-register), jumps
// and calls through an operand or to a far pointer, returns and software interrupts.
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
    BranchOp op;
    WordSize size;
    RelativeShape shape;
    bool lead_0f;        // two-byte opcode 0x0F, opcode
    uint8_t opcode;      // b<cc> adds the condition number
    uint8_t width;       // displacement bytes
    ReportCode range;    // pass-2 range check (NO_CHECK: the unchecked 32-bit field)
    ReportCode counter;  // count-register forms: the first operand is not r2
    bool counter_long;   // count-register forms: ECX rather than CX
};

// clang-format off
inline constexpr RelativeForm RELATIVE_FORMS[] = {
    {BRANCH_BCC,    WS_B, REL_SHORT, false, 0x70, 1, RC_SHORT_BRANCH_RANGE, NO_CHECK,        false},
    {BRANCH_BCC,    WS_W, REL_NEAR,  true,  0x80, 2, RC_BCC_W_RANGE,        NO_CHECK,        false},
    {BRANCH_BCC,    WS_L, REL_NEAR,  true,  0x80, 4, NO_CHECK,              NO_CHECK,        false},
    {BRANCH_BR,     WS_B, REL_SHORT, false, 0xEB, 1, RC_SHORT_BRANCH_RANGE, NO_CHECK,        false},
    {BRANCH_BR,     WS_W, REL_NEAR,  false, 0xE9, 2, RC_BR_W_RANGE,         NO_CHECK,        false},
    {BRANCH_BR,     WS_L, REL_NEAR,  false, 0xE9, 4, NO_CHECK,              NO_CHECK,        false},
    {BRANCH_BSR,    WS_W, REL_NEAR,  false, 0xE8, 2, RC_BSR_W_RANGE,        NO_CHECK,        false},
    {BRANCH_BSR,    WS_L, REL_NEAR,  false, 0xE8, 4, NO_CHECK,              NO_CHECK,        false},
    {BRANCH_DBEQ,   WS_W, REL_COUNT, false, 0xE0, 1, RC_SHORT_BRANCH_RANGE, RC_DBEQ_COUNTER, false},
    {BRANCH_DBEQ,   WS_L, REL_COUNT, false, 0xE0, 1, RC_SHORT_BRANCH_RANGE, RC_DBEQ_COUNTER, true},
    {BRANCH_DBNE,   WS_W, REL_COUNT, false, 0xE1, 1, RC_SHORT_BRANCH_RANGE, RC_DBNE_COUNTER, false},
    {BRANCH_DBNE,   WS_L, REL_COUNT, false, 0xE1, 1, RC_SHORT_BRANCH_RANGE, RC_DBNE_COUNTER, true},
    {BRANCH_DBF,    WS_W, REL_COUNT, false, 0xE2, 1, RC_SHORT_BRANCH_RANGE, RC_DBF_COUNTER,  false},
    {BRANCH_DBF,    WS_L, REL_COUNT, false, 0xE2, 1, RC_SHORT_BRANCH_RANGE, RC_DBF_COUNTER,  true},
    {BRANCH_BEQR2W, WS_B, REL_CXZ,   false, 0xE3, 1, RC_SHORT_BRANCH_RANGE, NO_CHECK,        false},
    {BRANCH_BEQR2L, WS_B, REL_CXZ,   false, 0xE3, 1, RC_SHORT_BRANCH_RANGE, NO_CHECK,        true},
};
// clang-format on

// ---- jumps and calls through an operand or to a far pointer ------------------------------

struct TransferForm {
    BranchOp op;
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

// clang-format off
inline constexpr TransferForm TRANSFER_FORMS[] = {
    {BRANCH_JMP, 4, 5, 0xEA, RC_JMP_NOT_PARENTHESISED, RC_JMP_NOT_RM, RC_JMP_FAR_PARENTHESIS, RC_JMP_FAR_NOT_MEMORY,
     RC_JMP_FAR_NO_COLON, RC_JMP_FAR_OFFSET, RC_JMP_FAR_SELECTOR},
    {BRANCH_JSR, 2, 3, 0x9A, RC_JSR_NOT_PARENTHESISED, RC_JSR_NOT_RM, RC_JSR_FAR_PARENTHESIS, RC_JSR_FAR_NOT_MEMORY,
     RC_JSR_FAR_NO_COLON, RC_JSR_FAR_OFFSET, RC_JSR_FAR_SELECTOR},
};
// clang-format on

// ---- returns and software interrupts -------------------------------------------------------

struct ReturnForm {
    WordSize size;
    uint8_t plain_opcode;
    uint8_t imm_opcode;
    ReportCode long_imm;  // the immediate is not a word value
    ReportCode operand;   // neither empty nor an immediate
};

inline constexpr ReturnForm RETURN_FORMS[] = {
    {WS_W, 0xC3, 0xC2, RC_RTS_IMM, RC_RTS_OPERAND},
    {WS_L, 0xC3, 0xC2, RC_RTS_IMM, RC_RTS_OPERAND},
    {WS_WW, 0xCB, 0xCA, RC_RTS_FAR_IMM, RC_RTS_FAR_OPERAND},
    {WS_LL, 0xCB, 0xCA, RC_RTS_FAR_IMM, RC_RTS_FAR_OPERAND},
};

constexpr uint8_t INDIRECT_OPCODE = 0xFF;  // near and far jumps and calls through an operand
constexpr uint8_t INT3_OPCODE = 0xCC;      // trap #3, the breakpoint: one byte shorter
constexpr uint8_t INT_OPCODE = 0xCD;
constexpr int32_t BREAKPOINT_VECTOR = 3;

void isa_branch(AsmState& a, const StatementWord& w);
