// Expression evaluator: an operator-precedence scan with an operator stack and a value stack.
#include "asm/front/expr.h"

#include <cstring>
#include <string_view>

#include "asm/core/report.h"
#include "asm/core/watch.h"
#include "asm/front/symbols.h"

namespace {

// Operator codes: code / 4 is the precedence group, lower binds tighter.
enum OpCode : int32_t {
    // Codes 0 to 2 form the prefix group: reduce treats every code up to OP_NEG as unary, so
    // "-2*3" negates 2 before the multiply and gives -6.
    OP_NOT = 0,
    OP_COMPL = 1,
    OP_NEG = 2,
    OP_MUL = 4,
    OP_DIV = 5,
    OP_REM = 6,
    OP_ADD = 8,
    OP_SUB = 9,
    OP_SHL = 12,
    OP_SHR = 13,
    OP_LT = 16,
    OP_GT = 17,
    OP_LE = 18,
    OP_GE = 19,
    OP_EQ = 20,
    OP_NE = 21,
    OP_AND = 24,
    OP_XOR = 28,
    OP_OR = 32,
    OP_LAND = 36,
    OP_LOR = 40,
    // The codes from OP_END up lie above every binary group, so an arriving end or ')' reduces all
    // pending binary operators down to the nearest open parenthesis.
    OP_END = 44,
    OP_OPEN = 48,
    OP_CLOSE = 49,
    OP_BOTTOM = 52,
};

// Checked before each operand; between two checks each stack grows by at most one entry, which the
// two extra slots of the arrays take.
constexpr int32_t STACK_LIMIT = 20;

struct ExprStacks {
    int32_t ops[STACK_LIMIT + 2];
    int32_t op_count = 0;  // entries above the bottom marker
    int32_t values[STACK_LIMIT + 2];
    int32_t value_count = 0;
};

// An empty stack reads as OP_BOTTOM, above every limit reduce uses, so reduction stops there.
int32_t top_op(const ExprStacks& s) { return s.op_count == 0 ? OP_BOTTOM : s.ops[s.op_count - 1]; }

bool is_hex_digit(int32_t c) { return HEX_DIGIT_VALUE[static_cast<uint8_t>(c)] <= 15; }

int32_t hex_value(int32_t c) { return HEX_DIGIT_VALUE[static_cast<uint8_t>(c)]; }

// Packs the characters first-high: 'ab' gives 'a' * 256 + 'b'.
uint32_t read_char_constant(AsmState& a, const char*& p) {
    const int32_t delimiter = static_cast<uint8_t>(*p++);
    uint32_t v = 0;
    for (int count = 0;; ++count) {
        int32_t c = static_cast<uint8_t>(*p);
        if (c == delimiter) {
            ++p;
            return v;
        }
        // Four characters fill the 32 bits; a fifth before the closing quote is reported.
        if (count == 4) fatal_error(a, RC_CHAR_CONSTANT_TOO_LONG);
        // An unclosed constant ends at the text's zero byte and keeps what was read.
        if (c == 0) return v;
        v = v * 256u + static_cast<uint32_t>(c);
        ++p;
    }
}

// Reads one constant or symbol; false when the symbol is not defined (yet).
bool parse_primary(AsmState& a, const char*& p, int32_t* value) {
    uint32_t v = 0;
    int32_t c = static_cast<uint8_t>(*p);
    // Decimal, hex and binary digits accumulate unsigned, so an overlong number wraps modulo 2^32;
    // a lone '$' or '%' gives 0.
    if (c >= '0' && c <= '9') {
        while (*p >= '0' && *p <= '9') v = v * 10u + static_cast<uint32_t>(*p++ - '0');
    } else if (c == '$') {
        ++p;
        while (is_hex_digit(static_cast<uint8_t>(*p))) v = v * 16u + static_cast<uint32_t>(hex_value(*p++));
    } else if (c == '%') {
        ++p;
        while (*p == '0' || *p == '1') v = v * 2u + static_cast<uint32_t>(*p++ - '0');
    } else if (c == '\'' || c == '"') {
        v = read_char_constant(a, p);
    } else {
        const char* start = p;
        while (is_name_char(static_cast<uint8_t>(*p))) ++p;
        const std::string_view name(start, static_cast<size_t>(p - start));
        int32_t index = find_symbol(a, name);
        a.replay.fixed = false;  // the value may differ in pass 2
        if (a.watch) a.watch->used(a, name, index);
        // The caller then stops at once, so the rest of the text is not checked.
        if (index < 0 || !has_known_value(a.sym.kinds[index])) return note_undefined(a, name), false;
        v = static_cast<uint32_t>(a.sym.values[index]);
    }
    *value = static_cast<int32_t>(v);
    return true;
}

// The arriving operator after an operand; advances past it.
int32_t read_operator(AsmState& a, const char*& p) {
    int32_t c = static_cast<uint8_t>(*p);
    // The end is not stepped over, so a later call reads OP_END again.
    if (c == 0) return OP_END;
    ++p;
    switch (c) {
    case '*': return OP_MUL;
    case '/': return OP_DIV;
    case '\\': return OP_REM;
    case '+': return OP_ADD;
    case '-': return OP_SUB;
    case '^': return OP_XOR;
    // ')' is read here because it can only follow an operand.
    case ')': return OP_CLOSE;
    case '<':
        // The two-character forms are tried first: "<<" and "<=" before "<".
        if (*p == '<') return ++p, OP_SHL;
        if (*p == '=') return ++p, OP_LE;
        return OP_LT;
    case '>':
        if (*p == '>') return ++p, OP_SHR;
        if (*p == '=') return ++p, OP_GE;
        return OP_GT;
    case '=':
        if (*p == '=') return ++p, OP_EQ;
        fatal_error(a, RC_EXPR_LONE_EQUALS);
    case '!':
        if (*p == '=') return ++p, OP_NE;
        fatal_error(a, RC_EXPR_LONE_BANG);
    case '&':
        if (*p == '&') return ++p, OP_LAND;
        return OP_AND;
    case '|':
        if (*p == '|') return ++p, OP_LOR;
        return OP_OR;
    default: fatal_error(a, RC_EXPR_BAD_OPERATOR);
    }
}

int32_t apply_binary(AsmState& a, int32_t op, int32_t x, int32_t y) {
    uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    switch (op) {
    case OP_MUL: return wrap_mul(x, y);
    case OP_DIV:
    case OP_REM:
        // No quotient for a zero divisor, nor for -2^31 / -1, which leaves 32 bits.
        if (y == 0 || (x == INT32_MIN && y == -1)) fatal_error(a, RC_EXPR_DIVISION);
        return op == OP_DIV ? x / y : x % y;
    case OP_ADD: return wrap_add(x, y);
    case OP_SUB: return wrap_sub(x, y);
    // The count is masked to 0..31 and the shift done unsigned: 1 << 33 gives 2.
    case OP_SHL: return static_cast<int32_t>(ux << (uy & 31u));
    // Shifts the signed value, so the sign is kept: -8 >> 1 gives -4.
    case OP_SHR: return x >> (uy & 31u);
    case OP_LT: return x < y;
    case OP_GT: return x > y;
    case OP_LE: return x <= y;
    case OP_GE: return x >= y;
    case OP_EQ: return x == y;
    case OP_NE: return x != y;
    case OP_AND: return static_cast<int32_t>(ux & uy);
    case OP_XOR: return static_cast<int32_t>(ux ^ uy);
    case OP_OR: return static_cast<int32_t>(ux | uy);
    case OP_LAND: return (x != 0 && y != 0) ? 1 : 0;
    case OP_LOR: return (x != 0 || y != 0) ? 1 : 0;
    default: fatal_error(a, RC_EXPR_NO_OPERATOR);
    }
}

// Applies pending operators that bind at least as tight as the arriving one. Returns true
// when an open parenthesis was closed (the group then stands as one operand).
bool reduce(AsmState& a, ExprStacks& s, int32_t arriving) {
    // The limit covers the arriving operator's whole group, so equal precedence reduces first and
    // chains associate left: in "8-3-2" the second '-' reduces 8-3 to 5, then 5-2 gives 3.
    const int32_t limit = arriving | 3;
    while (top_op(s) <= limit) {
        int32_t op = s.ops[--s.op_count];
        // A prefix operator rewrites the top value in place.
        if (op <= OP_NEG) {
            if (s.value_count == 0) fatal_error(a, RC_EXPR_UNARY_NO_VALUE);
            int32_t& v = s.values[s.value_count - 1];
            if (op == OP_NOT)
                v = (v == 0) ? 1 : 0;
            else if (op == OP_COMPL)
                v = static_cast<int32_t>(~static_cast<uint32_t>(v));
            else
                v = wrap_sub(0, v);
        } else if (op == OP_OPEN) {
            // The parenthesis is dropped and the group's value stays on the value stack as one
            // operand.
            return true;
        } else if (op < OP_END) {
            if (s.value_count < 2) fatal_error(a, RC_EXPR_BINARY_NO_VALUE);
            // The right operand is on top; the result replaces the left one.
            int32_t right = s.values[--s.value_count];
            int32_t& left = s.values[s.value_count - 1];
            left = apply_binary(a, op, left, right);
        } else {
            fatal_error(a, RC_EXPR_UNMATCHED_CLOSE);
        }
    }
    return false;
}

}  // namespace

