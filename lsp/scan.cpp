// The line scanner: the reader's character classes, quotes and parentheses, comments.
#include "lsp/scan.h"

#include "asm/front/symbols.h"

namespace {

int32_t fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool is_hex_or_name(int32_t c) { return is_name_char(c); }

// A quoted text from its quote to the closing one (or the line end).
uint32_t scan_text(std::string_view line, uint32_t i) {
    char quote = line[i];
    uint32_t k = i + 1;
    while (k < line.size() && line[k] != quote) ++k;
    return k < line.size() ? k + 1 : k;
}

uint32_t scan_name(std::string_view line, uint32_t i) {
    while (i < line.size() && is_name_char(fold(static_cast<unsigned char>(line[i])))) ++i;
    return i;
}

}  // namespace

std::vector<Token> scan_line(std::string_view line) {
    std::vector<Token> tokens;
    bool in_parens = false;  // inside parentheses ';' begins no comment and quotes are plain
    uint32_t i = 0;
    const uint32_t n = static_cast<uint32_t>(line.size());
    while (i < n) {
        const int32_t c = fold(static_cast<unsigned char>(line[i]));
        uint32_t end = i + 1;
        TokenKind kind = TOK_OTHER;
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (in_parens) {
            if (c == ')') in_parens = false;
        } else if (c == ';') {
            tokens.push_back(Token{TOK_COMMENT, i, n, std::string(line.substr(i))});
            break;
        } else if (c == '\'' || c == '"') {
            kind = TOK_TEXT;
            end = scan_text(line, i);
        } else if (c == '(') {
            in_parens = true;
        }
        if (kind == TOK_OTHER && is_name_start(c)) {
            kind = TOK_NAME;
            end = scan_name(line, i);
        } else if (kind == TOK_OTHER && (c >= '0' && c <= '9')) {
            kind = TOK_NUMBER;
            end = scan_name(line, i);
        } else if (kind == TOK_OTHER && (c == '$' || c == '%') && i + 1 < n &&
                   is_hex_or_name(fold(static_cast<unsigned char>(line[i + 1])))) {
            kind = TOK_NUMBER;
            end = scan_name(line, i + 1);
        }
        Token t{kind, i, end, std::string(line.substr(i, end - i))};
        if (kind == TOK_NAME)
            for (char& ch : t.text) ch = static_cast<char>(fold(static_cast<unsigned char>(ch)));
        tokens.push_back(std::move(t));
        i = end;
    }
    return tokens;
}

std::string_view symbol_part(std::string_view name) {
    size_t dot = name.find('.', 1);
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool is_prefix_word(std::string_view word) {
    return word == "rep_r2" || word == "repeq_r2" || word == "repne_r2" || word == "lock" || word == "word" ||
           word == "long";
}

namespace {

bool is_other(const std::vector<Token>& t, size_t k, char c) {
    return k < t.size() && t[k].kind == TOK_OTHER && t[k].text[0] == c;
}

// After a name at token k: the definition it makes (label or equate) and the token after it,
// or false when the name is no definition.
bool read_definition(const std::vector<Token>& t, size_t& k, HeadDefinition& def) {
    const Token& name = t[k];
    if (is_other(t, k + 1, ':')) {
        bool twice = is_other(t, k + 2, ':');
        def = HeadDefinition{name.text, name.begin, name.end, false, twice};
        k += twice ? 3 : 2;
        return true;
    }
    if (is_other(t, k + 1, '=')) {
        bool twice = is_other(t, k + 2, '=');
        def = HeadDefinition{name.text, name.begin, name.end, true, twice};
        k = t.size();  // the rest is the value
        return true;
    }
    return false;
}

}  // namespace

LineHead read_head(std::string_view line, const std::vector<Token>& t) {
    LineHead head;
    bool prefix = false;
    size_t k = 0;
    while (k < t.size() && t[k].kind == TOK_NAME) {
        HeadDefinition def;
        if (read_definition(t, k, def)) {
            head.operands = k < t.size() ? t[k].begin : static_cast<uint32_t>(line.size());
            head.word_position = !def.equate;
            head.definitions.push_back(std::move(def));
            continue;
        }
        // A prefix word counts only when a space follows it, and only once.
        bool spaced = t[k].end < line.size() && (line[t[k].end] == ' ' || line[t[k].end] == '\t');
        if (!prefix && spaced && is_prefix_word(t[k].text) && k + 1 < t.size() && t[k + 1].kind == TOK_NAME) {
            prefix = true;
            ++k;
            continue;
        }
        head.word = static_cast<int32_t>(k);
        head.operands = t[k].end;
        head.word_position = false;
        return head;
    }
    if (k < t.size() && t[k].kind != TOK_COMMENT) head.word_position = false;
    return head;
}

int32_t token_at(const std::vector<Token>& tokens, size_t column) {
    for (size_t k = 0; k < tokens.size(); ++k)
        if (column >= tokens[k].begin && column < tokens[k].end) return static_cast<int32_t>(k);
    // Just after a name: the cursor at its end still means it.
    for (size_t k = 0; k < tokens.size(); ++k)
        if (tokens[k].kind == TOK_NAME && column == tokens[k].end) return static_cast<int32_t>(k);
    return -1;
}
