// The bit test and modify instructions (btst, bset, bclr, bchg) with an immediate or register
// bit number, and the flag instructions they name on sr (stc, cli, cmc, ...).
#pragma once

#include "asm/isa/kit.h"

struct BitRow {
    WordSpec words;
    std::string_view intel;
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
    {.words = {"btst", SZ_WL}, .intel = "bt", .digit = 4, .reg_opcode = op2(0xA3),              .imm = RC_BTST_IMM,                       .operands = RC_BTST_OPERANDS},
    {.words = {"bset", SZ_WL}, .intel = "bts", .digit = 5, .reg_opcode = op2(0xAB), .lock = true, .imm = RC_BSET_IMM, .flag = RC_BSET_FLAG, .operands = RC_BSET_OPERANDS},
    {.words = {"bclr", SZ_WL}, .intel = "btr", .digit = 6, .reg_opcode = op2(0xB3), .lock = true, .imm = RC_BCLR_IMM, .flag = RC_BCLR_FLAG, .operands = RC_BCLR_OPERANDS},
    {.words = {"bchg", SZ_WL}, .intel = "btc", .digit = 7, .reg_opcode = op2(0xBB), .lock = true, .imm = RC_BCHG_IMM, .flag = RC_BCHG_FLAG, .operands = RC_BCHG_OPERANDS},
};
// clang-format on

// A bit number on `sr` names a flag: the instructions that set, clear or flip it.
struct FlagBitRow {
    uint8_t bit_row;  // the row of BIT_ROWS: 1 bset, 2 bclr, 3 bchg
    int32_t bit;
    Opcode opcode;
    std::string_view intel;
};

// clang-format off
inline constexpr FlagBitRow FLAG_BIT_ROWS[] = {
    {.bit_row = 1, .bit = 0,  .opcode = op1(0xF9), .intel = "stc"},  // bset: stc
    {.bit_row = 1, .bit = 9,  .opcode = op1(0xFB), .intel = "sti"},  // bset: sti
    {.bit_row = 1, .bit = 10, .opcode = op1(0xFD), .intel = "std"},  // bset: std
    {.bit_row = 2, .bit = 0,  .opcode = op1(0xF8), .intel = "clc"},  // bclr: clc
    {.bit_row = 2, .bit = 3,  .opcode = op2(0x06), .intel = "clts"},  // bclr: clts
    {.bit_row = 2, .bit = 9,  .opcode = op1(0xFA), .intel = "cli"},  // bclr: cli
    {.bit_row = 2, .bit = 10, .opcode = op1(0xFC), .intel = "cld"},  // bclr: cld
    {.bit_row = 3, .bit = 0,  .opcode = op1(0xF5), .intel = "cmc"},  // bchg: cmc
};
// clang-format on

void isa_bit(AsmState& a, const StatementWord& w);
