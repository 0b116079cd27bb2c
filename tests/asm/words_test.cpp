// The statement-word table: every word is found, the table is in alphabetical order, every word
// is pinned by bytes in the encoding tables, the conditions of b<cc> and s<cc>.b are the
// processor's, and unknown words get their codes.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <sstream>

#include "asm/isa/words.h"
#include "support.h"
#include "tests/common/enc_table.h"

TEST(StatementWords, EveryWordIsFoundAndOrdered) {
    for (int32_t i = 0; i < statement_word_count(); ++i) {
        std::string_view w = statement_word_at(i);
        SCOPED_TRACE(std::string(w));
        const StatementWord* found = find_statement_word(w);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->word(), w);
        if (i > 0) {
            EXPECT_LT(statement_word_at(i - 1), w);
        }
    }
    for (const char* w : {"add", "add.x", "nop.b", "lock", "if", "", "dc", "move.q", "a"})
        EXPECT_EQ(find_statement_word(w), nullptr) << w;
}

// The word buffer is read in blocks: what stands behind the terminator must not matter, a word
// one character longer than a known one is not that word, and nothing beyond the longest
// possible word is taken for one.
TEST(StatementWords, FoundInABufferWhateverFollowsTheWord) {
    auto in_buffer = [](std::string_view w, char filler) {
        std::array<char, TEXT_BUF> buf;
        buf.fill(filler);
        w.copy(buf.data(), w.size());
        buf[w.size()] = 0;
        return find_statement_word_in(buf.data());
    };
    for (int32_t i = 0; i < statement_word_count(); ++i) {
        std::string_view w = statement_word_at(i);
        SCOPED_TRACE(std::string(w));
        for (char filler : {'\0', 'a', '.', '\xff'}) {
            EXPECT_EQ(in_buffer(w, filler), find_statement_word(w));
            EXPECT_EQ(in_buffer(std::string(w) + "x", filler), nullptr);
            EXPECT_EQ(in_buffer(w.substr(0, w.size() - 1), filler), find_statement_word(w.substr(0, w.size() - 1)));
        }
    }
    for (const char* w : {"", "a", "abcdefgh", "abcdefghijklmnop", "abcdefghijklmnopq", "invl_tlb.xxxxxxxxxxx"})
        EXPECT_EQ(in_buffer(w, 'z'), nullptr) << w;
}

// The table is made from the family rows; the encoding tables are written by hand. A row that
// loses a word fails there (the word is unknown), and a word without bytes in them is pinned by
// nothing: each word must stand in a row with bytes, except the directives that write none.
TEST(StatementWords, EveryWordHasBytesInTheEncodingTables) {
    std::set<std::string> with_bytes;
    for (const auto& file : enc_table_files(ZV_SOURCE_DIR)) {
        for (const EncRow& row : read_enc_table(file)) {
            if (row.expect != ENC_BYTES) continue;
            std::istringstream words(enc_bare_statement(row.statement));
            std::string w;
            while (words >> w) with_bytes.insert(w);
        }
    }
    const std::set<std::string> writes_nothing = {"include", "label_block", "list", "nolist", "seg16", "seg32"};
    for (int32_t i = 0; i < statement_word_count(); ++i) {
        const std::string w(statement_word_at(i));
        EXPECT_TRUE(with_bytes.count(w) || writes_nothing.count(w)) << w << " has no row with bytes in tests/asm/enc";
    }
}

TEST(StatementWords, ConditionNumbers) {
    struct Row {
        const char* cc;
        int cond;
    };
    const Row rows[] = {
        {"vs", 0}, {"vc", 1}, {"cs", 2}, {"lo", 2},  {"cc", 3},  {"hs", 3},  {"eq", 4},  {"ne", 5},  {"ls", 6},
        {"hi", 7}, {"mi", 8}, {"pl", 9}, {"ps", 10}, {"pc", 11}, {"lt", 12}, {"ge", 13}, {"le", 14}, {"gt", 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cc);
        for (const char* suffix : {".b", ".w", ".l"}) {
            const StatementWord* b = find_statement_word(std::string("b") + row.cc + suffix);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->family, FAM_RELATIVE);
            EXPECT_EQ(b->cond, row.cond);
        }
        const StatementWord* s = find_statement_word(std::string("s") + row.cc + ".b");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->family, FAM_RM_DIGIT);
        EXPECT_EQ(s->cond, row.cond);
    }
}

// clang-format off
const SourceCase UNKNOWN_WORD_CASES[] = {
    {"", " add\n",   "", 145}, {"", " frob\n",  "", 150}, {"", " go\n",    "", 151}, {"", " kill\n",  "", 155},
    {"", " quit\n",  "", 161}, {"", " yes\n",   "", 169}, {"", " zap\n",   "", 170}, {"", " .x\n",    "", 5},
    {"", " _x\n",    "", 5},   {"", " @x\n",    "", 5},   {"", " nop.b\n", "", 158}, {"", " dc\n",    "", 148},
};
// clang-format on

TEST(StatementWords, UnknownWordCodes) { check_source_cases(UNKNOWN_WORD_CASES); }
