// The single-statement encoder that zvdis proves its statements with: each statement starts from
// the same state whatever the one before did.
#include <gtest/gtest.h>

#include <string>

#include "asm/driver/statement.h"

namespace {

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace

TEST(StatementEncoder, EachStatementStartsAfresh) {
    struct Row {
        const char* text;
        bool seg32;
        bool assembles;
        const char* bytes;
    };
    // In order, on one encoder: a row's state must not reach the next.
    const Row rows[] = {
        {"add.l #5,8.b(r3)", true, true, "81 43 08 05 00 00 00"},
        {"add.l #5,8.b(r3)", false, true, "67 66 81 43 08 05 00 00 00"},
        {"list", false, true, ""},  // the listing switched on: its text goes nowhere
        {"nop", false, true, "90"},
        {"nolist", false, true, ""},
        {"nop", false, true, "90"},
        {"dc.b 'ab", false, false, ""},  // a quote left open
        {"dc.b ';'", false, true, "3b"},
        {"seg32", false, true, ""},  // the mode is the caller's, not the statement before's
        {"move.l r0,r1", false, true, "66 89 c2"},
        {"lock", false, false, ""},  // a prefix word alone: unknown
        {"lock nop", false, false, ""},
        {"add.b #300,r0", false, false, ""},
        {"nop", false, true, "90"},
    };
    StatementEncoderHandle encoder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string bytes;
        EXPECT_EQ(encode_statement(encoder, row.text, 0x100, row.seg32, bytes), row.assembles);
        if (row.assembles) {
            EXPECT_EQ(hex(bytes), row.bytes);
        }
    }
}
