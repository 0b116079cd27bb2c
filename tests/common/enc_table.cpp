// The reader of the encoding tables; the format is described in enc_table.h.
#include "tests/common/enc_table.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

// Returns an empty string when the text is all spaces, tabs or CRs; otherwise the span from the
// first to the last other character, so " \tadd r1\r" gives "add r1".
std::string trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r");
    const size_t e = s.find_last_not_of(" \t\r");
    return b == std::string_view::npos ? "" : std::string(s.substr(b, e - b + 1));
}

// Each char goes to tolower as unsigned char, because a negative char value is undefined for
// std::tolower.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "81 c2 05" into bytes; false unless the text is such a list and nothing else.
bool parse_byte_list(const std::string& text, std::vector<uint8_t>& out) {
    std::istringstream in(text);
    std::string tok;
    out.clear();
    while (in >> tok) {
        // Each token must be exactly two hex digits, so "81 c2 05" gives {0x81, 0xc2, 0x05}, while
        // "8", "0x81" or a word rejects the whole tail.
        if (tok.size() != 2 || !is_hex_digit(tok[0]) || !is_hex_digit(tok[1])) return false;
        out.push_back(static_cast<uint8_t>(std::stoi(tok, nullptr, 16)));
    }
    // A tail with no tokens is not a byte list, so a bare "; " leaves the line as context.
    return !out.empty();
}

// "error N" or "error N note" into N; false for anything else.
bool parse_error(const std::string& text, int& code) {
    // A prefix test on the already lowered tail, so "Error 90" matches too.
    if (text.rfind("error ", 0) != 0) return false;
    size_t i = 6;
    while (i < text.size() && text[i] == ' ') ++i;
    size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
    // At most six digits keeps stoi from overflowing; after them only a space or tab may follow,
    // so "error 12x" is a comment, not an error row.
    if (end == i || end - i > 6 || (end < text.size() && text[end] != ' ' && text[end] != '\t')) return false;
    code = std::stoi(text.substr(i, end - i));
    return true;
}

}  // namespace

std::vector<EncRow> read_enc_table(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<EncRow> rows;
    std::string line;
    bool seg32 = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EncRow row;
        // Every line is pushed as a row, so the count of rows so far plus one is the 1-based line
        // number.
        row.line = static_cast<int>(rows.size()) + 1;
        row.text = line;
        row.statement = trim(line);
        const size_t semi = line.rfind(';');
        // Only the last ';' counts, and only with code before it; a line starting with ';' stays a
        // comment.
        if (semi != std::string::npos && !trim(line.substr(0, semi)).empty()) {
            const std::string tail = lower(trim(line.substr(semi + 1)));
            if (parse_byte_list(tail, row.bytes)) {
                row.expect = ENC_BYTES;
            } else if (parse_error(tail, row.error)) {
                row.expect = ENC_ERROR;
            }
            if (row.expect != ENC_CONTEXT) row.statement = trim(line.substr(0, semi));
        }
        // The mode is taken from the text before the first ';' and set before row.seg32, so a
        // seg32 line itself already carries seg32.
        const std::string code = trim(line.substr(0, line.find(';')));
        if (code == "seg16" || code == "seg32") seg32 = code == "seg32";
        row.seg32 = seg32;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::filesystem::path> enc_table_files(const std::filesystem::path& source_dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(source_dir / "tests/asm/enc"))
        if (entry.path().extension() == ".mac") files.push_back(entry.path());
    // Sorted because directory_iterator yields entries in no set order.
    std::sort(files.begin(), files.end());
    return files;
}

std::string enc_bare_statement(std::string_view statement) {
    std::string text = trim(statement);
    for (;;) {
        const size_t colon = text.find(':');
        const size_t space = text.find_first_of(" \t");
        // A colon before any space or tab marks a label, which is stripped; "a: b: nop" loses
        // "a:", then "b:", and stops at "nop".
        if (colon == std::string::npos || (space != std::string::npos && space < colon)) return text;
        text = trim(std::string_view(text).substr(colon + 1));
    }
}
