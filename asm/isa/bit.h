// The bit test and modify instructions (btst, bset, bclr, bchg) with an immediate or register
// bit number, and the flag instructions they name on sr (stc, cli, cmc, ...).
#pragma once

#include "asm/isa/kit.h"

struct BitRow {
    BitOp op;
    uint8_t digit;      // 0F BA /digit with an immediate bit number
    Opcode reg_opcode;  // with a register bit number
    bool lock;          // lock accepted when the destination is memory
    ReportCode imm;     // the bit number is not a byte value
    ReportCode flag;    // NO_CHECK: no flag-bit forms, sr is refused as an operand
    ReportCode operands;
};

constexpr Opcode BIT_IMM_OPCODE = op2(0xBA);

// clang-format off
inline constexpr BitRow BIT_ROWS[] = {
    {BIT_BTST, 4, op2(0xA3), false, RC_BTST_IMM, NO_CHECK,     RC_BTST_OPERANDS},
    {BIT_BSET, 5, op2(0xAB), true,  RC_BSET_IMM, RC_BSET_FLAG, RC_BSET_OPERANDS},
    {BIT_BCLR, 6, op2(0xB3), true,  RC_BCLR_IMM, RC_BCLR_FLAG, RC_BCLR_OPERANDS},
    {BIT_BCHG, 7, op2(0xBB), true,  RC_BCHG_IMM, RC_BCHG_FLAG, RC_BCHG_OPERANDS},
};
// clang-format on

// A bit number on `sr` names a flag: the instructions that set, clear or flip it.
struct FlagBitRow {
    BitOp op;
    int32_t bit;
    Opcode opcode;
};

// clang-format off
inline constexpr FlagBitRow FLAG_BIT_ROWS[] = {
    {BIT_BSET, 0,  op1(0xF9)},  // stc
    {BIT_BSET, 9,  op1(0xFB)},  // sti
    {BIT_BSET, 10, op1(0xFD)},  // std
    {BIT_BCLR, 0,  op1(0xF8)},  // clc
    {BIT_BCLR, 3,  op2(0x06)},  // clts
    {BIT_BCLR, 9,  op1(0xFA)},  // cli
    {BIT_BCLR, 10, op1(0xFC)},  // cld
    {BIT_BCHG, 0,  op1(0xF5)},  // cmc
};
// clang-format on

void isa_bit(AsmState& a, const StatementWord& w);
