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
    WordSpec words;             // the full form
    WordSpec quick_words = {};  // the quick form (0x83 /digit ib); none when it has no sizes
    std::string_view intel;
    uint8_t reg_rm;   // source register in the reg field, destination as r/m
    uint8_t rm_reg;   // memory source as r/m, destination register in the reg field
    uint8_t acc_imm;  // immediate to the accumulator, no ModRM
    uint8_t rm_imm;   // immediate to r/m with `digit` in the reg field
    uint8_t digit;
    bool lock = false;     // lock accepted when the destination is memory
    bool strings = false;  // the string compare and scan forms (cmp only)
    AluChecks checks;
};

constexpr uint8_t QUICK_OPCODE = 0x83;  // r/m, sign-extended 8-bit immediate
constexpr uint8_t CMPS_OPCODE = 0xA6;   // compare strings (byte)
constexpr uint8_t SCAS_OPCODE = 0xAE;   // scan string (byte)

// clang-format off
inline constexpr AluRow ALU_ROWS[] = {
    {.words = {"add", SZ_BWL},  .quick_words = {"addq", SZ_WL}, .intel = "add",  .reg_rm = 0x00, .rm_reg = 0x02, .acc_imm = 0x04, .rm_imm = 0x80, .digit = 0, .lock = true,
     .checks = {RC_ADD_B_ACC_IMM, RC_ADD_B_IMM, RC_ADD_B_OPERANDS, RC_ADD_W_ACC_IMM, RC_ADD_W_IMM, RC_ADD_WL_OPERANDS,
                RC_ADDQ_IMM, RC_ADDQ_OPERANDS}},
    {.words = {"addc", SZ_BWL}, .quick_words = {"addcq", SZ_WL}, .intel = "adc", .reg_rm = 0x10, .rm_reg = 0x12, .acc_imm = 0x14, .rm_imm = 0x80, .digit = 2, .lock = true,
     .checks = {RC_ADDC_B_ACC_IMM, RC_ADDC_B_IMM, RC_ADDC_B_OPERANDS, RC_ADDC_W_ACC_IMM, RC_ADDC_W_IMM, RC_ADDC_WL_OPERANDS,
                RC_ADDCQ_IMM, RC_ADDCQ_OPERANDS}},
    {.words = {"sub", SZ_BWL},  .quick_words = {"subq", SZ_WL}, .intel = "sub",  .reg_rm = 0x28, .rm_reg = 0x2A, .acc_imm = 0x2C, .rm_imm = 0x80, .digit = 5, .lock = true,
     .checks = {RC_SUB_B_ACC_IMM, RC_SUB_B_IMM, RC_SUB_B_OPERANDS, RC_SUB_W_ACC_IMM, RC_SUB_W_IMM, RC_SUB_WL_OPERANDS,
                RC_SUBQ_IMM, RC_SUBQ_OPERANDS}},
    {.words = {"subc", SZ_BWL}, .quick_words = {"subcq", SZ_WL}, .intel = "sbb", .reg_rm = 0x18, .rm_reg = 0x1A, .acc_imm = 0x1C, .rm_imm = 0x80, .digit = 3, .lock = true,
     .checks = {RC_SUBC_B_ACC_IMM, RC_SUBC_B_IMM, RC_SUBC_B_OPERANDS, RC_SUBC_W_ACC_IMM, RC_SUBC_W_IMM, RC_SUBC_WL_OPERANDS,
                RC_SUBCQ_IMM, RC_SUBCQ_OPERANDS}},
    {.words = {"and", SZ_BWL},  .quick_words = {"andq", SZ_WL}, .intel = "and",  .reg_rm = 0x20, .rm_reg = 0x22, .acc_imm = 0x24, .rm_imm = 0x80, .digit = 4, .lock = true,
     .checks = {RC_AND_B_ACC_IMM, RC_AND_B_IMM, RC_AND_B_OPERANDS, RC_AND_W_ACC_IMM, RC_AND_W_IMM, RC_AND_WL_OPERANDS,
                RC_ANDQ_IMM, RC_ANDQ_OPERANDS}},
    {.words = {"or", SZ_BWL},   .quick_words = {"orq", SZ_WL}, .intel = "or",   .reg_rm = 0x08, .rm_reg = 0x0A, .acc_imm = 0x0C, .rm_imm = 0x80, .digit = 1, .lock = true,
     .checks = {RC_OR_B_ACC_IMM, RC_OR_B_IMM, RC_OR_B_OPERANDS, RC_OR_W_ACC_IMM, RC_OR_W_IMM, RC_OR_WL_OPERANDS,
                RC_ORQ_IMM, RC_ORQ_OPERANDS}},
    {.words = {"eor", SZ_BWL},  .quick_words = {"eorq", SZ_WL}, .intel = "xor",  .reg_rm = 0x30, .rm_reg = 0x32, .acc_imm = 0x34, .rm_imm = 0x80, .digit = 6, .lock = true,
     .checks = {RC_EOR_B_ACC_IMM, RC_EOR_B_IMM, RC_EOR_B_OPERANDS, RC_EOR_W_ACC_IMM, RC_EOR_W_IMM, RC_EOR_WL_OPERANDS,
                RC_EORQ_IMM, RC_EORQ_OPERANDS}},
    {.words = {"cmp", SZ_BWL},  .quick_words = {"cmpq", SZ_WL}, .intel = "cmp/cmps/scas",  .reg_rm = 0x38, .rm_reg = 0x3A, .acc_imm = 0x3C, .rm_imm = 0x80, .digit = 7, .strings = true,
     .checks = {RC_CMP_B_ACC_IMM, RC_CMP_B_IMM, RC_CMP_B_OPERANDS, RC_CMP_W_ACC_IMM, RC_CMP_W_IMM, RC_CMP_WL_OPERANDS,
                RC_CMPQ_IMM, RC_CMPQ_OPERANDS}},
    // TEST is symmetric: both register directions use the same opcode. It has no quick form.
    {.words = {"tst", SZ_BWL},                                   .intel = "test", .reg_rm = 0x84, .rm_reg = 0x84, .acc_imm = 0xA8, .rm_imm = 0xF6, .digit = 0,
     .checks = {RC_TST_B_ACC_IMM, RC_TST_B_IMM, RC_TST_B_OPERANDS, RC_TST_W_ACC_IMM, RC_TST_W_IMM, RC_TST_WL_OPERANDS,
                NO_CHECK, NO_CHECK}},
};
// clang-format on

void isa_alu(AsmState& a, const StatementWord& w);
