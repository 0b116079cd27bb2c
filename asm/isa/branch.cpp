// The walkers of the control transfer tables.
#include "asm/isa/branch.h"

#include <cstring>

#include "asm/core/output.h"
#include "asm/front/expr.h"
#include "asm/front/reader.h"

namespace {

// ---- relative branches ------------------------------------------------------------------

// Relative to the first byte after the instruction: the prefixes and opcode have already
// advanced the address counter, only the displacement field itself is still to come.
void emit_displacement(AsmState& a, int32_t target, int32_t width, ReportCode range) {
    int32_t d = wrap_sub(target, wrap_add(address_counter(a), width));
    if (a.pass2 && range != NO_CHECK) {
        int32_t limit = width == 1 ? 128 : 32768;
        if (d < -limit || d > limit - 1) fatal_error(a, range);
    }
    if (width == 1)
        emit_byte(a, d);
    else if (width == 2)
        emit_word(a, d);
    else
        emit_dword(a, d);
}

int32_t read_target(AsmState& a) {
    int32_t target = 0;
    evaluate_expression(a, read_operand(a), &target);
    return target;
}

// Only the operand-size prefix words belong to a short branch; lock and the repeat prefixes
// stay pending so that the statement end refuses them.
void consume_size_prefix_word(AsmState& a) {
    if (a.pending_prefix == PREFIX_WORD) {
        a.pending_prefix = PREFIX_NONE;
        emit_operand_size_prefix(a, false);
    } else if (a.pending_prefix == PREFIX_LONG) {
        a.pending_prefix = PREFIX_NONE;
        emit_operand_size_prefix(a, true);
    }
}

void emit_short_branch(AsmState& a, int32_t opcode) {
    int32_t target = read_target(a);
    consume_size_prefix_word(a);
    emit_byte(a, opcode);
    emit_displacement(a, target, 1, RC_SHORT_BRANCH_RANGE);
}

void encode_relative(AsmState& a, const RelativeForm& f, int32_t cond) {
    int32_t opcode = f.op == BRANCH_BCC ? f.opcode + cond : f.opcode;
    switch (f.shape) {
    case REL_SHORT: emit_short_branch(a, opcode); return;
    case REL_NEAR: {
        int32_t target = read_target(a);
        emit_operand_size_prefix(a, f.size == WS_L);
        if (f.lead_0f) emit_byte(a, OPCODE_ESCAPE);
        emit_byte(a, opcode);
        emit_displacement(a, target, f.width, f.range);
        return;
    }
    case REL_COUNT: {
        OperandDesc counter;
        read_parse_operand(a, counter);
        if (!is_reg(counter, REG_COUNT)) fatal_error(a, f.counter);
        [[fallthrough]];
    }
    case REL_CXZ:
        // The address-size prefix picks CX or ECX as the counter.
        if (f.counter_long != a.seg32) emit_byte(a, PFX_ADDRESS_SIZE);
        emit_short_branch(a, opcode);
        return;
    }
}

// ---- jumps and calls through an operand or to a far pointer ------------------------------

bool is_long_size(WordSize size) { return size == WS_L || size == WS_WL || size == WS_LL; }

bool parenthesised(const char* text, size_t len) { return len >= 2 && text[0] == '(' && text[len - 1] == ')'; }

// Parses the inside of "(...)" in place.
void parse_inside_parens(AsmState& a, char* text, size_t len, OperandDesc& op) {
    text[len - 1] = 0;
    parse_operand(a, text + 1, op);
}

void emit_indirect(AsmState& a, const OperandDesc& op, bool is_long, int32_t digit) {
    emit_rm_prefixes(a, op, is_long ? SP_LONG : SP_WORD, WS_NONE);
    emit_byte(a, INDIRECT_OPCODE);
    emit_modrm(a, digit, op);
}

int32_t evaluate_word_field(AsmState& a, const char* text, ReportCode range) {
    int32_t value = 0;
    evaluate_expression(a, text, &value);
    if (value < 0 || value > 0xFFFF) fatal_error(a, range);
    return value;
}

void encode_far_pointer(AsmState& a, const TransferForm& f, WordSize size, char* text) {
    char* colon = std::strchr(text, ':');
    if (colon == nullptr) fatal_error(a, f.no_colon);
    *colon = 0;
    const char* offset_text = colon + 1;
    emit_operand_size_prefix(a, size == WS_WL);
    emit_byte(a, f.far_opcode);
    if (size == WS_WL) {
        int32_t offset = 0;
        evaluate_expression(a, offset_text, &offset);
        emit_dword(a, offset);
    } else {
        emit_word(a, evaluate_word_field(a, offset_text, f.offset));
    }
    // The selector is written after the offset, so it is checked after the offset is out.
    emit_word(a, evaluate_word_field(a, text, f.selector));
}

void encode_transfer(AsmState& a, const TransferForm& f, WordSize size) {
    char* text = read_operand(a);
    size_t len = std::strlen(text);
    OperandDesc op;
    if (size == WS_W || size == WS_L) {
        if (!parenthesised(text, len)) fatal_error(a, f.near_parenthesis);
        parse_inside_parens(a, text, len, op);
        if (!is_rm_kind(op.kind)) fatal_error(a, f.near_operand);
        emit_indirect(a, op, size == WS_L, f.near_digit);
        return;
    }
    if (len > 0 && text[0] == '(') {
        if (!parenthesised(text, len)) fatal_error(a, f.far_parenthesis);
        parse_inside_parens(a, text, len, op);
        if (!is_mem_kind(op.kind)) fatal_error(a, f.far_operand);
        emit_indirect(a, op, size == WS_WL, f.far_digit);
        return;
    }
    encode_far_pointer(a, f, size, text);
}

// ---- returns and software interrupts --------------------------------------------------------

void encode_return(AsmState& a, const ReturnForm& f) {
    OperandDesc op;
    read_parse_operand(a, op);
    emit_size_prefix(a, is_long_size(f.size) ? SP_LONG : SP_WORD, WS_NONE);
    if (op.kind == OPK_NONE) {
        emit_byte(a, f.plain_opcode);
    } else if (op.kind == OPK_IMM) {
        if (imm_class(op) == SIZE_LONG) fatal_error(a, f.long_imm);
        emit_byte(a, f.imm_opcode);
        emit_word(a, op.value);
    } else {
        fatal_error(a, f.operand);
    }
}

// The breakpoint interrupt has its own one-byte opcode, so `trap #3` is a byte shorter
// than every other vector.
void encode_trap(AsmState& a) {
    OperandDesc op;
    read_parse_operand(a, op);
    if (op.kind != OPK_IMM) fatal_error(a, RC_TRAP_OPERAND);
    if (imm_class(op) != SIZE_BYTE) fatal_error(a, RC_TRAP_IMM);
    if (op.value == BREAKPOINT_VECTOR) {
        emit_byte(a, INT3_OPCODE);
    } else {
        emit_byte(a, INT_OPCODE);
        emit_byte(a, op.value);
    }
}

}  // namespace

void isa_branch(AsmState& a, const StatementWord& w) {
    if (const RelativeForm* f = find_row<RelativeForm>(
            RELATIVE_FORMS, [&](const RelativeForm& r) { return r.op == w.op && r.size == w.size; })) {
        encode_relative(a, *f, w.cond);
        return;
    }
    if (const TransferForm* f =
            find_row<TransferForm>(TRANSFER_FORMS, [&](const TransferForm& r) { return r.op == w.op; })) {
        encode_transfer(a, *f, w.size);
        return;
    }
    if (w.op == BRANCH_RTS) {
        if (const ReturnForm* f =
                find_row<ReturnForm>(RETURN_FORMS, [&](const ReturnForm& r) { return r.size == w.size; })) {
            encode_return(a, *f);
            return;
        }
    }
    if (w.op == BRANCH_TRAP) {
        encode_trap(a);
        return;
    }
    unknown_statement_word(a);
}
