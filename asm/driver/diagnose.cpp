// The diagnostic of a stop: which token of the line the check did not understand, and where.
#include "asm/driver/diagnose.h"

#include <algorithm>
#include <vector>

#include "asm/core/report_codes.h"

namespace {

// A view of the first len characters of the noted text, so the fixed buffer's later bytes are not
// part of the token.
std::string_view place_text(const PlaceText& t) { return std::string_view(t.text.data(), static_cast<size_t>(t.len)); }

bool is_space(char c) { return c == ' ' || c == '\t'; }

// The columns of an operand as read: its leading spaces, the separator or line end after it
// and a comment are left out.
ColumnSpan operand_columns(std::string_view line, ColumnSpan span) {
    // Clamps the span to the line. A span 5..20 on a 12-character line becomes 5..12, and a begin
    // past the end gives an empty span at the end.
    const int32_t size = static_cast<int32_t>(line.size());
    int32_t end = span.end > size ? size : span.end;
    int32_t begin = span.begin > end ? end : span.begin;
    // A ';' inside quotes is text, not a comment. Setting end at a comment also ends the loop,
    // since i then reaches end.
    char quote = 0;
    for (int32_t i = begin; i < end; ++i) {
        const char c = line[static_cast<size_t>(i)];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            end = i;
        }
    }
    while (begin < end && is_space(line[static_cast<size_t>(begin)])) ++begin;
    // Trims trailing blanks and the separator: "  r1, ;x" read from column 0 yields the columns of
    // "r1" alone.
    while (end > begin && (is_space(line[static_cast<size_t>(end - 1)]) || line[static_cast<size_t>(end - 1)] == ','))
        --end;
    return ColumnSpan{begin, end};
}

bool group_is_operand(ReportGroup g) { return g == RG_OPERAND || g == RG_ENCODING || g == RG_EXPRESSION; }

bool group_is_instruction(ReportGroup g) {
    return g == RG_ALU || g == RG_MOVE || g == RG_BRANCH || g == RG_SHIFT || g == RG_MULBIT || g == RG_EXTEND ||
           g == RG_PORT || g == RG_DIRECTIVE;
}

void set_span(Diagnostic& d, ColumnSpan span) {
    // An empty span changes nothing, so the diagnostic keeps whatever token and columns it had.
    if (span.end <= span.begin) return;
    d.column_begin = span.begin;
    d.column_end = span.end;
    d.token = d.source_line.substr(static_cast<size_t>(span.begin), static_cast<size_t>(span.end - span.begin));
}

void set_token(Diagnostic& d, std::string_view token) {
    d.token = std::string(token);
    // The end column is set only when the token was found on the line; otherwise both columns keep
    // their defaults.
    d.column_begin = token_column(d.source_line, token);
    if (d.column_begin >= 0) d.column_end = d.column_begin + static_cast<int32_t>(token.size());
}

// The token and its columns: what the check noted, else what its kind of check reads.
void place_token(const AsmState& a, const RunStop& stop, Diagnostic& d) {
    const StopPlace& p = a.place;
    const ReportRow& row = REPORT_ROWS[stop.check];
    std::string_view line = d.source_line;
    // These checks name the statement word itself, whatever place was noted, so they are tried
    // first.
    if (stop.check == RC_UNKNOWN_WORD || stop.check == RC_WORD_NOT_A_MNEMONIC)
        return set_token(d, std::string_view(a.word.data()));
    if (p.token.len > 0) return set_token(d, place_text(p.token));
    if (row.message == MSG_LABEL_NOT_FOUND && p.undefined.len > 0) return set_token(d, place_text(p.undefined));
    // Only a column that lies on the line is used; one past its end falls through to the operand
    // spans.
    if (p.column >= 0 && p.column < static_cast<int32_t>(line.size())) {
        // What is left on the line runs to its end or comment; a character is alone.
        const bool rest = stop.check == RC_TEXT_LEFT_ON_LINE;
        const int32_t size = static_cast<int32_t>(line.size());
        return set_span(d,
                        rest ? operand_columns(line, ColumnSpan{p.column, size}) : ColumnSpan{p.column, p.column + 1});
    }
    // With no operands there is nothing to point at, and the token stays empty.
    if (p.operand_count == 0) return;
    const ColumnSpan last = operand_columns(line, p.operands[static_cast<size_t>(p.operand_count - 1)]);
    if (group_is_operand(row.group) || stop.check == RC_BAD_SPACE) return set_span(d, last);
    // Spans from the first operand's start to the end of the last non-empty one: "r1" at 8..10 and
    // "r2" at 11..13 give 8..13.
    if (group_is_instruction(row.group)) {
        ColumnSpan all = operand_columns(line, p.operands[0]);
        for (int32_t i = 1; i < p.operand_count; ++i) {
            const ColumnSpan s = operand_columns(line, p.operands[static_cast<size_t>(i)]);
            if (s.end > s.begin) all.end = s.end;
        }
        set_span(d, all);
    }
}

}  // namespace

Diagnostic stop_diagnostic(const AsmState& a, const RunStop& stop, std::string file, std::string source_line) {
    Diagnostic d;
    d.code = stop.code;
    d.file = std::move(file);
    d.line = a.line_number;
    d.message = std::string(MessageTable[stop.message]);
    d.english = std::string(MessageEnglish[stop.message]);
    d.cause = std::string(REPORT_ROWS[stop.check].cause);
    d.source_line = std::move(source_line);
    // The token must be placed before the hints, which read d.token.
    place_token(a, stop, d);
    add_hints(a, stop, d);
    return d;
}

// Optimal string alignment distance, kept in three rolling rows; prev2 is row i-2, used for
// transpositions.
int32_t edit_distance(std::string_view x, std::string_view y) {
    const size_t n = x.size(), m = y.size();
    std::vector<int32_t> prev2(m + 1), prev(m + 1), cur(m + 1);
    for (size_t j = 0; j <= m; ++j) prev[j] = static_cast<int32_t>(j);
    for (size_t i = 1; i <= n; ++i) {
        cur[0] = static_cast<int32_t>(i);
        for (size_t j = 1; j <= m; ++j) {
            const int32_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            // An adjacent swap costs 1, so "ab" against "ba" is 1 rather than 2.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                cur[j] = std::min(cur[j], prev2[j - 2] + 1);
        }
        prev2.swap(prev);
        prev.swap(cur);
    }
    // After the last swap prev holds row n; when x is empty that is row 0, giving m.
    return prev[m];
}
