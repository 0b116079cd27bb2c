// fatal_error, the one error exit, the one place that catches it, and the console printing
// routines.
#include "asm/core/report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

// What fatal_error unwinds with to run_or_stop_call. Private to this file: no other code can
// catch a stop, so no step of a run can recover from one.
struct AsmStop {
    // The report row's code plus the offset fatal_error was given, for example a row code of 300
    // with offset 2 gives 302.
    int32_t code;
    int32_t message;
    ReportCode check;
};

}  // namespace

void fatal_error(AsmState&, ReportCode check, int32_t offset) {
    // A check at or past RC_COUNT would index past REPORT_ROWS, so it aborts here before that
    // lookup.
    if (check == RC_NORMAL_END || check >= RC_COUNT) {
        std::fprintf(stderr, "zvasm: internal error: fatal_error without a check (%d)\n", static_cast<int>(check));
        std::abort();
    }
    const ReportRow& row = REPORT_ROWS[check];
    // The throw unwinds every frame between here and run_or_stop_call; nothing in between can
    // catch an AsmStop.
    throw AsmStop{row.code + offset, row.message, check};
}

bool run_or_stop_call(void (*call)(void*), void* step, RunStop* stop) {
    try {
        call(step);
    } catch (const AsmStop& error) {
        *stop = RunStop{error.code, error.message, error.check};
        // Only an AsmStop is caught here; any other exception passes on to the caller.
        return false;
    }
    return true;
}

void print_string(AsmState& a, std::string_view text) {
    if (!a.quiet) a.io->write_console(text);
}

std::string decimal_text(int64_t value) {
    char text[24];  // a sign and 19 digits
    // to_chars cannot run out of room: the longest value, INT64_MIN, takes 20 characters. The
    // string ends at the returned pointer, so no terminator is written.
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void print_decimal(AsmState& a, int64_t value) { print_string(a, decimal_text(value)); }

namespace {

void keep_text(PlaceText& kept, std::string_view text) {
    // Text longer than the buffer is cut to its capacity, and len records how much was kept.
    const size_t n = std::min(text.size(), kept.text.size());
    std::copy_n(text.data(), n, kept.text.data());
    kept.len = static_cast<int32_t>(n);
}

// Folds ASCII capitals only; every other byte is returned unchanged.
char fold_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@' ||
           c == '.';
}

}  // namespace

void note_token(AsmState& a, std::string_view token) { keep_text(a.place.token, token); }

void note_undefined(AsmState& a, std::string_view name) { keep_text(a.place.undefined, name); }

int32_t token_column(std::string_view line, std::string_view token) {
    // An empty token, or one longer than the line, gives -1 without a scan.
    if (token.empty() || token.size() > line.size()) return -1;
    int32_t first = -1;
    for (size_t at = 0; at + token.size() <= line.size(); ++at) {
        size_t k = 0;
        while (k < token.size() && fold_char(line[at + k]) == fold_char(token[k])) ++k;
        if (k < token.size()) continue;
        // A boundary is only required on a side where the token itself begins or ends with a name
        // character. For token "ax" in "max,ax", position 1 fails because 'm' precedes it, and
        // position 4 is returned.
        const bool open_left = at == 0 || !name_char(line[at - 1]) || !name_char(token.front());
        const bool open_right = at + k == line.size() || !name_char(line[at + k]) || !name_char(token.back());
        if (open_left && open_right) return static_cast<int32_t>(at);
        // The first match found is kept as the answer when no match stands on name boundaries.
        if (first < 0) first = static_cast<int32_t>(at);
    }
    return first;
}

void warn(AsmState& a, std::string_view text, std::string_view token, std::string_view note) {
    // Warnings are taken only in pass 2, so a line that is read in both passes warns once.
    if (!a.pass2 || a.warnings_off) return;
    // An operand parsed twice by its statement warns once.
    if (!a.warnings.empty() && a.warnings.back().line == a.line_number && a.warnings.back().english == text &&
        a.warnings.back().token == token && a.warnings.back().file == a.source_name)
        return;
    Diagnostic d;
    d.severity = DIAG_WARNING;
    d.file = a.source_name;
    d.line = a.line_number;
    d.english = std::string(text);
    d.token = std::string(token);
    if (!note.empty()) d.notes.emplace_back(note);
    a.warnings.push_back(std::move(d));
    // Counts this line's warnings until complete_warnings gives them their text.
    ++a.place.warnings_open;
}

void complete_warnings(AsmState& a) {
    // The reader holds the whole line (its first SOURCE_LINE_MAX characters at least).
    const int32_t held = a.line.len < SOURCE_LINE_MAX ? a.line.len : SOURCE_LINE_MAX;
    // The view is cut at SOURCE_LINE_MAX, even though text holds one look-ahead character more.
    std::string_view line(a.line.text.data(), static_cast<size_t>(held));
    // The line feed is dropped so that source_line and the columns match the visible text.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // The open warnings are the last warnings_open entries of the vector.
    const size_t first = a.warnings.size() - static_cast<size_t>(a.place.warnings_open);
    for (size_t i = first; i < a.warnings.size(); ++i) {
        Diagnostic& d = a.warnings[i];
        d.source_line = std::string(line);
        d.column_begin = token_column(line, d.token);
        // column_end is set only when the token was found; otherwise it keeps its default.
        if (d.column_begin >= 0) d.column_end = d.column_begin + static_cast<int32_t>(d.token.size());
    }
    a.place.warnings_open = 0;
}
