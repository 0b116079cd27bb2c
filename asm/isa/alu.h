// The two-operand arithmetic and logic instructions: one row per operation, every encoding of
// the operation derived from it (immediate to accumulator, immediate to r/m, register to r/m,
// memory to register, the quick form 0x83, cmp's string forms), and its report codes.
#pragma once

#include "asm/isa/kit.h"

struct AluChecks {
    ReportCode acc_imm_b;  // .b immediate to the accumulator not a byte value
    ReportCode imm_b;      // .b immediate to any other r/m operand not a byte value
    ReportCode operands_b;
    ReportCode acc_imm_w;  // .w immediate to the accumulator not a word value
    ReportCode imm_w;
    ReportCode operands_wl;
    ReportCode quick_imm;
    ReportCode quick_operands;
};

// The opcodes are those of the byte size; the word and long forms set the w bit (+1).
struct AluRow {
    WordSpec words;        // the full form
    WordSpec quick_words;  // the quick form (0x83 /digit ib); no sizes where there is none
    uint8_t reg_rm;        // source register in the reg field, destination as r/m
    uint8_t rm_reg;        // memory source as r/m, destination register in the reg field
    uint8_t acc_imm;       // immediate to the accumulator, no ModRM
    uint8_t rm_imm;        // immediate to r/m with `digit` in the reg field
    uint8_t digit;
    bool lock;     // lock accepted when the destination is memory
    bool strings;  // the string compare and scan forms (cmp only)
    AluChecks checks;
};

constexpr uint8_t QUICK_OPCODE = 0x83;  // r/m, sign-extended 8-bit immediate
constexpr uint8_t CMPS_OPCODE = 0xA6;   // compare strings (byte)
constexpr uint8_t SCAS_OPCODE = 0xAE;   // scan string (byte)

// clang-format off
inline constexpr AluRow ALU_ROWS[] = {
    // words                          reg,rm rm,reg acc   imm  /d lock   strings
    {{"add", SZ_BWL}, {"addq", SZ_WL}, 0x00, 0x02, 0x04, 0x80, 0, true,  false,
     {RC_ADD_B_ACC_IMM, RC_ADD_B_IMM, RC_ADD_B_OPERANDS, RC_ADD_W_ACC_IMM, RC_ADD_W_IMM, RC_ADD_WL_OPERANDS,
      RC_ADDQ_IMM, RC_ADDQ_OPERANDS}},
    {{"addc", SZ_BWL}, {"addcq", SZ_WL}, 0x10, 0x12, 0x14, 0x80, 2, true,  false,
     {RC_ADDC_B_ACC_IMM, RC_ADDC_B_IMM, RC_ADDC_B_OPERANDS, RC_ADDC_W_ACC_IMM, RC_ADDC_W_IMM, RC_ADDC_WL_OPERANDS,
      RC_ADDCQ_IMM, RC_ADDCQ_OPERANDS}},
    {{"sub", SZ_BWL}, {"subq", SZ_WL}, 0x28, 0x2A, 0x2C, 0x80, 5, true,  false,
     {RC_SUB_B_ACC_IMM, RC_SUB_B_IMM, RC_SUB_B_OPERANDS, RC_SUB_W_ACC_IMM, RC_SUB_W_IMM, RC_SUB_WL_OPERANDS,
      RC_SUBQ_IMM, RC_SUBQ_OPERANDS}},
    {{"subc", SZ_BWL}, {"subcq", SZ_WL}, 0x18, 0x1A, 0x1C, 0x80, 3, true,  false,
     {RC_SUBC_B_ACC_IMM, RC_SUBC_B_IMM, RC_SUBC_B_OPERANDS, RC_SUBC_W_ACC_IMM, RC_SUBC_W_IMM, RC_SUBC_WL_OPERANDS,
      RC_SUBCQ_IMM, RC_SUBCQ_OPERANDS}},
    {{"and", SZ_BWL}, {"andq", SZ_WL}, 0x20, 0x22, 0x24, 0x80, 4, true,  false,
     {RC_AND_B_ACC_IMM, RC_AND_B_IMM, RC_AND_B_OPERANDS, RC_AND_W_ACC_IMM, RC_AND_W_IMM, RC_AND_WL_OPERANDS,
      RC_ANDQ_IMM, RC_ANDQ_OPERANDS}},
    {{"or", SZ_BWL}, {"orq", SZ_WL}, 0x08, 0x0A, 0x0C, 0x80, 1, true,  false,
     {RC_OR_B_ACC_IMM, RC_OR_B_IMM, RC_OR_B_OPERANDS, RC_OR_W_ACC_IMM, RC_OR_W_IMM, RC_OR_WL_OPERANDS,
      RC_ORQ_IMM, RC_ORQ_OPERANDS}},
    {{"eor", SZ_BWL}, {"eorq", SZ_WL}, 0x30, 0x32, 0x34, 0x80, 6, true,  false,
     {RC_EOR_B_ACC_IMM, RC_EOR_B_IMM, RC_EOR_B_OPERANDS, RC_EOR_W_ACC_IMM, RC_EOR_W_IMM, RC_EOR_WL_OPERANDS,
      RC_EORQ_IMM, RC_EORQ_OPERANDS}},
    {{"cmp", SZ_BWL}, {"cmpq", SZ_WL}, 0x38, 0x3A, 0x3C, 0x80, 7, false, true,
     {RC_CMP_B_ACC_IMM, RC_CMP_B_IMM, RC_CMP_B_OPERANDS, RC_CMP_W_ACC_IMM, RC_CMP_W_IMM, RC_CMP_WL_OPERANDS,
      RC_CMPQ_IMM, RC_CMPQ_OPERANDS}},
    // TEST is symmetric: both register directions use the same opcode.
    {{"tst", SZ_BWL}, {"tst", 0}, 0x84, 0x84, 0xA8, 0xF6, 0, false, false,
     {RC_TST_B_ACC_IMM, RC_TST_B_IMM, RC_TST_B_OPERANDS, RC_TST_W_ACC_IMM, RC_TST_W_IMM, RC_TST_WL_OPERANDS,
      NO_CHECK, NO_CHECK}},
};
// clang-format on

void isa_alu(AsmState& a, const StatementWord& w);
