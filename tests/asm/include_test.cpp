// Programs in several files: include reads a file in place, relative to the including file, in
// both passes; the report line counts the lines of the file the error is in, the diagnostic
// names that file and the includes that led to it; nesting, cycles and unreadable files stop
// the run; the listing marks included lines; --deps lists the files read.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support.h"

namespace {

using Files = std::vector<std::pair<const char*, const char*>>;

// The main file is src/m.mac, given as "src/m".
struct IncludeCase {
    // A row is one program in several files: the main text, the other files by their full paths,
    // and what the run must end with.
    const char* name;
    const char* main;
    Files files;
    const char* bytes;  // the code bytes at the normal end
    // Code 0 means the run must succeed, and only then are the code bytes compared.
    int32_t code = 0;
    // On success this is one past the last line of the main file, and included lines do not count:
    // the first row's main file has two lines, so 3, although a.mac and b.mac add three more. On
    // failure it is the line in the file that holds the error.
    int64_t line = 0;
    // Left null, standard error is not compared, as in the rows that check only a path syntax
    // error (355).
    const char* errors = nullptr;  // standard error, when compared
};

// The other files are keyed by the full paths the assembler builds from the include operands, so
// "/abs/c.mac" stands as given and "lib/b.mac" from src/m.mac becomes "src/lib/b.mac".
MemoryIo program_io(const char* main, const Files& files) {
    MemoryIo io;
    io.files["src/m.mac"] = main;
    for (const auto& [name, text] : files) io.files[name] = text;
    return io;
}

// The base name "src/m" makes the run read src/m.mac and name src/m.com in the dependency rule;
// list_files set is how DependencyRule asks for the --deps run.
RunOptions given(const char* name, bool list_files = false) {
    RunOptions options;
    options.name_given = true;
    options.name = name;
    options.quiet = true;
    options.list_files = list_files;
    return options;
}

// a.mac includes b.mac by a bare name, so it resolves against src/lib; via.mac reaches bad.mac,
// whose 300 fails a byte (90), to test the chain of notes; back.mac climbs back to src/m.mac to
// form a cycle.
const Files LIB = {
    {"src/lib/a.mac", " dc.b 1\n include 'b.mac'\n"},
    {"src/lib/b.mac", " dc.b 2\n"},
    {"/abs/c.mac", " dc.b 3\n"},
    {"src/lib/bad.mac", " dc.b 1\n dc.b 300\n"},
    {"src/lib/via.mac", " nop\n include 'bad.mac'\n"},
    {"src/lib/back.mac", " nop\n include \"../m.mac\"\n"},
};

const IncludeCase CASES[] = {
    {"relative to the including file, nested", " include 'lib/a.mac'\n nop\n", LIB, "01 02 90", 0, 3},
    {"'\\' separates too, and an absolute path is taken as it is", " include 'lib\\b.mac'\n include \"/abs/c.mac\"\n",
     LIB, "02 03", 0, 3},
    {"the same file twice in a row is no cycle", " include 'lib/b.mac'\n include 'lib/b.mac'\n", LIB, "02 02", 0, 3},
    {"scopes as if the text were in place",
     " dc.b .glob\nouter: nop\nx = 1\n include 'lib/s.mac'\n br.b _in\nx = 2\n dc.b x\n",
     {{"src/lib/s.mac", "_in: dc.b 1\n.glob == 9\n label_block\n"}},
     "09 90 01 eb fd 02",
     0,
     8},
    {"an if may end in the included file",
     " if 1\n include 'lib/e.mac'\n",
     {{"src/lib/e.mac", " dc.b 5\n endif\n"}},
     "05",
     0,
     3},
    {"an include in a skipped branch reads nothing", " if 0\n include 'none.mac'\n endif\n nop\n", {}, "90", 0, 5},
    {"a prefix word at the end of an included file is dropped",
     " include 'lib/p.mac'\n nop\n",
     {{"src/lib/p.mac", " nop\n lock "}},
     "90 90",
     0,
     3},
    {"a file that cannot be read", " nop\n include 'lib/none.mac'\n", LIB, "", 354, 2,
     "src/m.mac:2: error 354: Include-Datei konnte nicht gelesen werden \u2014 included file could not be read: "
     "'src/lib/none.mac'\n include 'lib/none.mac'\n"
     "src/m.mac:2: note: code 354: the file an include names cannot be opened, or is not a regular file\n"},
    {"an error in a nested file", " nop\n include 'lib/via.mac'\n", LIB, "", 90, 2,
     "src/lib/bad.mac:2: error 90: Byte-Wert zu gross \u2014 value too large for a byte: '300'\n dc.b 300\n      ^~~\n"
     "src/lib/bad.mac:2: note: code 90: a dc.b or dc.bw value outside -128..255\n"
     "src/lib/bad.mac:2: note: included from src/lib/via.mac:2\nsrc/lib/bad.mac:2: note: included from src/m.mac:2\n"},
    {"an error of pass 2",
     " include 'lib/u.mac'\n",
     {{"src/lib/u.mac", " nop\n dc.b nowhere\n"}},
     "",
     286,
     2,
     "src/lib/u.mac:2: error 286: Label nicht gefunden \u2014 label not found: 'nowhere'\n dc.b nowhere\n      "
     "^~~~~~~\n"
     "src/lib/u.mac:2: note: code 286: pass 2: an expression names a symbol that is not defined\n"
     "src/lib/u.mac:2: note: included from src/m.mac:1\n"},
    {"a file including itself", "\n include 'm.mac'\n", LIB, "", 353, 2,
     "src/m.mac:2: error 353: Include-Dateien zu tief verschachtelt \u2014 includes nested too deep\n include 'm.mac'\n"
     "src/m.mac:2: note: code 353: an include of a file that is being read already (a cycle)\n"},
    {"a cycle through another file", " include 'lib/back.mac'\n", LIB, "", 353, 2,
     "src/lib/back.mac:2: error 353: Include-Dateien zu tief verschachtelt \u2014 includes nested too deep\n"
     " include \"../m.mac\"\nsrc/lib/back.mac:2: note: code 353: an include of a file that is being read already (a "
     "cycle)\n"
     "src/lib/back.mac:2: note: included from src/m.mac:1\n"},
    {"a path without quotes", " include lib/b.mac\n", LIB, "", 355, 1},
    {"an empty path", " include ''\n", LIB, "", 355, 1},
    {"a quote inside the path", " include 'lib'b.mac'\n", LIB, "", 355, 1},
    {"no operand", " include\n", LIB, "", 355, 1},
    {"mixed quotes", " include 'lib/b.mac\"\n", LIB, "", 355, 1},
};

}  // namespace

