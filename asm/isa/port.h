// Port input and output: in and out with an immediate port, with the port in r1 (DX), and the
// string forms INS and OUTS.
#pragma once

#include "asm/isa/kit.h"

// One row per direction and width. The data operand is the accumulator or a string operand,
// the port operand an immediate or r1; `in` names the port first, `out` last.
struct PortRow {
    PortOp op;
    bool byte;
    bool port_first;
    uint32_t string16, string32;  // the string operand kinds of this direction
    bool string_segment;          // the string source may take a segment override
    uint8_t imm_opcode, dx_opcode, string_opcode;
    ReportCode port_imm;  // port immediate not of class SIZE_BYTE
    ReportCode operands;  // operands that fit no form
};

// clang-format off
inline constexpr PortRow PORT_ROWS[] = {
    {PORT_IN,  true,  true,  OPK_STRDST16, OPK_STRDST32, false, 0xE4, 0xEC, 0x6C, RC_IN_B_PORT,   RC_IN_B_OPERANDS},
    {PORT_IN,  false, true,  OPK_STRDST16, OPK_STRDST32, false, 0xE5, 0xED, 0x6D, RC_IN_WL_PORT,  RC_IN_WL_OPERANDS},
    {PORT_OUT, true,  false, OPK_STRSRC16, OPK_STRSRC32, true,  0xE6, 0xEE, 0x6E, RC_OUT_B_PORT,  RC_OUT_B_OPERANDS},
    {PORT_OUT, false, false, OPK_STRSRC16, OPK_STRSRC32, true,  0xE7, 0xEF, 0x6F, RC_OUT_WL_PORT, RC_OUT_WL_OPERANDS},
};
// clang-format on

void isa_port(AsmState& a, const StatementWord& w);
