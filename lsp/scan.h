// One source line read as the assembler reads it, for the editor features: names (folded to
// lower case as the reader folds them, with the assembler's name characters), numbers, quoted
// texts, the comment, and the head of the statement (its labels or equate, prefix word and
// statement word).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TokenKind : uint8_t {
    TOK_NAME,
    TOK_NUMBER,
    TOK_TEXT,     // a quoted text or character constant
    TOK_COMMENT,  // from ';' to the end of the line
    TOK_OTHER,    // any other character
};

struct Token {
    TokenKind kind;
    uint32_t begin;  // byte columns
    uint32_t end;
    std::string text;  // a name folded to lower case; other tokens as written
};

std::vector<Token> scan_line(std::string_view line);

// A name a definition can have: a defined name holds '.' only as its first character, so a
// name written with a size suffix ("table.w") names "table".
std::string_view symbol_part(std::string_view name);

// A label or equate defined at the head of a line.
struct HeadDefinition {
    std::string name;
    uint32_t begin;
    uint32_t end;
    bool equate;  // name = value, name == value
    bool global;  // name::, name ==
};

struct LineHead {
    std::vector<HeadDefinition> definitions;
    int32_t word = -1;          // token index of the statement word, -1 for none
    uint32_t operands = 0;      // byte column where the operands begin (after the statement word)
    bool word_position = true;  // the line ends where a statement word may still come
};

LineHead read_head(std::string_view line, const std::vector<Token>& tokens);

// The token at a byte column (a column just after a name also finds it), or -1.
int32_t token_at(const std::vector<Token>& tokens, size_t column);

// The prefix words the reader takes before a statement word.
bool is_prefix_word(std::string_view word);
