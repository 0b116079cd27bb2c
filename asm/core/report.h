// The single error exit, the one place that catches it, and the console printing routines.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "asm/core/messages.h"
#include "asm/core/report_codes.h"
#include "asm/core/state.h"

// The check that stopped a run: the code and message of its report line.
struct RunStop {
    int32_t code = 0;
    int32_t message = MSG_NORMAL_END;
    ReportCode check = RC_NORMAL_END;
};

// Ends the run with the check's code and message; `offset` picks one code of a check that
// owns several (the unknown statement words, one per first letter). A check is a registered
// one: NO_CHECK or the normal end here is a fault of the program, which stops it at once with
// a message on standard error instead of passing for a normal end.
[[noreturn]] void fatal_error(AsmState& a, ReportCode check, int32_t offset = 0);

// run_or_stop without its type: call(step) runs the step.
bool run_or_stop_call(void (*call)(void*), void* step, RunStop* stop);

// Runs step(): true when it returns, false when a check ends it through fatal_error, with that
// check's code and message in *stop. The only place a stop is caught: the top of the run, the
// statement encoder and the tests of single steps all come through here.
template <typename Step>
bool run_or_stop(Step&& step, RunStop* stop) {
    using StepType = std::remove_reference_t<Step>;
    void* erased = const_cast<void*>(static_cast<const void*>(&step));
    return run_or_stop_call([](void* s) { (*static_cast<StepType*>(s))(); }, erased, stop);
}

void print_string(AsmState& a, std::string_view text);
void print_decimal(AsmState& a, int64_t value);
// The decimal text print_decimal writes, for callers that build a line first.
std::string decimal_text(int64_t value);

// ---- notes for the diagnostic: what a check saw, called just before its fatal_error ----------

// The token the check did not understand (as read: folded to lower case).
void note_token(AsmState& a, std::string_view token);
// The column of the line where the check stopped: the character just read.
inline void note_column(AsmState& a) { a.place.column = a.line.pos - 1; }
// The operand just read: it began at column `begin` and ends where the reading stands.
inline void note_operand(AsmState& a, int32_t begin) {
    StopPlace& p = a.place;
    const int32_t i = p.operand_count < PLACE_OPERANDS_MAX ? p.operand_count++ : PLACE_OPERANDS_MAX - 1;
    p.operands[i] = ColumnSpan{begin, a.line.pos};
}
// A symbol the expression evaluator did not find (the last one is kept).
void note_undefined(AsmState& a, std::string_view name);

// A warning about the statement being assembled in pass 2, with the token it is about and a
// note on what to write instead. It changes no byte, no report line and no exit status; runs
// with warnings switched off (-w) drop it.
void warn(AsmState& a, std::string_view text, std::string_view token, std::string_view note);
// Gives the warnings of the line just read its text; the reader calls it at the line's end.
void complete_warnings(AsmState& a);
// The column where `token` stands in `line` (case folded, at a name's boundaries where it
// can), or -1.
int32_t token_column(std::string_view line, std::string_view token);