TEST(Include, Programs) {
    for (const IncludeCase& row : CASES) {
        SCOPED_TRACE(row.name);
        MemoryIo io = program_io(row.main, row.files);
        // The same name goes to assemble_with and to the options, so the main file is looked up as
        // src/m.mac.
        AsmResult r = assemble_with(io, "src/m", given("src/m"));
        // Standard error is printed on a mismatch, so a failing row shows the diagnostic it got.
        EXPECT_EQ(r.report.code, row.code) << r.errors;
        EXPECT_EQ(r.report.line, row.line);
        if (row.code == 0) {
            // After a failure nothing is written, so the bytes are compared only for successful
            // rows.
            EXPECT_EQ(hex_bytes(r.code), row.bytes);
        }
        if (row.errors) {
            EXPECT_EQ(r.errors, row.errors);
        }
    }
}

// 16 files deep assemble; an include in the 16th is one too many.
TEST(Include, NestingDepth) {
    // Each level adds one file: the main file includes d1.mac, each d_i includes the next, and the
    // last holds only a nop.
    for (int depth : {16, 17}) {
        SCOPED_TRACE(depth);
        MemoryIo io = program_io(" include 'd1.mac'\n", {});
        for (int i = 1; i <= depth; ++i)
            io.files["src/d" + std::to_string(i) + ".mac"] =
                i < depth ? " dc.b " + std::to_string(i) + "\n include 'd" + std::to_string(i + 1) + ".mac'\n"
                          : " nop\n";
        AsmResult r = assemble_with(io, "src/m", given("src/m"));
        // Sixteen files: d1 to d15 give one byte each and d16 a nop, 16 bytes in all.
        if (depth == 16) {
            EXPECT_EQ(r.report.code, 0) << r.errors;
            EXPECT_EQ(r.code.size(), 16u);
        } else {
            EXPECT_EQ(r.report.code, 353);
            EXPECT_EQ(r.report.line, 2);
            EXPECT_EQ(
                r.errors.substr(0, r.errors.find('\n')),
                "src/d16.mac:2: error 353: Include-Dateien zu tief verschachtelt \u2014 includes nested too deep");
            // Only the last two notes of the chain are checked, the ones from d1.mac and from the
            // main file.
            EXPECT_NE(r.errors.find("src/d16.mac:2: note: included from src/d1.mac:2\n"
                                    "src/d16.mac:2: note: included from src/m.mac:1\n"),
                      std::string::npos);
        }
    }
}

