// The bit test and modify instructions (btst, bset, bclr, bchg) with an immediate or register
// bit number, and the flag instructions they name on sr (stc, cli, cmc, ...).
#pragma once

#include "asm/isa/kit.h"

struct BitRow {
    WordSpec words;
    uint8_t digit;               // 0F BA /digit with an immediate bit number
    Opcode reg_opcode;           // with a register bit number
    bool lock = false;           // lock accepted when the destination is memory
    ReportCode imm;              // the bit number is not a byte value
    ReportCode flag = NO_CHECK;  // NO_CHECK: no flag-bit forms, sr is refused as an operand
    ReportCode operands;
};

constexpr Opcode BIT_IMM_OPCODE = op2(0xBA);

// clang-format off
inline constexpr BitRow BIT_ROWS[] = {
    {.words = {"btst", SZ_WL}, .digit = 4, .reg_opcode = op2(0xA3),              .imm = RC_BTST_IMM,                       .operands = RC_BTST_OPERANDS},
    {.words = {"bset", SZ_WL}, .digit = 5, .reg_opcode = op2(0xAB), .lock = true, .imm = RC_BSET_IMM, .flag = RC_BSET_FLAG, .operands = RC_BSET_OPERANDS},
    {.words = {"bclr", SZ_WL}, .digit = 6, .reg_opcode = op2(0xB3), .lock = true, .imm = RC_BCLR_IMM, .flag = RC_BCLR_FLAG, .operands = RC_BCLR_OPERANDS},
    {.words = {"bchg", SZ_WL}, .digit = 7, .reg_opcode = op2(0xBB), .lock = true, .imm = RC_BCHG_IMM, .flag = RC_BCHG_FLAG, .operands = RC_BCHG_OPERANDS},
};
// clang-format on

// A bit number on `sr` names a flag: the instructions that set, clear or flip it.
struct FlagBitRow {
    uint8_t bit_row;  // the row of BIT_ROWS: 1 bset, 2 bclr, 3 bchg
    int32_t bit;
    Opcode opcode;
};

// clang-format off
inline constexpr FlagBitRow FLAG_BIT_ROWS[] = {
    {.bit_row = 1, .bit = 0,  .opcode = op1(0xF9)},  // bset: stc
    {.bit_row = 1, .bit = 9,  .opcode = op1(0xFB)},  // bset: sti
    {.bit_row = 1, .bit = 10, .opcode = op1(0xFD)},  // bset: std
    {.bit_row = 2, .bit = 0,  .opcode = op1(0xF8)},  // bclr: clc
    {.bit_row = 2, .bit = 3,  .opcode = op2(0x06)},  // bclr: clts
    {.bit_row = 2, .bit = 9,  .opcode = op1(0xFA)},  // bclr: cli
    {.bit_row = 2, .bit = 10, .opcode = op1(0xFC)},  // bclr: cld
    {.bit_row = 3, .bit = 0,  .opcode = op1(0xF5)},  // bchg: cmc
};
// clang-format on

void isa_bit(AsmState& a, const StatementWord& w);
