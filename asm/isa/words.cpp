// The statement-word table, made at compile time from the family tables: every row names its
// words, so a new instruction is one row of its family. A compile-time hash index finds a word
// with one probe sequence instead of a chain of string compares.
#include <algorithm>
#include <array>
#include <span>

#include "asm/core/report.h"
#include "asm/isa/alu.h"
#include "asm/isa/bit.h"
#include "asm/isa/branch.h"
#include "asm/isa/directives.h"
#include "asm/isa/fixed.h"
#include "asm/isa/move.h"
#include "asm/isa/muldiv.h"
#include "asm/isa/port.h"
#include "asm/isa/reg_rm.h"
#include "asm/isa/rm_digit.h"
#include "asm/isa/shift.h"
#include "asm/isa/words.h"

namespace {

// Calls add(spec, family, row, variant) for every word-making row of every family.
template <typename Add>
constexpr void for_each_spec(Add add) {
    auto rows = [&](Family family, const auto& table) {
        for (size_t i = 0; i < std::size(table); ++i) add(table[i].words, family, i, WV_FULL);
    };
    rows(FAM_DIRECTIVE, DIRECTIVE_ROWS);
    for (size_t i = 0; i < std::size(ALU_ROWS); ++i) {
        add(ALU_ROWS[i].words, FAM_ALU, i, WV_FULL);
        add(ALU_ROWS[i].quick_words, FAM_ALU, i, WV_QUICK);
    }
    rows(FAM_RM_DIGIT, RM_DIGIT_ROWS);
    rows(FAM_REG_RM, REG_RM_ROWS);
    rows(FAM_FIXED, FIXED_ROWS);
    rows(FAM_MOVE, MOVE_WORD_ROWS);
    rows(FAM_RELATIVE, RELATIVE_FORMS);
    rows(FAM_TRANSFER, TRANSFER_FORMS);
    rows(FAM_RETURN, RETURN_FORMS);
    rows(FAM_SHIFT, SHIFT_ROWS);
    rows(FAM_DOUBLE_SHIFT, DOUBLE_SHIFT_ROWS);
    rows(FAM_BIT, BIT_ROWS);
    rows(FAM_MULDIV, MULDIV_ROWS);
    rows(FAM_PORT, PORT_ROWS);
}

// Calls make(word parts..., size, cond) for every word of one row.
template <typename Make>
constexpr void for_each_word(const WordSpec& spec, Make make) {
    for (int s = WS_NONE; s <= WS_LL; ++s) {
        if ((spec.sizes & size_bit(static_cast<WordSize>(s))) == 0) continue;
        if (!spec.per_condition) {
            make(spec.stem, std::string_view(), SIZE_SUFFIXES[s], static_cast<WordSize>(s), uint8_t{0});
            continue;
        }
        for (const Condition& c : CONDITIONS)
            make(spec.stem, c.suffix, SIZE_SUFFIXES[s], static_cast<WordSize>(s), c.number);
    }
}

constexpr size_t count_words() {
    size_t n = 0;
    for_each_spec([&](const WordSpec& spec, Family, size_t, WordVariant) {
        for_each_word(spec, [&](std::string_view, std::string_view, std::string_view, WordSize, uint8_t) { ++n; });
    });
    return n;
}

constexpr size_t WORD_COUNT = count_words();

constexpr bool word_less(const StatementWord& x, const StatementWord& y) { return x.word() < y.word(); }

constexpr std::array<StatementWord, WORD_COUNT> build_words() {
    std::array<StatementWord, WORD_COUNT> words{};
    size_t n = 0;
    for_each_spec([&](const WordSpec& spec, Family family, size_t row, WordVariant variant) {
        for_each_word(spec, [&](std::string_view stem, std::string_view cc, std::string_view suffix, WordSize size,
                                uint8_t cond) {
            StatementWord& w = words[n++];
            w.len = 0;
            for (std::string_view part : {stem, cc, suffix})
                for (char c : part) w.text[w.len++] = c;
            w.family = family;
            w.row = static_cast<uint8_t>(row);
            w.variant = variant;
            w.size = size;
            w.cond = cond;
        });
    });
    std::sort(words.begin(), words.end(), word_less);
    return words;
}

// In alphabetical order.
constexpr std::array<StatementWord, WORD_COUNT> STATEMENT_WORDS = build_words();

constexpr bool words_unique() {
    for (size_t i = 1; i < WORD_COUNT; ++i)
        if (!word_less(STATEMENT_WORDS[i - 1], STATEMENT_WORDS[i])) return false;
    return true;
}
static_assert(words_unique(), "two rows make the same statement word");

constexpr size_t INDEX_SIZE = 1024;  // power of two, load under 0.3

constexpr uint32_t hash_word(std::string_view w) {
    uint32_t h = 2166136261u;
    for (char c : w) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

// Slot -> table position + 1 (0 = empty), open addressing with linear probing.
constexpr std::array<int16_t, INDEX_SIZE> build_index() {
    std::array<int16_t, INDEX_SIZE> index{};
    for (size_t i = 0; i < WORD_COUNT; ++i) {
        size_t slot = hash_word(STATEMENT_WORDS[i].word()) & (INDEX_SIZE - 1);
        while (index[slot] != 0) slot = (slot + 1) & (INDEX_SIZE - 1);
        index[slot] = static_cast<int16_t>(i + 1);
    }
    return index;
}

constexpr std::array<int16_t, INDEX_SIZE> WORD_INDEX = build_index();

}  // namespace

const StatementWord* find_statement_word(std::string_view word) {
    size_t slot = hash_word(word) & (INDEX_SIZE - 1);
    while (WORD_INDEX[slot] != 0) {
        const StatementWord& w = STATEMENT_WORDS[WORD_INDEX[slot] - 1];
        if (w.word() == word) return &w;
        slot = (slot + 1) & (INDEX_SIZE - 1);
    }
    return nullptr;
}

std::string_view statement_word_at(int32_t index) { return STATEMENT_WORDS[index].word(); }

int32_t statement_word_count() { return static_cast<int32_t>(WORD_COUNT); }

void unknown_statement_word(AsmState& a) {
    int32_t first = static_cast<uint8_t>(a.word[0]);
    if (first >= 'a' && first <= 'z') fatal_error(a, RC_UNKNOWN_WORD, first - 'a');
    fatal_error(a, RC_WORD_NOT_A_MNEMONIC);
}
