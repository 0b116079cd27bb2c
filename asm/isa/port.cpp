// The walker of the port rows.
#include "asm/isa/port.h"

#include "asm/core/output.h"

namespace {

void put_string(CodeUnits& u, const PortRow& row, WordSize size, const OperandDesc& str) {
    // The string form takes its repeat prefix first, then the address size, the operand size and,
    // for outs alone, a segment override.
    take_repeat(u, PREFIX_REP, PFX_REP);
    put_address_size_prefix(u, str);
    put_size_prefix(u, SP_SUFFIX, size);
    // OUTS reads DS:(E)SI unless overridden; INS always writes ES:(E)DI.
    if (row.string_segment) put_segment_prefix(u, str);
    put_byte(u, row.string_opcode);
}

void encode_port(AsmState& a, const PortRow& row, WordSize size) {
    OperandDesc op1, op2;
    read_parse_operand(a, op1);
    read_parse_operand(a, op2);
    // in names the port first (in.b #$60,r0) and out names it last (out.b r0,#$e9); choosing by
    // port_first lets one set of checks serve both directions.
    const OperandDesc& port = row.port_first ? op1 : op2;
    const OperandDesc& data = row.port_first ? op2 : op1;
    CodeUnits u(a);
    if (port.kind == OPK_IMM && is_acc(data)) {
        // E4 to E7 carry the port in one byte, so the immediate must be of byte class.
        if (imm_class(port) != SIZE_BYTE) fatal_error(a, row.port_imm);
        put_size_prefix(u, SP_SUFFIX, size);
        put_byte(u, row.imm_opcode);
        put_byte(u, port.value & 0xFF);
    } else if (is_reg(port, REG_DX) && is_acc(data)) {
        put_size_prefix(u, SP_SUFFIX, size);
        put_byte(u, row.dx_opcode);
    } else if (is_reg(port, REG_DX) && (data.kind == row.string16 || data.kind == row.string32)) {
        put_string(u, row, size, data);
    } else {
        fatal_error(a, row.operands);
    }
    emit_units(u);
}

}  // namespace

void isa_port(AsmState& a, const StatementWord& w) { encode_port(a, PORT_ROWS[w.row], w.size); }
