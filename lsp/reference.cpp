// The report and the statement word as the server shows them (see reference.h).
#include "lsp/reference.h"

#include <algorithm>
#include <string>

#include "asm/core/messages.h"
#include "asm/core/report_codes.h"
#include "asm/isa/reference.h"
#include "asm/isa/words.h"
#include "dis/length.h"

namespace {

// A row covers the half-open block of codes from row.code to row.code + row.span, so a row with
// code 40 and span 3 matches 40, 41 and 42. The message must match as well, because twins share a
// code.
bool row_reports(const ReportRow& row, int32_t code, int32_t message) {
    return code >= row.code && code < row.code + row.span && row.message == message;
}

// The causes of every check that reports this code with this message (twins share a code).
std::string causes_of(int32_t code, int32_t message) {
    std::string causes;
    for (const ReportRow& row : REPORT_ROWS) {
        // The RC_NORMAL_END row is skipped, so a normal end never lends its cause to an error.
        if (row.name == RC_NORMAL_END || !row_reports(row, code, message)) continue;
        // The separator goes only between causes: one match gives "A", two give "A; or: B", and no
        // match leaves the text empty.
        if (!causes.empty()) causes += "; or: ";
        causes += row.cause;
    }
    return causes;
}

// REPORT_ROWS is indexed by the ReportCode itself, so each listed check is tested against exactly
// its own row.
bool reported_by(int32_t code, int32_t message, std::initializer_list<ReportCode> checks) {
    for (ReportCode check : checks)
        if (row_reports(REPORT_ROWS[check], code, message)) return true;
    return false;
}

// The order of the tests decides the role. A missing label is marked as a name only when the
// missing name sits on the report's own file and line. Otherwise, and for any report no check list
// covers, the checks below are tried and the whole line is marked.
TokenRole token_role(const Analysis& an) {
    const int32_t code = an.report.code, message = an.report.message;
    if (message == MSG_LABEL_NOT_FOUND && !an.missing_name.empty() && an.missing_place.file == an.report_place.file &&
        an.missing_place.line == an.report_place.line)
        return TOKEN_NAME;
    if (reported_by(code, message, {RC_UNKNOWN_WORD, RC_WORD_NOT_A_MNEMONIC, RC_BAD_AFTER_NAME}))
        return TOKEN_STATEMENT_WORD;
    if (reported_by(code, message, {RC_DOT_IN_NAME, RC_NAME_TWICE, RC_LABEL_MOVED, RC_ANON_UNKNOWN_VALUE}))
        return TOKEN_DEFINITION;
    return TOKEN_LINE;
}

// 2097152 gives "2 MiB" and 1000 gives "1000 bytes". 0 gives "0 MiB", since 0 % MIB is 0.
std::string size_text(size_t bytes) {
    constexpr size_t MIB = size_t{1} << 20;
    return bytes % MIB == 0 ? std::to_string(bytes / MIB) + " MiB" : std::to_string(bytes) + " bytes";
}

LspDiagnostic error_of(const Analysis& an) {
    LspDiagnostic d;
    d.place = an.report_place;
    d.code = an.report.code;
    // The report's message number indexes MessageTable directly; there is no bounds test here.
    d.message = std::string(MessageTable[static_cast<size_t>(an.report.message)]);
    d.cause = causes_of(an.report.code, an.report.message);
    d.token = token_role(an);
    // diagnostic_span looks for the name only for TOKEN_NAME, so only that role needs it.
    if (d.token == TOKEN_NAME) d.name = an.missing_name;
    // At most one hint is added. The output limit wins over an oversized source, which wins over
    // an unreadable file.
    if (an.output_limit) {
        d.hints.push_back("the language server assembles programs of up to " + size_text(an.limits.max_code) +
                          " of code and " + size_text(an.limits.max_listing) +
                          " of listing; zvasm itself has no such limit");
    } else if (an.source_too_large) {
        d.hints.push_back("the language server reads source files of up to " + size_text(an.limits.max_source) +
                          "; zvasm itself has no such limit");
    } else if (!an.unreadable_file.empty()) {
        d.hints.push_back("the file that cannot be read: " + an.unreadable_file);
    }
    return d;
}

// The assembler's own text of a diagnostic: for an error its message in German and English with
// the token, for a warning its text; the check's cause, the hints (not the note that repeats the
// cause) and the token's columns. An error keeps the server's own hints after the assembler's.
LspDiagnostic with_assembler_text(LspDiagnostic d, const Diagnostic& a) {
    // A warning keeps only the English text. An error joins its own message, an em dash, the
    // English text and the token, so message "X", English "Y" and token "foo" give "X — Y: 'foo'".
    if (a.severity == DIAG_WARNING) {
        d.message = a.english;
    } else {
        d.message = a.message;
        if (!a.english.empty()) d.message += " \u2014 " + a.english;
        if (!a.token.empty()) d.message += ": '" + a.token + "'";
    }
    // When the assembler gives no cause, the causes error_of found in the report rows are kept.
    if (!a.cause.empty()) d.cause = a.cause;
    std::vector<std::string> hints;
    for (const std::string& note : a.notes)
        if (note.rfind("code ", 0) != 0) hints.push_back(note);
    // The assembler's notes come first, then the hints already on d, such as the server's limit
    // hints.
    hints.insert(hints.end(), d.hints.begin(), d.hints.end());
    d.hints = std::move(hints);
    // The columns are copied as given, -1 when unknown; diagnostic_json checks them against the
    // line before it uses them.
    d.column_begin = a.column_begin;
    d.column_end = a.column_end;
    return d;
}

// The family of a statement word, in a few words.
constexpr const char* FAMILY_TEXT[FAM_COUNT] = {
    "directive",
    "two-operand arithmetic and logic",
    "one register or memory operand",
    "a register with a register or memory operand",
    "no operands, or fixed registers",
    "data movement",
    "branch relative to the instruction",
    "jump or call through an operand or to a far pointer",
    "return",
    "shift or rotate",
    "double shift",
    "bit test and modify",
    "multiply or divide",
    "port input or output",
};

// describe_word tests the size value against this array's length, so a value past its end adds no
// size text.
constexpr const char* SIZE_TEXT[] = {
    "",          "byte",           "word", "doubleword", "byte and word", "byte and doubleword", "word and doubleword",
    "two words", "two doublewords"};

}  // namespace

