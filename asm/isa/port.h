// Port input and output: in and out with an immediate port, with the port in r1 (DX), and the
// string forms INS and OUTS.
#pragma once

#include "asm/isa/kit.h"

// One row per direction and width. The data operand is the accumulator or a string operand,
// the port operand an immediate or r1; `in` names the port first, `out` last.
struct PortRow {
    WordSpec words;
    std::string_view intel;
    bool port_first;              // in: the port is operand 1; out: operand 2
    uint32_t string16, string32;  // the string operand kinds of this direction
    bool string_segment = false;  // the string source may take a segment override
    uint8_t imm_opcode, dx_opcode, string_opcode;
    ReportCode port_imm;  // port immediate not of class SIZE_BYTE
    ReportCode operands;  // operands that fit no form
};

// clang-format off
inline constexpr PortRow PORT_ROWS[] = {
    {.words = {"in", SZ_B}, .intel = "in/insb",   .port_first = true,  .string16 = OPK_STRDST16, .string32 = OPK_STRDST32,
     .imm_opcode = 0xE4, .dx_opcode = 0xEC, .string_opcode = 0x6C, .port_imm = RC_IN_B_PORT,   .operands = RC_IN_B_OPERANDS},
    {.words = {"in", SZ_WL}, .intel = "in/insw/insd",  .port_first = true,  .string16 = OPK_STRDST16, .string32 = OPK_STRDST32,
     .imm_opcode = 0xE5, .dx_opcode = 0xED, .string_opcode = 0x6D, .port_imm = RC_IN_WL_PORT,  .operands = RC_IN_WL_OPERANDS},
    {.words = {"out", SZ_B}, .intel = "out/outsb",  .port_first = false, .string16 = OPK_STRSRC16, .string32 = OPK_STRSRC32, .string_segment = true,
     .imm_opcode = 0xE6, .dx_opcode = 0xEE, .string_opcode = 0x6E, .port_imm = RC_OUT_B_PORT,  .operands = RC_OUT_B_OPERANDS},
    {.words = {"out", SZ_WL}, .intel = "out/outsw/outsd", .port_first = false, .string16 = OPK_STRSRC16, .string32 = OPK_STRSRC32, .string_segment = true,
     .imm_opcode = 0xE7, .dx_opcode = 0xEF, .string_opcode = 0x6F, .port_imm = RC_OUT_WL_PORT, .operands = RC_OUT_WL_OPERANDS},
};
// clang-format on

void isa_port(AsmState& a, const StatementWord& w);
