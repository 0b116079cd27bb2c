// The text of a diagnostic on standard error, in the form compilers write and editors read.
#include "asm/core/diagnostic.h"

namespace {

std::string place_prefix(const Diagnostic& d) {
    if (d.line == 0) return d.file + ":";
    return d.file + ":" + std::to_string(d.line) + ":";
}

// Spaces up to the token's column (a tab of the line stays a tab, so that the caret stands
// under the token in a terminal), then '^' and '~' under the rest of the token.
std::string caret_line(const Diagnostic& d) {
    std::string out;
    const int32_t size = static_cast<int32_t>(d.source_line.size());
    if (d.column_begin < 0 || d.column_begin >= size) return out;
    for (int32_t i = 0; i < d.column_begin; ++i)
        out.push_back(d.source_line[static_cast<size_t>(i)] == '\t' ? '\t' : ' ');
    out.push_back('^');
    const int32_t end = d.column_end > size ? size : d.column_end;
    for (int32_t i = d.column_begin + 1; i < end; ++i) out.push_back('~');
    return out + "\n";
}

}  // namespace

std::string format_diagnostic(const Diagnostic& d) {
    std::string text = place_prefix(d);
    if (d.severity == DIAG_WARNING) {
        text += " warning: " + d.english;
    } else {
        text += " error " + std::to_string(d.code) + ": " + d.message;
        if (!d.english.empty()) text += " \u2014 " + d.english;
        if (!d.token.empty()) text += ": '" + d.token + "'";
    }
    text += "\n";
    // A diagnostic of a line always has the line after it, empty where none was read, so that
    // an editor that passes over it never takes the next diagnostic for it.
    if (d.line != 0) text += d.source_line + "\n" + caret_line(d);
    for (const std::string& note : d.notes) text += place_prefix(d) + " note: " + note + "\n";
    return text;
}
