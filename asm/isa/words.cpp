// The statement-word table, made at compile time from the family tables: every row names its
// words, so a new instruction is one row of its family. A compile-time hash index finds a word
// with one probe sequence instead of a chain of string compares.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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

// A word of at most WORD_TEXT_MAX characters as two numbers: its characters in order from the
// lowest byte, zeros behind them (no word holds a zero, so the key also tells the length).
struct WordKey {
    uint64_t lo;
    uint64_t hi;
};

constexpr bool operator==(WordKey x, WordKey y) { return x.lo == y.lo && x.hi == y.hi; }

constexpr uint64_t pack_chars(const char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}

constexpr WordKey key_of(std::string_view w) {
    const size_t low = w.size() < 8 ? w.size() : 8;
    return {pack_chars(w.data(), low), pack_chars(w.data() + low, w.size() - low)};
}

constexpr uint32_t key_hash(WordKey k) {
    const uint64_t h = k.lo * 0x9E3779B97F4A7C15u ^ (k.hi + 0x632BE59BD9B4E019u) * 0xC2B2AE3D27D4EB4Fu;
    return static_cast<uint32_t>(h >> 40);
}

constexpr std::array<WordKey, WORD_COUNT> build_keys() {
    std::array<WordKey, WORD_COUNT> keys{};
    for (size_t i = 0; i < WORD_COUNT; ++i) keys[i] = key_of(STATEMENT_WORDS[i].word());
    return keys;
}

constexpr std::array<WordKey, WORD_COUNT> WORD_KEYS = build_keys();

// Slot -> table position + 1 (0 = empty), open addressing with linear probing.
constexpr std::array<int16_t, INDEX_SIZE> build_index() {
    std::array<int16_t, INDEX_SIZE> index{};
    for (size_t i = 0; i < WORD_COUNT; ++i) {
        size_t slot = key_hash(WORD_KEYS[i]) & (INDEX_SIZE - 1);
        while (index[slot] != 0) slot = (slot + 1) & (INDEX_SIZE - 1);
        index[slot] = static_cast<int16_t>(i + 1);
    }
    return index;
}

constexpr std::array<int16_t, INDEX_SIZE> WORD_INDEX = build_index();

const StatementWord* find_by_key(WordKey key) {
    size_t slot = key_hash(key) & (INDEX_SIZE - 1);
    while (WORD_INDEX[slot] != 0) {
        const int32_t i = WORD_INDEX[slot] - 1;
        if (WORD_KEYS[static_cast<size_t>(i)] == key) return &STATEMENT_WORDS[static_cast<size_t>(i)];
        slot = (slot + 1) & (INDEX_SIZE - 1);
    }
    return nullptr;
}

// pack_chars of 8 characters as one load.
inline uint64_t load_chars(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The bytes of v in front of its first zero byte (all of v when it has none); *ended tells
// whether it has one.
uint64_t before_zero(uint64_t v, bool* ended) {
    constexpr uint64_t ONES = 0x0101010101010101u;
    constexpr uint64_t HIGHS = 0x8080808080808080u;
    // The lowest flagged byte is exactly the first zero byte (flags above it may be false).
    const uint64_t zeros = (v - ONES) & ~v & HIGHS;
    *ended = zeros != 0;
    if (zeros == 0) return v;
    return v & ((zeros & -zeros) / 0x80u - 1u);
}

}  // namespace

const StatementWord* find_statement_word(std::string_view word) {
    if (word.size() > WORD_TEXT_MAX) return nullptr;
    return find_by_key(key_of(word));
}

const StatementWord* find_statement_word_in(const char* text) {
    bool ended = false;
    const uint64_t lo = before_zero(load_chars(text), &ended);
    if (ended) return find_by_key({lo, 0});
    const uint64_t hi = before_zero(load_chars(text + 8), &ended);
    if (!ended && text[WORD_TEXT_MAX] != 0) return nullptr;  // longer than any word
    return find_by_key({lo, hi});
}

std::string_view statement_word_at(int32_t index) { return STATEMENT_WORDS[index].word(); }

int32_t statement_word_count() { return static_cast<int32_t>(WORD_COUNT); }

void unknown_statement_word(AsmState& a) {
    int32_t first = static_cast<uint8_t>(a.word[0]);
    if (first >= 'a' && first <= 'z') fatal_error(a, RC_UNKNOWN_WORD, first - 'a');
    fatal_error(a, RC_WORD_NOT_A_MNEMONIC);
}
