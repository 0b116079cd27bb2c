// The walker of the port rows.
#include "asm/isa/port.h"

#include "asm/core/output.h"

namespace {

void encode_string(AsmState& a, const PortRow& row, WordSize size, const OperandDesc& str) {
    take_repeat(a, PREFIX_REP, PFX_REP);
    emit_address_size_prefix(a, str);
    emit_size_prefix(a, SP_SUFFIX, size);
    // OUTS reads DS:(E)SI unless overridden; INS always writes ES:(E)DI.
    if (row.string_segment) emit_segment_prefix(a, str);
    emit_byte(a, row.string_opcode);
}

void encode_port(AsmState& a, const PortRow& row, WordSize size) {
    OperandDesc op1, op2;
    read_parse_operand(a, op1);
    read_parse_operand(a, op2);
    const OperandDesc& port = row.port_first ? op1 : op2;
    const OperandDesc& data = row.port_first ? op2 : op1;
    if (port.kind == OPK_IMM && is_acc(data)) {
        if (imm_class(port) != SIZE_BYTE) fatal_error(a, row.port_imm);
        emit_size_prefix(a, SP_SUFFIX, size);
        emit_byte(a, row.imm_opcode);
        emit_byte(a, port.value & 0xFF);
    } else if (is_reg(port, REG_DX) && is_acc(data)) {
        emit_size_prefix(a, SP_SUFFIX, size);
        emit_byte(a, row.dx_opcode);
    } else if (is_reg(port, REG_DX) && (data.kind == row.string16 || data.kind == row.string32)) {
        encode_string(a, row, size, data);
    } else {
        fatal_error(a, row.operands);
    }
}

}  // namespace

void isa_port(AsmState& a, const StatementWord& w) { encode_port(a, PORT_ROWS[w.row], w.size); }
