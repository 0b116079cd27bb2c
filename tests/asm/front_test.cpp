// Source reader and symbol table: statement fields, labels, scopes, and their error codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "asm/front/line_scan.h"
#include "support.h"

using namespace std::literals;

// clang-format off
const SourceCase STATEMENT_FIELD_CASES[] = {
    {"tab reads as space", " nop\t\n\tnop\n", "90 90"},
    {"upper case folded", " NOP\n DC.B 'Ab'\n", "90 41 62"},
    {"comment", " nop ; comment, with comma\n; whole line\n", "90"},
    {"nop with operand", " nop r1\n", "", 346},
    {"two labels and nop", "a: b: nop\n dc.w a,b\n", "90 00 00 00 00"},
    {"label without space", "a:nop\n", "90"},
    {"space before colon", "a : nop\n dc.b a\n", "90 00"},
    {"space in operand", " dc.b 1 2\n", "", 297},
    {"detached size suffix allowed", "x = 1\n dc.b x .w\n", "", 286},
    {"digit starts statement", "1nop\n", "", 340},
    {"hash starts statement", "#\n", "", 340},
    {"word followed by paren", " dc.b(1)\n", "", 341},
    {"word followed by quote", " dc.b'a'\n", "", 341},
    {"crlf line end", " nop\r\n nop\r\n", "90 90"},
    {"lone cr ends a line", " nop\r nop\n", "90 90"},
    {"no final line feed", " nop\n nop", "90 90"},
    {"unclosed quote in a string", " dc.b 'a,b\n", "", 88},
    {"unclosed quote spans lines", "x = 'a\n dc.b 1,2 ;'\n", "", 292},
    {"zero byte in source", " nop\n\0\n"sv, "", 340},
    {"binary bytes", "\x80\xff\x01\n"sv, "", 340},
    {"word with trailing spaces", " nop   \n NOP\n", "90 90"},
    {"equate with spaces around", "x   =   2\n dc.b x\n", "02"},
    {"tab before colon", "a\t: nop\n dc.b a\n", "90 00"},
    {"tab between spaces and colon", "a \t: nop\n", "", 145},
    {"upper case prefix word", " LOCK  NOP\n", "", 6},
};
// clang-format on

TEST(Reader, StatementFields) { check_source_cases(STATEMENT_FIELD_CASES); }

TEST(Reader, LineLengthIsCheckedInBothPasses) {
    const std::string longest = " dc.b 1 ;" + std::string(150, 'x') + "\n";  // 160 characters with its line feed
    ASSERT_EQ(longest.size(), 160u);
    const std::string too_long = " nop\n dc.b 1 ;" + std::string(151, 'x') + "\n";
    const std::string long_label = std::string(5000, 'a') + ": nop\n";
    const std::string long_operand = " dc.b " + std::string(5000, '1') + "\n";
    const std::string long_string = " dc.b '" + std::string(5000, 'y') + "'\n";
    const std::string long_blank = std::string(5000, ' ') + "\n";
    const SourceCase cases[] = {
        {"160 characters", longest, "01"},
        {"161 characters, stopped in pass 1", too_long, "", 347, 2, -1, 1},
        // Thousands of characters on one line, in a label, a word and an operand.
        {"label", long_label, "", 347},
        {"operand", long_operand, "", 347},
        {"string", long_string, "", 347},
        {"blanks", long_blank, "", 347},
    };
    check_source_cases(cases);
    EXPECT_FALSE(assemble(too_long).listing_written);
}

// The reader holds a line at a time: a line that the reads of the source cut anywhere (a
// carriage return at the end of one read and its line feed at the start of the next, a tab, a
// quote, the 160th character) reads as it does in one piece.
TEST(Reader, LinesCutByReads) {
    const std::string sources[] = {
        " nop\r\n\tdc.b 'A;b',\"x\"\t; c\r\n lab: \t move.l #1,(r3)\r lock\tadd.l r0,(r1)\n DC.B 1",
        " dc.b 1 ;" + std::string(150, 'x') + "\n nop\n",
        " nop\n dc.b 1 ;" + std::string(151, 'x') + "\n",
        "x = 'a\n dc.b 1,2 ;'\n",
        "\t\tdc.w x\r\nx\t:\t: dc.b (1)\r\r\n",
    };
    EXPECT_EQ(assemble(sources[0]).report.code, 0);
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        const AsmResult whole = assemble(source);
        for (size_t chunk : {1, 2, 3, 7, 16, 17}) {
            SCOPED_TRACE(chunk);
            MemoryIo io;
            load_source(io, source);
            io.read_chunk["t.mac"] = chunk;
            const AsmResult cut = assemble_with(io, "t");
            expect_same_run(cut, whole);
        }
    }
}