std::vector<LspDiagnostic> diagnostics_of(const Analysis& an) {
    std::vector<LspDiagnostic> out;
    // The assembler's diagnostics are walked in order, so the warnings keep their order in the
    // result.
    for (size_t i = 0; i < an.report.diagnostics.size(); ++i) {
        const Diagnostic& a = an.report.diagnostics[i];
        if (a.severity == DIAG_ERROR) {
            // error_of supplies the place, the code, the causes, the token role and the server's
            // hints; with_assembler_text then lays the assembler's text and columns over them. A
            // report code of 0 yields no error.
            if (an.report.code != 0) out.push_back(with_assembler_text(error_of(an), a));
            continue;
        }
        // diagnostic_files may be shorter than the diagnostics; an index past its end counts as
        // -1, and such warnings are dropped.
        const int32_t file = i < an.diagnostic_files.size() ? an.diagnostic_files[i] : -1;
        if (file < 0) continue;
        LspDiagnostic w = with_assembler_text(LspDiagnostic{}, a);
        w.place = SourcePlace{file, a.line};
        w.severity = SEVERITY_WARNING;
        // The code -1 keeps diagnostic_json from adding a "code" field to warnings.
        w.code = -1;
        out.push_back(std::move(w));
    }
    // An error the assembler gave no diagnostic for (none is known to be missing): the report.
    if (an.report.code != 0 &&
        std::none_of(out.begin(), out.end(), [](const LspDiagnostic& d) { return d.severity == SEVERITY_ERROR; }))
        out.push_back(error_of(an));
    return out;
}

WordDescription describe_word(std::string_view word, const std::string& bytes, bool seg32) {
    WordDescription d;
    const StatementWord* w = find_statement_word(word);
    // A word that is not a statement word gets an empty description, and no hover text is built
    // from it.
    if (w == nullptr) return d;
    WordBrief brief;
    if (word_brief(word, &brief)) {
        d.intel = brief.intel;
        d.description = brief.summary;
    }
    // The reference's summary is used first; the family text stands in for it, and a size text
    // follows in parentheses, as in "return (word)".
    if (d.description.empty()) d.description = FAMILY_TEXT[w->family];
    if (w->size != WS_NONE && static_cast<size_t>(w->size) < std::size(SIZE_TEXT))
        d.description += std::string(" (") + SIZE_TEXT[w->size] + ")";
    // Decoding the bytes is tried only when the reference gave no Intel name, the word is no
    // directive, and there are bytes to decode.
    if (!d.intel.empty() || w->family == FAM_DIRECTIVE || bytes.empty()) return d;
    InsnShape shape;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // The bytes are decoded from offset 0 in 16- or 32-bit form as seg32 says; when decoding
    // fails, intel stays empty.
    if (shape_instruction(seg32, p, bytes.size(), 0, shape)) d.intel = std::string(intel_name(shape));
    return d;
}
