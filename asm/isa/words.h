// The statement words: the families of instructions, the size suffixes and conditions, and the
// lookup of a word in the table that the family tables make.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "asm/core/sizes.h"
#include "asm/core/state.h"

// The instruction families: each is a table of rows with one walker. ORDER dispatch.
enum Family : uint8_t {
    FAM_DIRECTIVE,
    FAM_ALU,           // two-operand arithmetic and logic with their quick forms, tst
    FAM_RM_DIGIT,      // one register or memory operand under an opcode digit
    FAM_REG_RM,        // a register with a register or memory operand
    FAM_FIXED,         // no operands, or operands that name fixed registers
    FAM_MOVE,          // data movement
    FAM_RELATIVE,      // branches to a target relative to the instruction
    FAM_TRANSFER,      // jumps and calls through an operand or to a far pointer
    FAM_RETURN,        // returns
    FAM_SHIFT,         // single shifts and rotates
    FAM_DOUBLE_SHIFT,  // the double shifts
    FAM_BIT,           // bit test and modify
    FAM_MULDIV,        // multiply and divide
    FAM_PORT,          // port input and output
    FAM_COUNT
};

// Every row also names its Intel mnemonic (`intel`): the processor's name of what the row
// encodes, lower case, with '/' between the names of its sizes or forms where they differ
// ("cbw/cwde/cwd/cdq"); a condition row names the stem the condition's names follow ("j", "set").
// The instruction reference, the diagnostics' hints and zvdis' comments read it.

// The words of a table row: its stem with each suffix of `sizes`; a row of the condition
// instructions (b<cc>, s<cc>) makes one word per condition suffix, stem + cc + suffix.
struct WordSpec {
    std::string_view stem;
    uint16_t sizes;  // SZ_ bits
    bool per_condition = false;
};

// The words of a condition row: b<cc> or s<cc> with the given suffixes.
constexpr WordSpec cc_words(std::string_view stem, uint16_t sizes) { return WordSpec{stem, sizes, true}; }

// The condition suffixes of b<cc> and s<cc>.b with the processor's condition numbers (the
// short branch is 0x70 + n, the near branch 0x0F 0x80 + n, the set-byte 0x0F 0x90 + n).
struct Condition {
    std::string_view suffix;
    uint8_t number;
    std::string_view intel;  // the processor's condition names (Jcc, SETcc), '/' between aliases
};

// clang-format off
inline constexpr Condition CONDITIONS[] = {
    {"vs", 0, "o"},       {"vc", 1, "no"},     {"cs", 2, "c"},      {"lo", 2, "b/nae"},  {"cc", 3, "nc"},
    {"hs", 3, "ae/nb"},   {"eq", 4, "e/z"},    {"ne", 5, "ne/nz"},  {"ls", 6, "be/na"},  {"hi", 7, "a/nbe"},
    {"mi", 8, "s"},       {"pl", 9, "ns"},     {"ps", 10, "p/pe"},  {"pc", 11, "np/po"}, {"lt", 12, "l/nge"},
    {"ge", 13, "ge/nl"},  {"le", 14, "le/ng"}, {"gt", 15, "g/nle"},
};
// clang-format on

// Which of a row's words: the full form, or the quick form of an ALU row.
enum WordVariant : uint8_t {
    WV_FULL,
    WV_QUICK,
};

constexpr size_t WORD_TEXT_MAX = 16;

// One statement word: its text, and the family row that encodes it.
struct StatementWord {
    std::array<char, WORD_TEXT_MAX> text;
    uint8_t len;
    Family family;
    uint8_t row;  // index of the row in the family's table
    WordVariant variant;
    WordSize size;
    uint8_t cond;  // processor condition number 0..15 of b<cc> and s<cc>.b

    constexpr std::string_view word() const { return std::string_view(text.data(), len); }
};

// The statement word of that spelling, or nullptr.
const StatementWord* find_statement_word(std::string_view word);
// All statement words in alphabetical order.
std::string_view statement_word_at(int32_t index);
int32_t statement_word_count();

// Stops the run with "Unbekannter Opcode" and the code of the word's first character.
[[noreturn]] void unknown_statement_word(AsmState& a);
