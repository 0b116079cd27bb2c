// The run as a whole: console dialogue, report line, passes and files, conditional assembly,
// equates, the listing layout and the blk warning.
#include <gtest/gtest.h>

#include "support.h"

namespace {

constexpr const char* BANNER =
    "\n  *****************************************************"
    "\n  *                                                   *"
    "\n  *   ZZZZZ   OOO   RRRR   V   V  EEEEE  N   N   AAA  *"
    "\n  *      Z   O   O  R   R  V   V  E      NN  N  A   A *"
    "\n  *     Z    O   O  RRRR   V   V  EEEE   N N N  AAAAA *"
    "\n  *    Z     O   O  R  R    V V   E      N  NN  A   A *"
    "\n  *   ZZZZZ   OOO   R   R    V    EEEEE  N   N  A   A *"
    "\n  *                                                   *"
    "\n  *   ZORVENA                                         *"
    "\n  *   486                         Version 0.39        *"
    "\n  *   Assembler                     21.03.08          *"
    "\n  *                                                   *"
    "\n  *                                                   *"
    "\n  *****************************************************"
    "\n\n";

AsmResult run_with_name(const std::string& console_in, const std::string& file, const std::string& base) {
    MemoryIo io;
    io.files[file] = " nop\n";
    io.console_in = console_in;
    return assemble_with(io, base);
}

std::string listing_line(const std::string& listing, int n) {
    size_t pos = 0;
    for (int i = 0; i < n; ++i) pos = listing.find('\n', pos) + 1;
    return listing.substr(pos, listing.find('\n', pos) - pos);
}

}  // namespace

TEST(Driver, ConsoleDialogueAndNormalEnd) {
    AsmResult r = assemble(" nop\n");
    std::string expected = std::string(BANNER) + "\n\n  Filename (ohne .mac): " + "\n Pass 1\n" + " Pass 2\n" +
                           report_line(0, "Normales Ende", 2);
    EXPECT_EQ(r.console, expected);
    EXPECT_EQ(r.report.code, 0);
}