// A failed read stops the run (code 1) when the character in front of it is taken: in the line
// that holds that character.
TEST(Reader, ReadFailureStopsInItsLine) {
    const std::string source = " nop\n\n lab: dc.b 1,2 ; c\n\tnop\n dc.w 3";
    for (size_t at = 0; at <= source.size(); ++at) {
        SCOPED_TRACE(at);
        MemoryIo io;
        load_source(io, source);
        io.read_error_at["t.mac"] = at;
        const AsmResult r = assemble_with(io, "t");
        const auto last_read = source.begin() + static_cast<ptrdiff_t>(at == 0 ? 0 : at - 1);
        EXPECT_EQ(r.report.code, 1);
        EXPECT_EQ(r.report.line, 1 + std::count(source.begin(), last_read, '\n'));
    }
}

// A short line read whole out of the buffer is split into operands on the marks the scanner
// set; read one byte at a time it takes the general way. Both must read alike: the same
// listing (the echo ends where the reading stopped), code, report and diagnostic columns.
TEST(Reader, MarkedLinesReadAsTheGeneralWay) {
    const std::string lines[] = {
        " move.l #1,(r3)\n",
        " MOVE.L #$1A,(R3,R5)\n",
        " dc.b 1 ,2 , 3\n",
        " dc.b (1,2)\n",
        " dc.b (1;2),3 ; (comment\n",
        " dc.b (1\n",
        " dc.b 1)\n",
        " dc.b ('a'),2\n",
        " dc.b 'a',(1)\n",
        " dc.b ,\n",
        " dc.b 1,;\n",
        " dc.b\n",
        " dc.b 1 2\n",
        " dc.b (1 + 2) ,3\n",
        " add.l r1,r2,r3\n",
        " nop ; a comment, with 'a quote\n",
        " dc.b \x80,\xff\n",
        " dc.b 1,2\0\n"s,
        " dc.b 1," + std::string(54, '2') + "\n",  // 63 characters
        " dc.b 1," + std::string(55, '2') + "\n",  // 64
        " dc.b 1," + std::string(56, '2') + "\n",  // 65
        " dc.b (" + std::string(55, '2') + ")\n",
        " dc.w x .w\n",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const std::string source = "x = 1\n" + line + line + " nop\n" + std::string(70, ' ') + "\n";
        const AsmResult whole = assemble(source);
        MemoryIo io;
        load_source(io, source);
        io.read_chunk["t.mac"] = 1;
        const AsmResult bytes = assemble_with(io, "t");
        expect_same_run(bytes, whole);
    }
}

// The line scanner's block copy (16 bytes at a time where the processor has the compares, else
// the 8-byte words) stops at the first line feed, carriage return or tab, as a byte loop does.
TEST(LineScan, BlockCopiesStopAtTheFirstLineBreakOrTab) {
    std::mt19937 rng(25);
    constexpr size_t MAX = 300;
    std::vector<uint8_t> src(MAX + SCAN_PAD);
    std::vector<char> block(MAX + SCAN_PAD);
    std::vector<char> words(MAX + SCAN_PAD);
    const uint8_t specials[] = {'\n', '\r', '\t'};
    for (int round = 0; round < 3000; ++round) {
        const uint32_t rarity = 1 + rng() % 64;
        for (uint8_t& b : src) b = rng() % rarity == 0 ? specials[rng() % 3] : static_cast<uint8_t>(rng());
        const size_t n = rng() % MAX;
        size_t expected = 0;
        while (expected < n && src[expected] != '\n' && src[expected] != '\r' && src[expected] != '\t') ++expected;
        SCOPED_TRACE(round);
        ASSERT_EQ(copy_plain_run(src.data(), n, block.data()), expected);
        ASSERT_EQ(copy_plain_run_portable(src.data(), n, words.data()), expected);
        EXPECT_EQ(std::memcmp(block.data(), src.data(), expected), 0);
        EXPECT_EQ(std::memcmp(words.data(), src.data(), expected), 0);
    }
}

