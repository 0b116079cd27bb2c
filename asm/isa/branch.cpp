// The walkers of the control transfer tables.
#include "asm/isa/branch.h"

#include <cstring>

#include "asm/core/output.h"
#include "asm/front/expr.h"
#include "asm/front/reader.h"

namespace {

// ---- relative branches ------------------------------------------------------------------

// Relative to the first byte after the instruction: the address counter plus the gathered
// prefixes and opcode, then the displacement field itself.
void put_displacement(CodeUnits& u, int32_t target, int32_t width, ReportCode range) {
    // d = target − (address counter + bytes gathered so far + width). With the counter at 0x100,
    // one opcode byte and width 1, the next instruction starts at 0x102, so a target of 0x110
    // gives d = 0x0E.
    int32_t d = wrap_sub(target, wrap_add(address_counter(u.a), u.bytes + width));
    u.a.replay.fixed = false;  // the distance depends on where the statement stands
    if (u.a.pass2 && range != NO_CHECK) {
        // A 1-byte field accepts −128..127 and a 2-byte field −32768..32767. The check runs on
        // pass 2 only, and the 4-byte rows carry NO_CHECK.
        int32_t limit = width == 1 ? 128 : 32768;
        if (d < -limit || d > limit - 1) stop_after(u, range);
    }
    if (width == 1)
        put_byte(u, d);
    else if (width == 2)
        put_word(u, d);
    else
        put_dword(u, d);
}

int32_t read_target(AsmState& a) {
    int32_t target = 0;
    evaluate_expression(a, read_operand(a), &target);
    return target;
}

// Only the operand-size prefix words belong to a short branch; lock and the repeat prefixes
// stay pending so that the statement end refuses them.
void consume_size_prefix_word(CodeUnits& u) {
    if (u.a.pending_prefix == PREFIX_WORD) {
        u.a.pending_prefix = PREFIX_NONE;
        put_operand_size_prefix(u, false);
    } else if (u.a.pending_prefix == PREFIX_LONG) {
        u.a.pending_prefix = PREFIX_NONE;
        put_operand_size_prefix(u, true);
    }
}

void emit_short_branch(AsmState& a, int32_t opcode) {
    int32_t target = read_target(a);
    CodeUnits u(a);
    // The size prefix goes into u before the opcode, so u.bytes counts it when put_displacement
    // measures from the instruction's end.
    consume_size_prefix_word(u);
    put_byte(u, opcode);
    put_displacement(u, target, 1, RC_SHORT_BRANCH_RANGE);
    emit_units(u);
}

void encode_relative(AsmState& a, const RelativeForm& f, WordSize size, int32_t cond) {
    // Conditional rows add the condition number to the base opcode: base 0x70 with condition 4
    // gives 0x74.
    int32_t opcode = f.words.per_condition ? f.opcode + cond : f.opcode;
    switch (f.shape) {
    case REL_SHORT: emit_short_branch(a, opcode); return;
    case REL_NEAR: {
        int32_t target = read_target(a);
        CodeUnits u(a);
        put_operand_size_prefix(u, size == WS_L);
        // The 0x0F escape is also gathered into u, so it counts in the displacement base.
        if (f.lead_0f) put_byte(u, OPCODE_ESCAPE);
        put_byte(u, opcode);
        put_displacement(u, target, f.width, f.range);
        emit_units(u);
        return;
    }
    case REL_COUNT: {
        OperandDesc counter;
        read_parse_operand(a, counter);
        // The count forms take r2 as the first operand and the target as the second, then share
        // the CXZ encoding below.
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

// True for any text of two or more characters that starts with '(' and ends with ')', including
// "()".
bool parenthesised(const char* text, size_t len) { return len >= 2 && text[0] == '(' && text[len - 1] == ')'; }

// Parses the inside of "(...)" in place.
void parse_inside_parens(AsmState& a, char* text, size_t len, OperandDesc& op) {
    // Overwrites the closing ')' with a terminator, so the operand text is changed in place.
    text[len - 1] = 0;
    parse_operand(a, text + 1, op);
}

void emit_indirect(AsmState& a, const OperandDesc& op, bool is_long, int32_t digit) {
    CodeUnits u(a);
    put_rm_prefixes(u, op, is_long ? SP_LONG : SP_WORD, WS_NONE);
    put_byte(u, INDIRECT_OPCODE);
    put_modrm(u, digit, op);
    emit_units(u);
}

// Accepts 0..65535 only. A negative value such as −1 is refused rather than wrapped to 0xFFFF.
int32_t evaluate_word_field(AsmState& a, const char* text, ReportCode range) {
    int32_t value = 0;
    evaluate_expression(a, text, &value);
    if (value < 0 || value > 0xFFFF) fatal_error(a, range);
    return value;
}

// The operand is "selector:offset". Writing a terminator over the colon leaves text as the
// selector. The bytes go out as opcode, then offset (4 bytes for .wl, a checked word otherwise),
// then the selector word.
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
    // .w and .l are near indirect: the operand must be written in parentheses and be a register or
    // memory operand.
    if (size == WS_W || size == WS_L) {
        if (!parenthesised(text, len)) fatal_error(a, f.near_parenthesis);
        parse_inside_parens(a, text, len, op);
        if (!is_rm_kind(op.kind)) fatal_error(a, f.near_operand);
        emit_indirect(a, op, size == WS_L, f.near_digit);
        return;
    }
    // A far form that starts with '(' goes indirect through memory, with .wl picking the
    // long-sized prefix. Any other text is a direct far pointer.
    if (len > 0 && text[0] == '(') {
        if (!parenthesised(text, len)) fatal_error(a, f.far_parenthesis);
        parse_inside_parens(a, text, len, op);
        if (!is_mem_kind(op.kind)) fatal_error(a, f.far_operand);
        emit_indirect(a, op, size == WS_WL, f.far_digit);
        return;
    }
    encode_far_pointer(a, f, size, text);
}

// ---- returns ---------------------------------------------------------------------------------

void encode_return(AsmState& a, const ReturnForm& f, WordSize size) {
    OperandDesc op;
    read_parse_operand(a, op);
    CodeUnits u(a);
    // The .l, .wl and .ll suffixes take the long-size prefix, and every other suffix takes the
    // word size.
    put_size_prefix(u, is_long_size(size) ? SP_LONG : SP_WORD, WS_NONE);
    if (op.kind == OPK_NONE) {
        put_byte(u, f.plain_opcode);
    } else if (op.kind == OPK_IMM) {
        // Only a long-class immediate is refused. The pop count is always written as a word.
        if (imm_class(op) == SIZE_LONG) stop_after(u, f.long_imm);
        put_byte(u, f.imm_opcode);
        put_word(u, op.value);
    } else {
        stop_after(u, f.operand);
    }
    emit_units(u);
}

}  // namespace

// w.row selects the form, and w.cond is the number added to the opcode of the per-condition rows.
void isa_relative(AsmState& a, const StatementWord& w) { encode_relative(a, RELATIVE_FORMS[w.row], w.size, w.cond); }

void isa_transfer(AsmState& a, const StatementWord& w) { encode_transfer(a, TRANSFER_FORMS[w.row], w.size); }

void isa_return(AsmState& a, const StatementWord& w) { encode_return(a, RETURN_FORMS[w.row], w.size); }
