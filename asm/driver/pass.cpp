// One pass over the source: the statement loop, if/else/endif, equates and the start of a pass.
#include "asm/driver/pass.h"

#include <cstring>

#include "asm/core/output.h"
#include "asm/core/report.h"
#include "asm/core/watch.h"
#include "asm/front/expr.h"
#include "asm/front/line_scan.h"
#include "asm/front/reader.h"
#include "asm/front/symbols.h"
#include "asm/isa/dispatch.h"

namespace {

void handle_if(AsmState& a) {
    char* text = read_operand(a);
    if (a.cond_depth > COND_MAX_DEPTH - 1) fatal_error(a, RC_TOO_MANY_IFS);
    int32_t pushed = a.cond_state;
    a.cond_stack[a.cond_depth++] = static_cast<int8_t>(pushed);
    if (pushed < 0) {
        a.cond_state = COND_INNER_SKIP;
        return;
    }
    int32_t value = 0;
    if (try_evaluate_expression(a, text, &value) == EVAL_UNDEFINED) fatal_error(a, RC_IF_UNDEFINED);
    a.cond_state = value != 0 ? COND_TRUE : COND_FALSE;
}

void handle_else(AsmState& a) {
    switch (a.cond_state) {
    case COND_TRUE:
    case COND_INNER_SKIP: a.cond_state = COND_ELSE_SKIP; break;
    case COND_FALSE: a.cond_state = COND_ELSE_TAKEN; break;
    default: fatal_error(a, RC_ELSE_MISPLACED);
    }
}

void handle_endif(AsmState& a) {
    if (a.cond_depth == 0) fatal_error(a, RC_ENDIF_WITHOUT_IF);
    a.cond_state = a.cond_stack[--a.cond_depth];
}

// The word buffer holds the equate marker ('=' or ':') in place of the name's first
// character, which stands at the end.
void handle_equate(AsmState& a) {
    char* w = a.word.data();
    size_t len = std::strlen(w);
    int32_t kind = w[0] == '=' ? SYM_BLOCK : SYM_GLOBAL;
    w[0] = w[len - 1];
    w[len - 1] = 0;
    if (w[0] == '_') kind = SYM_LOCAL;
    int32_t value = 0;
    if (try_evaluate_expression(a, read_operand(a), &value) == EVAL_UNDEFINED) kind = value_not_known(kind);
    define_symbol(a, std::string_view(w, len - 1), value, kind);
}

// Handles if/else/endif; false for any other word.
bool handle_conditional(AsmState& a) {
    const char* w = a.word.data();
    if (w[0] != 'i' && w[0] != 'e') return false;
    // Compares with the terminating zero: the word buffer holds TEXT_BUF characters.
    if (std::memcmp(w, "if", 3) == 0)
        handle_if(a);
    else if (std::memcmp(w, "else", 5) == 0)
        handle_else(a);
    else if (std::memcmp(w, "endif", 6) == 0)
        handle_endif(a);
    else
        return false;
    return true;
}

// What besides its text decides a noted statement's bytes: the segment mode.
uint64_t mode_salt(const AsmState& a) { return a.seg32 ? 0x10000u : 0u; }

// Pass 2: the statement that starts, replayed from its note where the note has units and the
// line is the one noted (same text, same mode): its units listed and written, its line echoed,
// as reading and encoding it would. False, with nothing taken, where the statement is to be read.
bool replay_statement(AsmState& a) {
    ReplayView u;
    replay_take(a.replay, u);
    if (a.cond_state < 0 || a.quote_state != 0 || a.include_in || a.blk_pending || a.line.loaded || a.line.at_end)
        return false;
    const uint8_t* line = nullptr;
    int32_t n = 0;
    if (!find_short_line(a.src, &line, &n)) return false;
    if (line_hash(line, n, mode_salt(a)) != u.hash) {
        // Not the line pass 1 read here (the source changed, or a condition went the other
        // way): the rest of the pass reads every statement.
        a.replay.replaying = false;
        return false;
    }
    a.pending_prefix = PREFIX_NONE;
    list_noted_statement(a, u.size, u.code, u.n, u.bytes, reinterpret_cast<const char*>(line), n);
    a.src.pos += static_cast<size_t>(n);
    ++a.line_number;
    return true;
}

}  // namespace

void run_pass(AsmState& a) {
    ReplayLog& log = a.replay;
    for (a.place.reset();; a.place.reset()) {
        if (!a.pass2)
            ++log.statement;
        else if (log.replaying && replay_due(log) && replay_statement(a))
            continue;
        if (read_statement_word(a, a.cond_state >= 0) == 0) break;
        if (!handle_conditional(a)) {
            if (a.cond_state < 0) {
                skip_line(a);
            } else if (a.word[0] == '=' || a.word[0] == ':') {
                handle_equate(a);
            } else if (a.word[0] != 0) {
                // Only a short line read as it stands, the word first on it, can be found again
                // in pass 2 without reading it.
                if (!a.pass2 && !log.full && a.line.plain_word && a.line.marked) replay_gather(log);
                dispatch_statement(a);
            }
        }
        if (a.pending_prefix != PREFIX_NONE && a.cond_state >= 0) fatal_error(a, RC_PREFIX_NOT_TAKEN);
        end_statement(a);
        if (log.fixed) {
            log.fixed = false;
            if (a.quote_state == 0 && log.units.n != 0)
                replay_note(log,
                            line_hash(reinterpret_cast<const uint8_t*>(a.line.text.data()), a.line.len, mode_salt(a)));
        }
        if (a.watch) a.watch->statement(a);
    }
    if (a.cond_state != COND_NONE) fatal_error(a, RC_MISSING_ENDIF);
}

void start_pass(AsmState& a, bool pass2) {
    a.pass2 = pass2;
    a.line_number = 1;
    a.cond_state = COND_NONE;
    a.cond_depth = 0;
    replay_start_pass(a.replay, pass2, a.watch == nullptr);
    reader_start_pass(a);
    symbols_start_pass(a);
    output_start_pass(a);
    isa_start_pass(a);
}
