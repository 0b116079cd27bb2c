// What a run tells beyond its report line: where on its line a check stopped (noted by the
// checks as they read), and the diagnostics and warnings it hands to standard error and to the
// language server, each with its English cause, token, columns and notes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Columns of the line as read (the line echo), from begin up to but not including end.
struct ColumnSpan {
    int32_t begin = 0;
    int32_t end = 0;
};

constexpr int32_t PLACE_OPERANDS_MAX = 4;
constexpr int32_t PLACE_TEXT_MAX = 48;  // a token longer than this is kept cut

// A short text noted by a check, kept without allocating.
struct PlaceText {
    std::array<char, PLACE_TEXT_MAX> text{};
    int32_t len = 0;
};

// What the statement being read has noted: the columns of its operands, and the token or
// column a check named just before it stopped the run, and the last name the expression
// evaluator did not find. Reset at the start of every statement.
struct StopPlace {
    std::array<ColumnSpan, PLACE_OPERANDS_MAX> operands{};
    int32_t operand_count = 0;
    int32_t column = -1;        // a character a check stopped at, or -1
    PlaceText token;            // the token a check named, or empty
    PlaceText undefined;        // the last symbol the expression evaluator did not find
    int32_t warnings_open = 0;  // warnings of this line still without their source line

    void reset() {
        operand_count = 0;
        column = -1;
        token.len = 0;
        undefined.len = 0;
    }
};

enum DiagSeverity : uint8_t {
    DIAG_ERROR,
    DIAG_WARNING,
};

// One diagnostic, as the language server takes it and standard error shows it.
struct Diagnostic {
    DiagSeverity severity = DIAG_ERROR;
    int32_t code = 0;           // the report code; 0 for a warning
    std::string file;           // NAME.mac, or the .lst or .com file an error of the file is about
    int64_t line = 0;           // 0 for an error of a file as a whole
    std::string message;        // the report line's German message; empty for a warning
    std::string english;        // the message in English (a warning's text)
    std::string cause;          // the registry's English cause of the check
    std::string token;          // the text that was not understood, as written; empty when not known
    int32_t column_begin = -1;  // 0-based columns of the token in source_line; -1 when not known
    int32_t column_end = -1;
    std::string source_line;
    std::vector<std::string> notes;  // hints: what this language writes instead
};

// The diagnostic as standard error shows it: "FILE:LINE: error CODE: MESSAGE — english: 'token'"
// (or "FILE:LINE: warning: text"), the source line (empty when none was read), a caret line
// under the token, then the notes, each "FILE:LINE: note: ...". An error of a file as a whole
// is "FILE: error CODE: MESSAGE — english" and its notes "FILE: note: ...".
std::string format_diagnostic(const Diagnostic& d);
