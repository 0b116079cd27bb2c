// What the server tells about a report and a statement word, in one place: the assembler's
// diagnostics (its error and warnings, with the English message, cause, token columns and
// hints), and a statement word's Intel mnemonic and summary from the instruction reference.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/analysis.h"

enum Severity : uint8_t { SEVERITY_ERROR = 1, SEVERITY_WARNING = 2 };

// Which part of the line a diagnostic is about, where that is known.
enum TokenRole : uint8_t {
    TOKEN_LINE,            // the statement as a whole
    TOKEN_NAME,            // a name a value used
    TOKEN_STATEMENT_WORD,  // the statement word
    TOKEN_DEFINITION,      // the name the line defines
};

struct LspDiagnostic {
    SourcePlace place;
    Severity severity = SEVERITY_ERROR;
    int32_t code = 0;     // the report code; -1 for the server's own notes
    std::string message;  // the assembler's message
    std::string cause;    // the English cause
    std::vector<std::string> hints;
    TokenRole token = TOKEN_LINE;
    std::string name;           // the failing name, for TOKEN_NAME
    int32_t column_begin = -1;  // the token's byte columns on its line, where the assembler knows them
    int32_t column_end = -1;
};

// The diagnostics of a run: its error (none after the normal end) and its warnings.
std::vector<LspDiagnostic> diagnostics_of(const Analysis& an);

// A statement word for hover: its Intel mnemonic (the reference's, else the name of the
// instruction its bytes decode to), and the reference's one-line summary of what it does.
struct WordDescription {
    std::string intel;
    std::string description;
};
WordDescription describe_word(std::string_view word, const std::string& bytes, bool seg32);
