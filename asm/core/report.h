// The single error exit and the console printing routines.
#pragma once

#include "asm/core/messages.h"
#include "asm/core/report_codes.h"
#include "asm/core/state.h"

// Unwinds to the top of the run, which prints the report line and closes the files.
struct AsmStop {
    int32_t code;
    int32_t message;
};

// Ends the run with the check's code and message; `offset` picks one code of a check that
// owns several (the unknown statement words, one per first letter). A check is a registered
// one: NO_CHECK or the normal end here is a fault of the program, which stops it at once with
// a message on standard error instead of passing for a normal end.
[[noreturn]] void fatal_error(AsmState& a, ReportCode check, int32_t offset = 0);

void print_string(AsmState& a, std::string_view text);
void print_decimal(AsmState& a, int64_t value);
// The decimal text print_decimal writes, for callers that build a line first.
std::string decimal_text(int64_t value);