// A read that fails inside an included file is that file's error, at the line it happened in.
TEST(Include, ReadFailureInAnIncludedFile) {
    MemoryIo io = program_io(" nop\n include 'lib/r.mac'\n", {{"src/lib/r.mac", " nop\n nop\n nop\n"}});
    io.read_error_at["src/lib/r.mac"] = 7;
    AsmResult r = assemble_with(io, "src/m", given("src/m"));
    EXPECT_EQ(r.report.code, 354);
    EXPECT_EQ(r.report.line, 2);
    EXPECT_EQ(r.errors.substr(0, r.errors.find('\n')),
              "src/lib/r.mac:2: error 354: Include-Datei konnte nicht gelesen werden \u2014 included file could not be "
              "read: 'src/lib/r.mac'");
}

// Lines of an included file carry '+' before their source text; the dump has every file's names.
TEST(Include, ListingMarksIncludedLines) {
    MemoryIo io = program_io("start: nop\n include 'lib/l.mac'\nend: dc.w start\n",
                             {{"src/lib/l.mac", "mid:: dc.b 1,2,3,4,5,6,7\n move.l #$12345678,r0\n"}});
    AsmResult r = assemble_with(io, "src/m", given("src/m"));
    ASSERT_EQ(r.report.code, 0) << r.errors;
    // dc.b 1,2,3,4,5,6,7 takes two listing rows: the first six bytes with no source text, then the
    // seventh with the line; the two included lines start with '+', and the include line has no
    // address.
    EXPECT_EQ(r.listing,
              "00000000: 00000000: 90                  start: nop\n"
              "                                         include 'lib/l.mac'\n"
              "00000001: 00000001: 01 02 03 04 05 06 \n"
              "00000007: 00000007: 07                 +mid:: dc.b 1,2,3,4,5,6,7\n"
              "00000008: 00000008: 66 b8 12345678     + move.l #$12345678,r0\n"
              "0000000e: 0000000e: 0000                end: dc.w start\n"
              "\n"
              "\n"
              "start.......... 00000000   mid............ 00000001   end............ 0000000e");
}

// --deps: pass 1 only, nothing written; a make rule on standard output, or the failure on
// standard error alone.
TEST(Include, DependencyRule) {
    // lib/b.mac is read twice, from a.mac and from the main file, but it appears once in the rule
    // and gets one empty rule of its own; the main file gets none.
    MemoryIo io = program_io(" include 'lib/a.mac'\n include 'lib/b.mac'\n", LIB);
    AsmResult r = assemble_with(io, "src/m", given("src/m", true));
    EXPECT_EQ(r.report.code, 0);
    EXPECT_EQ(r.console, "src/m.com: src/m.mac src/lib/a.mac src/lib/b.mac\nsrc/lib/a.mac:\nsrc/lib/b.mac:\n");
    // A --deps run stops after pass 1 and writes no file.
    EXPECT_TRUE(io.written.empty());

    MemoryIo spaced;
    spaced.files["my prog.mac"] = " include 'lib #1.mac'\n";
    spaced.files["lib #1.mac"] = " nop\n";
    // Spaces and '#' in the names are escaped with a backslash in the rule.
    r = assemble_with(spaced, "my prog", given("my prog", true));
    EXPECT_EQ(r.console, "my\\ prog.com: my\\ prog.mac lib\\ \\#1.mac\nlib\\ \\#1.mac:\n");

    MemoryIo failing = program_io(" include 'lib/none.mac'\n", LIB);
    // A code file from an earlier run must survive the failed --deps run.
    failing.files["src/m.com"] = "old";
    r = assemble_with(failing, "src/m", given("src/m", true));
    EXPECT_EQ(r.report.code, 354);
    // On failure standard output stays empty, so no partial rule reaches make.
    EXPECT_EQ(r.console, "");
    // In this mode the first error line is the short form with the code and the main-file line,
    // not the file:line form of a normal run.
    EXPECT_EQ(r.errors.substr(0, r.errors.find('\n')), "354 : Include-Datei konnte nicht gelesen werden in Zeile 1");
    EXPECT_EQ(failing.files.count("src/m.com"), 1u);  // a failed listing of files removes nothing
}