// clang-format off
const SourceCase PREFIX_WORD_CASES[] = {
    {"lock before dc.b", " lock dc.b 1\n", "", 6},
    {"lock alone", " lock\n", "", 156},
    {"lock then spaces", " lock   \n", "", 6},
    {"second prefix is the statement word", " lock word nop\n", "", 167},
    {"equate named lock", "lock = 5\n dc.b lock\n", "05"},
    {"labels around prefix", "a: lock b: dc.b 1\n", "", 6},
};
// clang-format on

TEST(Reader, PrefixWords) { check_source_cases(PREFIX_WORD_CASES); }

// clang-format off
const SourceCase SCOPE_CASES[] = {
    {"same label in two blocks", "x: dc.b x\n label_block\nx: dc.b x\n", "00 01"},
    {"block label hides global", "x:: dc.b 0\n label_block\nx: dc.b x\n", "", 343},
    {"global visible across blocks", "g:: dc.b 0\n label_block\n dc.b g\n", "00 00"},
    {"block label invisible after label_block", "x: dc.b 0\n label_block\ny: dc.b x\n", "", 286},
    {"global after block label in another block", "x: dc.b x\n label_block\nx:: dc.b x\n label_block\n dc.b x\n",
     "00 01 01"},
    {"kind 2 and 3 in one block", "x: nop\nx:: nop\n", "", 343},
    {"locals per label", "a: _l: dc.b _l\nb: _l: dc.b _l\n", "00 01"},
    {"local twice after one label", "a: _l: nop\n_l: nop\n", "", 343},
    {"local forward reference", "a: dc.b _l\n_l: dc.b 0\n", "01 00"},
    {"local out of scope", "a: _l: nop\nb: dc.b _l\n", "", 286},
    {"dot name keeps local scope", "a: _l: nop\n.d: nop\n dc.b _l\n", "90 90 00"},
    {"dot after first char", "a.b: nop\n", "", 342},
    {"dot first is valid", ".a: nop\n dc.b .a\n", "90 00"},
    {"anon label redefined", "@1: nop\n dc.b @1\n@1: nop\n dc.b @1\n", "90 00 90 02"},
    {"anon equate unknown", "@x = later\nlater: nop\n", "", 144},
    {"equate chain", "x = y\ny = z\nz = 5\n dc.b y,z\n", "05 05"},
    {"equate chain first stays unknown", "x = y\ny = z\nz = 5\n dc.b x\n", "", 286},
    {"local equate", "a: _e = 3\n dc.b _e\n", "03"},
    {"global equate", "g == 4\n label_block\n dc.b g\n", "04"},
    {"two label_blocks in a row", " label_block\n label_block\nx: dc.b x\n label_block\nx: dc.b x\n", "00 01"},
    {"label value moved in pass 2", " seg16\n dc.b 1\nx: dc.b x\n", "01 01"},
};
// clang-format on

TEST(Symbols, ScopesAndBlocks) { check_source_cases(SCOPE_CASES); }

TEST(Symbols, TableLimits) {
    // 4,999 own entries fit beside "@" and "@@"; one more does not.
    std::string labels;
    for (int i = 0; i < 4999; ++i) labels += "l" + std::to_string(i) + ":\n";
    const std::string one_more = labels + "extra:\n";
    const std::string block_entry = labels + " label_block\n";
    // The 40,000-byte name store: 400 names of 100 bytes with their zeros overflow it.
    std::string long_names;
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(i);
        long_names += "n" + n + std::string(98 - n.size(), 'x') + ":\n";
    }
    const SourceCase cases[] = {
        {"4,999 labels", labels, ""},
        {"5,000 labels", one_more, "", 345, 5000},
        {"4,999 labels and a label block", block_entry, "", 345},
        {"400 long names", long_names, "", 344, 400},
    };
    check_source_cases(cases);
}
