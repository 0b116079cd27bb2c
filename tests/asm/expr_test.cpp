// Expression evaluator: constants, operators, precedence, size classes and every error code.
#include <gtest/gtest.h>

#include "support.h"

namespace {

// Each row pairs an expression with the 32-bit value dc.l stores for it, so negative results
// appear in two's complement: -7/2 is listed as 0xFFFFFFFD, that is -3.
struct ExprRow {
    const char* text;
    uint32_t value;
};

// The value of an expression, read back through dc.l.
uint32_t value_of(const std::string& expr) {
    // The leading blank puts dc.l where the sources in these tests put instructions; labels and
    // equates start in the first column.
    AsmResult r = assemble(" dc.l " + expr + "\n");
    // Any error or any size other than four bytes gives 0xDEADBEEF, which no row expects, so a
    // failed assembly fails the comparison instead of matching a zero row.
    if (r.report.code != 0 || r.code.size() != 4) return 0xDEADBEEF;
    // The bytes are read little-endian, code[0] lowest. Widening the top byte before shifting it
    // by 24 keeps values of $80 and up out of signed int arithmetic.
    return r.code[0] | (r.code[1] << 8) | (r.code[2] << 16) | (static_cast<uint32_t>(r.code[3]) << 24);
}

TEST(Expressions, Values) {
    // clang-format off
    const ExprRow rows[] = {
        {"$ff", 255}, {"%1010", 10}, {"255", 255}, {"$", 0}, {"%", 0}, {"007", 7},
        {"'a'", 0x61}, {"''", 0}, {"\"a'b\"", 0x612762}, {"'ab", 0x6162},
        {"2+3*4", 14}, {"(2+3)*4", 20}, {"10-4-3", 3}, {"-7/2", 0xFFFFFFFD}, {"-7\\2", 0xFFFFFFFF},
        {"1<<33", 2}, {"-8>>1", 0xFFFFFFFC}, {"3&&0", 0}, {"2||0", 1}, {"-2*3", 0xFFFFFFFA},
        {"!0==1", 1}, {"!5", 0}, {"~0", 0xFFFFFFFF}, {"--3", 3}, {"5<3", 0}, {"5>3", 1},
        {"3<=3", 1}, {"3>=4", 0}, {"3==3", 1}, {"3!=3", 0}, {"6&3", 2}, {"6^3", 5}, {"6|3", 7},
        {"1+2<<3", 24}, {"1|2^3&4", 3}, {"$ffffffff+2", 1}, {"4294967297", 1},
        {"$7fffffff*2", 0xFFFFFFFE}, {"-$80000000", 0x80000000}, {"1<<31>>31", 0xFFFFFFFF},
        {"((((((((((((((((((((1))))))))))))))))))))", 1}, {"@", 0}, {"@@", 0},
        {"-$ff", 0xFFFFFF01}, {"-0", 0}, {"-4294967297", 0xFFFFFFFF}, {"-$", 0},
    };
    // clang-format on
    for (const ExprRow& row : rows) {
        // This names the failing row, since EXPECT_EQ lets the loop go on to the remaining rows.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(value_of(row.text), row.value);
    }
}

// Byte fields take -128..255, word fields -32768..65535 (the limits beyond are in the
// encoding table of the directives).
// clang-format off
const SourceCase SIZE_CLASS_CASES[] = {
    {"", " dc.b 255\n",    "ff"},    {"", " dc.w 255\n",    "ff 00"},
    {"", " dc.b -128\n",   "80"},    {"", " dc.w -128\n",   "80 ff"},
    {"", " dc.b -1\n",     "ff"},
    {"", " dc.b 128\n",    "80"},    {"", " dc.w 128\n",    "80 00"},
    {"", " dc.w 256\n",    "00 01"},
    {"", " dc.w -129\n",   "7f ff"},
    {"", " dc.b 65535\n",  "", 90},  {"", " dc.w 65535\n",  "ff ff"},
    {"", " dc.b -32768\n", "", 90},  {"", " dc.w -32768\n", "00 80"},
    {"", " dc.b 65536\n",  "", 90},
    {"", " dc.b -32769\n", "", 90},  {"", " dc.w -32769\n", "", 91},
    {"", " dc.b -$80\n",   "80"},    {"", " dc.b -$81\n",   "", 90},
};

const SourceCase ERROR_CASES[] = {
    {"", " dc.l 1+\n",      "", 288, 1, 11}, {"", " dc.l +5\n",      "", 289, 1, 12},
    {"", " dc.l 5x\n",      "", 292, 1, 14}, {"", " dc.l (1\n",      "", 295, 1, 14},
    {"", " dc.l 1)\n",      "", 288, 1, 11}, {"", " dc.l ()\n",      "", 289, 1, 12},
    {"", " dc.l 1=2\n",     "", 290, 1, 14}, {"", " dc.l 1!2\n",     "", 291, 1, 14},
    {"", " dc.l 1)+2\n",    "", 289, 1, 12}, {"", " dc.l 1)2)\n",    "", 294, 1, 14},
    {"", " dc.l 1)2\n",     "", 295, 1, 14}, {"", " dc.l 'abcde'\n", "", 296, 1, 22},
    {"", " dc.l 'abcd\n",   "", 296, 1, 22}, {"", " dc.l 1#\n",      "", 292, 1, 14},
    {"", " dc.l (((((((((((((((((((((1)))))))))))))))))))))\n", "", 287, 1, 26},
    {"", " dc.l 1/0\n",     "", 349, 1, 14}, {"", " dc.l 1\\0\n",     "", 349, 1, 14},
    {"", " dc.l -$80000000/-1\n", "", 349, 1, 14}, {"", " dc.l -$80000000\\-1\n", "", 349, 1, 14},
    {"", " dc.l nowhere\n", "", 286, 1, 10},
};

// In the first row, dc.l takes bytes 0-3 and dc.w takes 4-5, so later is 6. That gives 06 00 00
// 00, then later+1 as 07 00, then the 01 of dc.b.
const SourceCase FORWARD_CASES[] = {
    {"forward references resolve in pass 2", " dc.l later\n dc.w later+1\nlater: dc.b 1\n", "06 00 00 00 07 00 01"},
    // An equate evaluates with the undefined-tolerant entry, which stops at the symbol.
    {"an undefined symbol hides the syntax error behind it", "x = y+(\n", ""},
};
// clang-format on

TEST(Expressions, SizeClassesDecideByteAndWordFields) { check_source_cases(SIZE_CLASS_CASES); }
// Each row's code, line and message are checked by check_source_cases.
TEST(Expressions, ErrorCodes) { check_source_cases(ERROR_CASES); }
TEST(Expressions, ForwardAndUndefinedSymbols) { check_source_cases(FORWARD_CASES); }

}  // namespace
