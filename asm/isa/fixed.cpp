// The walker of the fixed rows.
#include "asm/isa/fixed.h"

#include <string_view>

#include "asm/core/output.h"
#include "asm/front/reader.h"

namespace {

// The base of adj_asc_mul and adj_asc_div: 10 for r0 alone, or the immediate of #base,r0.
int32_t read_adjust_base(AsmState& a, const FixedRow& row, const OperandDesc& first) {
    OperandDesc second;
    read_parse_operand(a, second);
    if (first.kind == OPK_IMM && is_acc(second)) {
        if (imm_class(first) != SIZE_BYTE) fatal_error(a, row.value_check);
        return first.value;
    }
    if (!is_acc(first) || second.kind != OPK_NONE) fatal_error(a, row.operand_check);
    return ADJUST_DEFAULT_BASE;
}

void encode_fixed(AsmState& a, const FixedRow& row, WordSize size) {
    Opcode opcode = row.opcode;
    int32_t base = 0;
    if (row.operands != FO_NOT_READ) {
        OperandDesc x;
        read_parse_operand(a, x);
        switch (row.operands) {
        case FO_NOT_READ: break;
        case FO_ACC:
            if (!is_acc(x)) fatal_error(a, row.operand_check);
            break;
        case FO_ACC_OR_BASE: base = read_adjust_base(a, row, x); break;
        case FO_FRAME:
            if (!is_reg(x, REG_FRAME)) fatal_error(a, row.operand_check);
            break;
        case FO_REG_PLUS:
            if (x.kind != OPK_REG) fatal_error(a, row.operand_check);
            opcode.bytes[opcode.len - 1] = static_cast<uint8_t>(opcode.bytes[opcode.len - 1] + reg_code(x.reg));
            break;
        case FO_EXT:
        case FO_LINK:
        case FO_TRAP: break;
        }
    }
    CodeUnits u(a);
    put_size_prefix(u, row.size_prefix, size);
    put_opcode(u, opcode);
    if (row.operands == FO_ACC_OR_BASE) put_byte(u, base & 0xFF);
    emit_units(u);
}

// The accumulator extensions compare their operand texts: only "r0" and "r1|r0" are forms,
// and the operand-size prefix is out before the first is looked at.
void encode_ext(AsmState& a, const FixedRow& row, WordSize size) {
    CodeUnits u(a);
    put_size_prefix(u, row.size_prefix, size);
    emit_units(u);
    if (std::string_view(read_operand(a)) != "r0") fatal_error(a, row.operand_check);
    std::string_view second = read_operand(a);
    if (second.empty())
        put_opcode(u, row.opcode);
    else if (second == "r1|r0")
        put_opcode(u, next_opcode(row.opcode));  // CWD, CDQ follow CBW, CWDE
    else
        fatal_error(a, row.second_operand_check);
    emit_units(u);
}

// ENTER takes a 16-bit frame size in both sizes, so a long frame size is refused for .l as
// well rather than cut to its low word.
void encode_link(AsmState& a, const FixedRow& row, WordSize size) {
    OperandDesc frame_reg, frame_size, level;
    read_parse_operand(a, frame_reg);
    read_parse_operand(a, frame_size);
    read_parse_operand(a, level);
    if (!is_reg(frame_reg, REG_FRAME) || frame_size.kind != OPK_IMM || level.kind != OPK_IMM)
        fatal_error(a, row.operand_check);
    if (imm_class(frame_size) == SIZE_LONG) fatal_error(a, row.value_check);
    if (level.value < 0 || level.value > LINK_LEVEL_MAX) fatal_error(a, RC_LINK_LEVEL);
    CodeUnits u(a);
    put_size_prefix(u, row.size_prefix, size);
    put_opcode(u, row.opcode);
    put_word(u, frame_size.value);
    put_byte(u, level.value);
    emit_units(u);
}

// The breakpoint interrupt has its own one-byte opcode, so `trap #3` is a byte shorter
// than every other vector.
void encode_trap(AsmState& a, const FixedRow& row) {
    OperandDesc op;
    read_parse_operand(a, op);
    if (op.kind != OPK_IMM) fatal_error(a, row.operand_check);
    if (imm_class(op) != SIZE_BYTE) fatal_error(a, row.value_check);
    CodeUnits u(a);
    if (op.value == BREAKPOINT_VECTOR) {
        put_byte(u, INT3_OPCODE);
    } else {
        put_opcode(u, row.opcode);
        put_byte(u, op.value);
    }
    emit_units(u);
}

}  // namespace

void isa_fixed(AsmState& a, const StatementWord& w) {
    const FixedRow& row = FIXED_ROWS[w.row];
    switch (row.operands) {
    case FO_EXT: encode_ext(a, row, w.size); break;
    case FO_LINK: encode_link(a, row, w.size); break;
    case FO_TRAP: encode_trap(a, row); break;
    default: encode_fixed(a, row, w.size); break;
    }
}