int32_t try_evaluate_expression(AsmState& a, const char* text, int32_t* value) {
    // A text such as "-5" or "$ff" is read in one loop and gives the value the scan below would.
    if (read_lone_number(text, std::strlen(text), value)) return size_class(*value);
    ExprStacks s;
    const char* p = text;
    for (;;) {
        // Operand expected.
        if (s.op_count > STACK_LIMIT || s.value_count > STACK_LIMIT) fatal_error(a, RC_EXPR_TOO_DEEP);
        int32_t c = static_cast<uint8_t>(*p);
        // The text ended where an operand was expected, as after a trailing operator.
        if (c == 0) fatal_error(a, RC_EXPR_NO_VALUE);
        // Here '-' can only be a prefix; after an operand read_operator takes it as subtraction.
        if (c == '(' || c == '!' || c == '~' || c == '-') {
            s.ops[s.op_count++] = c == '(' ? OP_OPEN : c == '!' ? OP_NOT : c == '~' ? OP_COMPL : OP_NEG;
            ++p;
            continue;
        }
        if (!(c == '$' || c == '%' || c == '\'' || c == '"' || is_name_char(c))) fatal_error(a, RC_EXPR_BAD_CHAR);
        int32_t v = 0;
        // The value stays unwritten, as the header says for EVAL_UNDEFINED.
        if (!parse_primary(a, p, &v)) return EVAL_UNDEFINED;
        s.values[s.value_count++] = v;
        // Operator expected; a closed group is an operand, so another operator follows.
        for (;;) {
            int32_t arriving = read_operator(a, p);
            // A closed group stands as an operand, so another operator is read for it. Trace
            // "1+2*3": '*' leaves '+' pending, and the end reduces 2*3 to 6, then 1+6 to 7.
            if (reduce(a, s, arriving)) continue;
            if (arriving == OP_END) {
                // An open parenthesis left on the stack stops the end reduction and is caught
                // here.
                if (s.op_count != 0 || s.value_count != 1) fatal_error(a, RC_EXPR_UNBALANCED);
                *value = s.values[0];
                return size_class(s.values[0]);
            }
            s.ops[s.op_count++] = arriving;
            break;
        }
    }
}

int32_t evaluate_expression(AsmState& a, const char* text, int32_t* value) {
    int32_t cls = try_evaluate_expression(a, text, value);
    if (cls != EVAL_UNDEFINED) return cls;
    // Pass 1 counts an undefined symbol as 0, in the byte class, so sizes can be settled before
    // pass 2 needs the value.
    if (a.pass2) fatal_error(a, RC_SYMBOL_NOT_FOUND);
    *value = 0;
    return SIZE_BYTE;
}
