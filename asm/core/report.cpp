// fatal_error, the one error exit, the one place that catches it, and the console printing
// routines.
#include "asm/core/report.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

// What fatal_error unwinds with to run_or_stop_call. Private to this file: no other code can
// catch a stop, so no step of a run can recover from one.
struct AsmStop {
    int32_t code;
    int32_t message;
};

}  // namespace

void fatal_error(AsmState&, ReportCode check, int32_t offset) {
    if (check == RC_NORMAL_END || check >= RC_COUNT) {
        std::fprintf(stderr, "zvasm: internal error: fatal_error without a check (%d)\n", static_cast<int>(check));
        std::abort();
    }
    const ReportRow& row = REPORT_ROWS[check];
    throw AsmStop{row.code + offset, row.message};
}

bool run_or_stop_call(void (*call)(void*), void* step, RunStop* stop) {
    try {
        call(step);
    } catch (const AsmStop& error) {
        *stop = RunStop{error.code, error.message};
        return false;
    }
    return true;
}

void print_string(AsmState& a, std::string_view text) {
    if (!a.quiet) a.io->write_console(text);
}

std::string decimal_text(int64_t value) {
    char text[24];  // a sign and 19 digits
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void print_decimal(AsmState& a, int64_t value) { print_string(a, decimal_text(value)); }
