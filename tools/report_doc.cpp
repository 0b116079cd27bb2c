// The tables of report codes for the README and the manual page.
#include "tools/report_doc.h"

#include "asm/core/report_codes.h"

namespace {

// A row covers span consecutive codes: code 40 with span 3 gives "40..42", and a span of 1 or less
// gives just "40".
std::string code_text(const ReportRow& row) {
    std::string text = std::to_string(row.code);
    if (row.span > 1) text += ".." + std::to_string(row.code + row.span - 1);
    return text;
}

}  // namespace

// A table cell may not hold a bare '|'.
std::string markdown_cell(std::string_view text) {
    std::string out;
    for (char c : text) {
        // A backslash goes before each '|', so "a|b" becomes "a\|b".
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

// roff: a backslash is written \e, and a line may not begin with '.' or '\''.
std::string roff_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // "\&" is a zero-width escape that keeps roff from reading a leading '.' or '\'' as a control
    // line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string report_codes_markdown() {
    std::string out;
    // Groups come out in index order, and each one scans all of REPORT_ROWS, so rows keep registry
    // order within their group; a group with no rows still gets its heading and table header.
    for (int g = 0; g < RG_COUNT; ++g) {
        out += "\n#### " + std::string(REPORT_GROUP_TITLES[g]) + "\n\n| code | message | cause |\n|---|---|---|\n";
        for (const ReportRow& row : REPORT_ROWS) {
            if (row.group != g) continue;
            out += "| " + code_text(row) + " | " + std::string(MessageTable[row.message]) + " | " +
                   markdown_cell(row.cause) + " |\n";
        }
    }
    return out + "\n";
}

std::string report_codes_roff() {
    std::string out;
    for (int g = 0; g < RG_COUNT; ++g) {
        out += ".SS " + roff_text(REPORT_GROUP_TITLES[g]) + "\n";
        for (const ReportRow& row : REPORT_ROWS) {
            if (row.group != g) continue;
            // Each row becomes a tagged paragraph: the code in bold as the tag, then "message:
            // cause" as its body.
            out += ".TP\n.B " + code_text(row) + "\n" + roff_text(MessageTable[row.message]) + ": " +
                   roff_text(row.cause) + "\n";
        }
    }
    return out;
}

std::string_view generated_part(std::string_view document, std::string_view begin, std::string_view end, bool* found) {
    size_t b = document.find(begin);
    size_t e = document.find(end);
    *found = b != std::string_view::npos && e != std::string_view::npos && b < e;
    if (!*found) return {};
    // Both marker lines stay outside the part, which runs from after the newline ending the begin
    // line to the last newline before the end marker; for "B\nx\nE" the part is "x\n".
    size_t start = document.find('\n', b);
    size_t stop = document.rfind('\n', e);
    if (start == std::string_view::npos || stop == std::string_view::npos || stop < start) return {};
    return document.substr(start + 1, stop + 1 - (start + 1));
}

std::string replace_generated_part(std::string_view document, std::string_view begin, std::string_view end,
                                   std::string_view part) {
    bool found = false;
    std::string_view old = generated_part(document, begin, end, &found);
    if (!found) return std::string(document);
    // The offset comes from the returned view's pointer, which points into document.
    size_t at = static_cast<size_t>(old.data() - document.data());
    return std::string(document.substr(0, at)) + std::string(part) + std::string(document.substr(at + old.size()));
}