TEST(Driver, BaseNameReading) {
    struct Row {
        const char* typed;
        const char* file;  // the source that must be opened
        const char* base;  // base of the outputs
    };
    const Row rows[] = {
        {"abcdefghij\n", "abcdefgh.mac", "abcdefgh"},
        {"abc\n", "abc.mac", "abc"},
        {"\n", ".mac", ""},
        {"abc\r\n", "abc.mac", "abc"},
        {"abc", "abc.mac", "abc"},  // the input ends without a line feed
        {"", ".mac", ""},
        {"Prog\n", "Prog.mac", "Prog"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        AsmResult r = run_with_name(row.typed, row.file, row.base);
        EXPECT_EQ(r.report.code, 0) << r.console;
        EXPECT_EQ(hex_bytes(r.code), "90");
    }
    AsmResult missing = run_with_name("other\n", "abc.mac", "other");
    EXPECT_EQ(missing.report.code, 1);
    EXPECT_EQ(missing.report.line, 1);
    EXPECT_NE(missing.console.find(report_line(1, "Quelltextdatei konnte nicht geoeffnet werden", 1)),
              std::string::npos);
    EXPECT_FALSE(missing.listing_written);
}

TEST(Driver, OutputFilesThatCannotBeCreated) {
    for (auto [name, code] : {std::pair{"t.lst", 3}, std::pair{"t.com", 4}}) {
        MemoryIo io;
        load_source(io, " nop\n");
        io.unwritable.insert(name);
        AsmResult r = assemble_with(io, "t");
        EXPECT_EQ(r.report.code, code);
    }
}

TEST(Driver, LinesAreCountedToTheEnd) {
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += " nop\n";
    const std::string ten_unended = ten.substr(0, ten.size() - 1);
    const SourceCase cases[] = {
        {"ten lines", ten, "90 ...", 0, 11},
        {"ten lines, the last without a line feed", ten_unended, "90 ...", 0, 11},
        {"empty source", "", "", 0, 1},
        // A last line without a line feed that holds only a label: defined, not counted.
        {"label alone on an unended last line", " dc.b x\nx:", "01", 0, 2},
    };
    check_source_cases(cases);

    AsmResult empty = assemble("");
    EXPECT_TRUE(empty.code_written);
    EXPECT_EQ(empty.listing, "\n");
}

TEST(Driver, ErrorsInEachPassLeaveTheRightFiles) {
    AsmResult p1 = assemble(" nop\n dc.b 300\n");
    EXPECT_EQ(p1.console.substr(p1.console.size() - report_line(90, "Byte-Wert zu gross", 2).size()),
              report_line(90, "Byte-Wert zu gross", 2));
    EXPECT_EQ(p1.console.find(" Pass 2"), std::string::npos);
    EXPECT_FALSE(p1.listing_written);
    EXPECT_FALSE(p1.code_written);

    // Pass 2: the listing keeps what was listed before the check (the bytes of the failing
    // line, not its source text); no code file of a failed run exists.
    AsmResult p2 = assemble(" nop\n dc.b 1,nowhere\n");
    EXPECT_EQ(p2.report.code, 286);
    EXPECT_EQ(p2.report.line, 2);
    EXPECT_FALSE(p2.code_written);
    EXPECT_NE(p2.listing.find("00000001: 00000001: 01"), std::string::npos);
    EXPECT_EQ(p2.listing.find("dc.b"), std::string::npos);
    EXPECT_NE(p2.listing.find("nop"), std::string::npos);
}

// Failed writes and closes of either output stop the run with the file's own report; a failed
// run leaves no code file (neither its own nor one from an earlier run) and no temporary file.
TEST(Driver, FailedWritesAreReportedAndLeaveNoCodeFile) {
    // 70,000 code bytes and about 470 KB of listing: several 64 KiB buffers for each file.
    const std::string source = " blk.b 70000,1\n nop\n";
    AsmResult good = assemble(source);
    ASSERT_EQ(good.report.code, 0);
    const size_t code_size = good.code.size();
    const size_t listing_size = good.listing.size();
    struct Row {
        const char* name;
        const char* file;
        size_t capacity;  // SIZE_MAX: the writes succeed and the close fails
        int32_t code;
        const char* message;
    };
    const Row rows[] = {
        {"code, first byte", "t.com", 0, 352, "Fehler beim Schreiben der COM-Datei"},
        {"code, inside a buffer", "t.com", 100, 352, "Fehler beim Schreiben der COM-Datei"},
        {"code, at a buffer boundary", "t.com", 65536, 352, "Fehler beim Schreiben der COM-Datei"},
        {"code, last byte", "t.com", code_size - 1, 352, "Fehler beim Schreiben der COM-Datei"},
        {"code, close", "t.com", SIZE_MAX, 352, "Fehler beim Schreiben der COM-Datei"},
        {"listing, first byte", "t.lst", 0, 351, "Fehler beim Schreiben der Listdatei"},
        {"listing, inside a buffer", "t.lst", 100, 351, "Fehler beim Schreiben der Listdatei"},
        {"listing, at a buffer boundary", "t.lst", 65536, 351, "Fehler beim Schreiben der Listdatei"},
        {"listing, last byte", "t.lst", listing_size - 1, 351, "Fehler beim Schreiben der Listdatei"},
        {"listing, close", "t.lst", SIZE_MAX, 351, "Fehler beim Schreiben der Listdatei"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryIo io;
        load_source(io, source);
        io.written["t.com"] = "program of an earlier run";
        if (row.capacity == SIZE_MAX)
            io.failing_finish.insert(row.file);
        else
            io.capacity[row.file] = row.capacity;
        AsmResult r = assemble_with(io, "t");
        EXPECT_EQ(r.report.code, row.code);
        EXPECT_TRUE(r.console.ends_with(report_line(row.code, row.message, r.report.line))) << r.console;
        EXPECT_FALSE(io.written.count("t.com"));
        EXPECT_FALSE(io.written.count(std::string("t.com") + MemoryIo::TEMP_SUFFIX));
    }
    // The capacity of exactly the file's size is no failure.
    MemoryIo exact;
    load_source(exact, source);
    exact.capacity["t.com"] = code_size;
    exact.capacity["t.lst"] = listing_size;
    EXPECT_EQ(assemble_with(exact, "t").report.code, 0);
}

// Any abnormal end after the source was read removes the code file of an earlier run; a
// source that cannot be opened or read (code 1: nothing was assembled) leaves it alone.
TEST(Driver, StaleCodeFileAndUnreadableSource) {
    struct Row {
        const char* name;
        const char* source;
        size_t read_error_at;
        int32_t code;
        const char* code_file;  // nullptr: none
    };
    const Row rows[] = {
        {"pass 1 error", " dc.b 300\n", SIZE_MAX, 90, nullptr},
        {"pass 2 error", " dc.b nowhere\n", SIZE_MAX, 286, nullptr},
        {"normal end replaces it", " nop\n", SIZE_MAX, 0, "\x90"},
        {"read error at once", " nop\n", 0, 1, "old"},
        {"read error inside", " nop\n nop\n", 3, 1, "old"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryIo io;
        load_source(io, row.source);
        io.written["t.com"] = "old";
        if (row.read_error_at != SIZE_MAX) io.read_error_at["t.mac"] = row.read_error_at;
        AsmResult r = assemble_with(io, "t");
        EXPECT_EQ(r.report.code, row.code);
        if (row.code_file != nullptr)
            EXPECT_EQ(io.written["t.com"], row.code_file);
        else
            EXPECT_FALSE(io.written.count("t.com"));
    }
    MemoryIo missing;
    missing.written["t.com"] = "old";
    missing.console_in = "t\n";
    EXPECT_EQ(assemble_with(missing, "t").report.code, 1);
    EXPECT_EQ(missing.written["t.com"], "old");
}

TEST(Driver, ConditionalAssembly) {
    std::string nested11;
    for (int i = 0; i < 11; ++i) nested11 += " if 1\n";
    nested11 += " dc.b 1\n";
    for (int i = 0; i < 11; ++i) nested11 += " endif\n";
    const std::string nested12 = " if 1\n" + nested11 + " endif\n";
    // clang-format off
    const SourceCase cases[] = {
        {"true branch", " if 1\n dc.b 1\n else\n dc.b 2\n endif\n", "01"},
        {"false branch", " if 0\n dc.b 1\n else\n dc.b 2\n endif\n", "02"},
        {"nested in skipped", " if 0\n if undefined\n dc.b 1\n else\n dc.b 2\n endif\n endif\n dc.b 3\n", "03"},
        {"labels and equates skipped", " if 0\nx: nop\ny = 1\n endif\n dc.b x\n", "", 286},
        {"eleven deep", nested11, "01"},
        {"twelve deep", nested12, "", 8},
        {"forward symbol in condition", " if later\n endif\nlater = 1\n", "", 9},
        {"second else", " if 1\n else\n else\n endif\n", "", 10},
        {"else outside", " else\n", "", 10},
        {"else after else taken", " if 0\n else\n else\n endif\n", "", 10},
        {"endif outside", " endif\n", "", 11},
        // An open if is found at the end of pass 1: no files.
        {"open if at end", " if 1\n nop\n", "", 7, 3, -1, 1},
        {"else of inner skip", " if 0\n if 1\n dc.b 1\n else\n dc.b 2\n endif\n endif\n", ""},
        {"operand after else", " if 1\n else 5\n endif\n", "", 346},
        {"operand after endif in skip", " if 0\n endif x\n", "", 346},
        {"condition reads one operand", " if 1,2\n endif\n", "", 346},
        {"lock before true if", " lock if 1\n endif\n", "", 6},
        {"lock before false if", " lock if 0\n endif\n", ""},
        {"lock in skipped line", " if 0\n lock nop\n endif\n", ""},
        {"bad char in skipped line", " if 0\n 1nop\n endif\n", "", 340},
        {"condition with symbol", "x = 3\n if x==3\n dc.b x\n endif\n", "03"},
        // The quote opened in a skipped line is still open: its ';' is no comment.
        {"skipped quote keeps state", " if 0\n dc.b ';\n endif ;'\n", "", 346},
    };
    // clang-format on
    check_source_cases(cases);
    EXPECT_FALSE(assemble(" if 1\n").listing_written);
}

// Equates, reservations and alignments across lines.
TEST(Driver, EquatesAndAlignments) {
    // clang-format off
    const SourceCase cases[] = {
        {"equate of a later equate", "x = y\n dc.b x\ny = 5\n", "05"},
        {"equate defined twice", "x = 1\nx = 2\n", "", 343},
        {"anonymous equate redefined", "@x = 1\n@x = 2\n dc.b @x\n", "02"},
        {"global equate seen in the next block", "x == 1\n label_block\n dc.b x\n", "01"},
        {"block equate gone in the next block", "x = 1\n label_block\n dc.b x\n", "", 286},
        {"equate without a value", "x = \n", "", 288},
        // even aligns the address, evencom the file position.
        {"even after a reservation", " blk.b 3\n even\n dc.b @\n", "00 04"},
        {"evencom after a reservation", " blk.b 3\n evencom\n dc.b @,@@\n", "03 01"},
        {"negative reservation", " seg32\n blk.b -2\n dc.b 1\n", "01"},
        // Alignments must be known in pass 1.
        {"alignment to a later value", " dc.b 1\n even later\nx: nop\nlater = 4\n", "", 500},
        // Both passes start in seg16 mode, whatever mode pass 1 ended in.
        {"seg32 at the end of pass 1", " move.w 4,r0\n seg32\n", "a1 04 00"},
    };
    // clang-format on
    check_source_cases(cases);
}

TEST(Listing, LayoutOfBytesAndSource) {
    AsmResult r = assemble(" dc.b 1,2,3,4,5,6,7\n dc.w $1234\n dc.l $12345678\n\n nop\n");
    ASSERT_EQ(r.report.code, 0);
    EXPECT_EQ(listing_line(r.listing, 0), "00000000: 00000000: 01 02 03 04 05 06 ");
    EXPECT_EQ(listing_line(r.listing, 1), "00000006: 00000006: 07                   dc.b 1,2,3,4,5,6,7");
    EXPECT_EQ(listing_line(r.listing, 2), "00000007: 00000007: 1234                 dc.w $1234");
    EXPECT_EQ(listing_line(r.listing, 3), "00000009: 00000009: 12345678             dc.l $12345678");
    EXPECT_EQ(listing_line(r.listing, 4), std::string(40, ' '));
    EXPECT_EQ(listing_line(r.listing, 5), "0000000d: 0000000d: 90                   nop");
    EXPECT_EQ(hex_bytes(r.code), "01 02 03 04 05 06 07 34 12 78 56 34 12 90");

    // Three words or two doublewords per listing line.
    r = assemble(" dc.w 1,2,3,4\n dc.l 1,2,3\n");
    EXPECT_EQ(listing_line(r.listing, 0), "00000000: 00000000: 0001 0002 0003 ");
    EXPECT_EQ(listing_line(r.listing, 1), "00000006: 00000006: 0004                 dc.w 1,2,3,4");
    EXPECT_EQ(listing_line(r.listing, 2), "00000008: 00000008: 00000001 00000002 ");
    EXPECT_EQ(listing_line(r.listing, 3), "00000010: 00000010: 00000003             dc.l 1,2,3");

    // Mixed widths: a unit that ends in the column before the source stays on the line, one
    // that would reach it starts the next.
    r = assemble(" seg16\n add.w #$5678,$1234(r3.w){s2}\n seg32\n move.l #$12345678,$100.l(r3,r6*4)\n");
    EXPECT_EQ(listing_line(r.listing, 1), "00000000: 00000000: 64 81 87 1234 5678   add.w #$5678,$1234(r3.w){s2}");
    EXPECT_EQ(listing_line(r.listing, 3), "00000007: 00000007: c7 84 bb 00000100 ");
    EXPECT_EQ(listing_line(r.listing, 4), "0000000e: 0000000e: 12345678             move.l #$12345678,$100.l(r3,r6*4)");

    // Tabs are echoed as spaces; a carriage return before the line feed as a space.
    r = assemble("\tnop\r\n");
    EXPECT_EQ(listing_line(r.listing, 0), "00000000: 00000000: 90 " + std::string(17, ' ') + " nop ");
}

TEST(Listing, SymbolDump) {
    AsmResult r = assemble(
        "alpha: nop\nb::\n_loc: nop\n@anon: nop\nfwd = later\nabcdefghijklmnopqrst:\n"
        "c = $12345678\n label_block\nalpha: nop\n");
    ASSERT_EQ(r.report.code, 0);
    std::string dump = r.listing.substr(r.listing.rfind("alpha: nop\n") + 11);
    EXPECT_EQ(dump,
              "\n\nalpha.......... 00000000   b.............. 00000001   abcdefghijklmnopqrst 00000003"
              "\nc.............. 12345678   alpha.......... 00000003");

    // An entry may start at column 64 (here after a name of 28 characters), not beyond.
    r = assemble("a: nop\nabcdefghijklmnopqrstuvwxyzab: nop\nz: nop\n");
    EXPECT_EQ(r.listing.substr(r.listing.rfind("z: nop\n") + 7),
              "\n\na.............. 00000000   abcdefghijklmnopqrstuvwxyzab 00000001   z.............. 00000002");
    r = assemble("a: nop\nabcdefghijklmnopqrstuvwxyzabc: nop\nz: nop\n");
    EXPECT_EQ(r.listing.substr(r.listing.rfind("z: nop\n") + 7),
              "\n\na.............. 00000000   abcdefghijklmnopqrstuvwxyzabc 00000001\nz.............. 00000002");
}

TEST(Listing, NolistAndListNest) {
    AsmResult r = assemble(" dc.b 1\n nolist\n dc.b 2\n nolist\n list\n dc.b 3\n list\n dc.b 4\n");
    ASSERT_EQ(r.report.code, 0);
    EXPECT_EQ(hex_bytes(r.code), "01 02 03 04");
    EXPECT_EQ(r.listing.find("dc.b 2"), std::string::npos);
    EXPECT_EQ(r.listing.find("dc.b 3"), std::string::npos);
    EXPECT_EQ(r.listing.find(" nolist"), std::string::npos);
    EXPECT_NE(r.listing.find("                                         list\n00000003: 00000003: 04"),
              std::string::npos);
    // More nolist than list at the end: no symbol dump either.
    r = assemble("x: nop\n nolist\n");
    EXPECT_EQ(r.listing.find("x......"), std::string::npos);
    // An extra list lets one nolist pass.
    r = assemble(" list\n nolist\n dc.b 5\n");
    EXPECT_NE(r.listing.find("dc.b 5"), std::string::npos);
}

TEST(Listing, BlkWarning) {
    AsmResult r = assemble(" blk.b 16\n nop\n nop\n blk.w 4,$1234\n");
    ASSERT_EQ(r.report.code, 0);
    EXPECT_EQ(hex_bytes(r.code), "90 90 34 12 34 12 34 12 34 12");
    std::string warning =
        "\nACHTUNG: Code generiert nach blk-Anweisung in Zeile 2\nblk reserviert keinen Speicherplatz\n";
    // Once, at the first byte after the reservation.
    EXPECT_EQ(r.console.find("ACHTUNG"), r.console.rfind("ACHTUNG"));
    EXPECT_NE(r.console.find(" Pass 2\n" + warning), std::string::npos);
    EXPECT_NE(r.listing.find("00000000: 00000010: 90"), std::string::npos);
}

// The diagnostic on standard error: file and line, code and message with its English and the
// token, then the source line as read (completed to its end when the run stopped inside it),
// a caret under the token and the notes; file errors name the file.
TEST(Driver, DiagnosticForEditors) {
    struct Row {
        const char* name;
        const char* source;
        const char* errors;
    };
    const std::string long_line = " dc.b " + std::string(200, '1') + "\n";
    const std::string long_errors = "t.mac:1: error 347: Zu lange Eingabezeile \u2014 input line too long\n" +
                                    long_line.substr(0, 160) +
                                    "\nt.mac:1: note: code 347: a source line longer than 160 characters, its line "
                                    "end included\n";
    const Row rows[] = {
        {"normal end", " nop\n", ""},
        {"line consumed", " nop\n dc.b  300 ; why\n",
         "t.mac:2: error 90: Byte-Wert zu gross \u2014 value too large for a byte: '300'\n dc.b  300 ; why\n       "
         "^~~\n"
         "t.mac:2: note: code 90: a dc.b or dc.bw value outside -128..255\n"},
        {"stopped inside the line", "\tadd.l r1 r2,r3 ; tail\n",
         "t.mac:1: error 297: Ungueltiges Leerzeichen \u2014 invalid space: 'r1 r2'\n add.l r1 r2,r3 ; tail\n       "
         "^~~~~\n"
         "t.mac:1: note: code 297: a space between two names or numbers inside an operand\n"},
        {"carriage return line feed", " dc.b 1,x\r\n",
         "t.mac:1: error 286: Label nicht gefunden \u2014 label not found: 'x'\n dc.b 1,x \n        ^\n"
         "t.mac:1: note: code 286: pass 2: an expression names a symbol that is not defined\n"},
        {"last line without line feed", " nop\n dc.w 70000",
         "t.mac:2: error 91: Word-Wert zu gross \u2014 value too large for a word: '70000'\n dc.w 70000\n      ^~~~~\n"
         "t.mac:2: note: code 91: a dc.w or dc.w_ value outside -32768..65535\n"},
        {"end of the source", " if 1\n",
         "t.mac:2: error 7: Felendes ENDIF \u2014 missing endif\n\nt.mac:2: note: code 7: the source ends inside an if "
         "block\n"},
        {"overlong line", long_line.c_str(), long_errors.c_str()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AsmResult r = assemble(row.source);
        EXPECT_EQ(r.errors, row.errors);
    }
    MemoryIo missing;
    missing.console_in = "t\n";
    EXPECT_EQ(assemble_with(missing, "t").errors,
              "t.mac: error 1: Quelltextdatei konnte nicht geoeffnet werden \u2014 source file could not be opened\n"
              "t.mac: note: code 1: the source cannot be opened, or is not a regular file\n");
    MemoryIo unwritable;
    load_source(unwritable, " nop\n");
    unwritable.unwritable.insert("t.com");
    EXPECT_EQ(assemble_with(unwritable, "t").errors,
              "t.com: error 4: COM-Datei konnte nicht geoeffnet werden \u2014 code file could not be opened\n"
              "t.com: note: code 4: the code file cannot be created or written (or is the source)\n");
}

// A name from the command line: no prompt, no 8-character limit, ".mac" optional, paths kept.
// Quiet runs print nothing on success and only the report line on failure.
TEST(Driver, NameGivenAndQuietRuns) {
    struct Row {
        const char* name;
        const char* given;
        const char* source_file;
        const char* base;
        bool quiet;
        const char* source;
        const char* console_tail;  // what the console ends with ("" for quiet successes)
    };
    const Row rows[] = {
        {"plain", "prog", "prog.mac", "prog", false, " nop\n", " Pass 2\n\n\n0 : Normales Ende in Zeile 2\n"},
        {"with .mac", "prog.mac", "prog.mac", "prog", false, " nop\n", "0 : Normales Ende in Zeile 2\n"},
        {"long name and a path", "src/boot/averylongname", "src/boot/averylongname.mac", "src/boot/averylongname",
         false, " nop\n", "0 : Normales Ende in Zeile 2\n"},
        {"quiet success", "q", "q.mac", "q", true, " nop\n", ""},
        {"quiet failure", "q", "q.mac", "q", true, " nop\n dc.b 300\n", "90 : Byte-Wert zu gross in Zeile 2\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryIo io;
        io.files[row.source_file] = row.source;
        io.console_in = "other\n";  // never read when the name is given
        RunOptions options;
        options.name_given = true;
        options.name = row.given;
        options.quiet = row.quiet;
        AsmResult r = assemble_with(io, row.base, options);
        EXPECT_EQ(r.console.find("Filename"), std::string::npos);
        EXPECT_EQ(io.console_pos, 0u);
        EXPECT_TRUE(r.console.ends_with(row.console_tail)) << r.console;
        if (row.quiet) {
            EXPECT_EQ(r.console, row.console_tail);
        } else {
            EXPECT_TRUE(r.console.starts_with("\n  *****")) << r.console;
        }
        EXPECT_EQ(r.code_written, r.report.code == 0);
    }
}
