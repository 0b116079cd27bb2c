// The walkers of the shift tables.
#include "asm/isa/shift.h"

#include <cstring>

#include "asm/core/output.h"
#include "asm/front/reader.h"

namespace {

void put_single_shift(CodeUnits& u, const OperandDesc& dest, WordSize size, uint8_t byte_opcode, uint8_t digit) {
    // The prefixes come from the shifted operand.
    put_rm_prefixes(u, dest, SP_SUFFIX, size);
    // For .b the byte opcode is used; put_sized_opcode gives word and long the next one up.
    put_sized_opcode(u, op1(byte_opcode), size);
    put_modrm(u, digit, dest);
}

void single_shift(AsmState& a, const ShiftRow& row, WordSize size) {
    const bool byte_size = size == WS_B;
    // Both reports are chosen up front from the size, so every failure below reports for the right
    // form.
    const ReportCode count_check = byte_size ? row.count_b : row.count_wl;
    const ReportCode operands_check = byte_size ? row.operands_b : row.operands_wl;

    OperandDesc count;
    char* count_text = read_operand(a);
    // The short form is chosen on the text, so "#$1" or a symbol of value 1 keep the count byte.
    const bool count_is_one = text_equal(count_text, "#1");
    parse_operand(a, count_text, count);

    OperandDesc dest;
    read_operand_by(a, byte_size, dest);
    const bool dest_ok = is_rm_kind(dest.kind);

    CodeUnits u(a);
    // #1 takes the short form only with a valid destination. With a bad destination it falls to
    // the immediate branch and reports the operands.
    if (count_is_one && dest_ok) {
        put_single_shift(u, dest, size, SHIFT_ONE_OPCODE, row.digit);
    } else if (count.kind == OPK_IMM) {
        if (!dest_ok) fatal_error(a, operands_check);
        // The destination is checked before the count, so a bad destination is reported first; the
        // count must be of class SIZE_BYTE and only its low byte is emitted.
        if (imm_class(count) != SIZE_BYTE) fatal_error(a, count_check);
        put_single_shift(u, dest, size, SHIFT_IMM_OPCODE, row.digit);
        put_byte(u, count.value & 0xFF);
    } else if (is_reg(count, REG_COUNT) && dest_ok) {
        put_single_shift(u, dest, size, SHIFT_CL_OPCODE, row.digit);
    } else {
        fatal_error(a, operands_check);
    }
    emit_units(u);
}

// Copies text[from, to) into out as a NUL-terminated operand text.
void copy_part(const char* text, size_t from, size_t to, std::array<char, TEXT_BUF>& out) {
    const size_t n = to - from;
    std::memcpy(out.data(), text + from, n);
    out[n] = 0;
}

void double_shift(AsmState& a, const DoubleShiftRow& row, WordSize size) {
    OperandDesc count;
    // The count is the first operand; the register pair written with the separator is the second.
    read_parse_operand(a, count);

    // The source register is always two characters, on the side the separator points from.
    const char* pair = read_operand(a);
    const size_t len = std::strlen(pair);
    // The source is fixed at two characters: dsl "abcd<r1" has length 7 and sep 4, while dsr
    // "r1>abcd" has sep 2. len < 4 is tested before pair[sep] is read.
    const size_t sep = row.src_last ? len - 3 : 2;
    if (len < 4 || pair[sep] != row.separator) fatal_error(a, row.separator_check);

    std::array<char, TEXT_BUF> dest_text;
    std::array<char, TEXT_BUF> src_text;
    if (row.src_last) {
        // Each side goes into its own buffer so that parse_operand sees separate NUL-terminated
        // texts.
        copy_part(pair, 0, sep, dest_text);
        copy_part(pair, sep + 1, len, src_text);
    } else {
        copy_part(pair, 0, sep, src_text);
        copy_part(pair, sep + 1, len, dest_text);
    }
    OperandDesc dest;
    OperandDesc src;
    parse_operand(a, dest_text.data(), dest);
    parse_operand(a, src_text.data(), src);

    // The destination may be register or memory, but the source must be a register because it
    // fills the ModRM reg field.
    const bool operands_ok = is_rm_kind(dest.kind) && src.kind == OPK_REG;
    CodeUnits u(a);
    if (count.kind == OPK_IMM && operands_ok) {
        // The count's range is reported only once the operands are known to be valid.
        if (imm_class(count) != SIZE_BYTE) fatal_error(a, row.count);
        put_rm_prefixes(u, dest, SP_SUFFIX, size);
        // The same opcode serves word and long; the size reaches only put_rm_prefixes.
        put_opcode(u, row.opcode_imm);
        put_modrm_reg(u, src.reg, dest);
        put_byte(u, count.value & 0xFF);
    } else if (is_reg(count, REG_COUNT) && operands_ok) {
        put_rm_prefixes(u, dest, SP_SUFFIX, size);
        put_opcode(u, row.opcode_cl);
        put_modrm_reg(u, src.reg, dest);
    } else {
        fatal_error(a, row.operands);
    }
    emit_units(u);
}

}  // namespace

// Each entry point looks up its row by the statement word's row index and passes on its size.
void isa_shift(AsmState& a, const StatementWord& w) { single_shift(a, SHIFT_ROWS[w.row], w.size); }

void isa_double_shift(AsmState& a, const StatementWord& w) { double_shift(a, DOUBLE_SHIFT_ROWS[w.row], w.size); }
