// End-to-end runs of the built zvasm program: its prompt, real files in a temporary
// directory, the console and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

// Runs zvasm in dir with `typed` as its standard input; the console is standard output.
ProgramRun run_zvasm(const fs::path& dir, const std::string& typed) {
    std::ofstream(dir / "stdin.txt", std::ios::binary) << typed;
    return run_shell(dir, std::string("'") + ZVASM_BINARY + "' < stdin.txt 2>/dev/null");
}

}  // namespace

TEST(EndToEnd, AssemblesThroughThePrompt) {
    TempDir d("zvasm-e2e");
    std::ofstream(d.path / "prog.mac") << "start: dc.b 'Hi'\n dc.w start\n nop\n";
    ProgramRun run = run_zvasm(d.path, "prog\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.console.find("Filename (ohne .mac): "), std::string::npos);
    EXPECT_TRUE(run.console.ends_with("\n\n0 : Normales Ende in Zeile 4\n")) << run.console;
    EXPECT_EQ(read_file(d.path / "prog.com"), std::string("Hi\0\0\x90", 5));
    std::string lst = read_file(d.path / "prog.lst");
    EXPECT_EQ(lst.substr(0, lst.find('\n')), "00000000: 00000000: 48 69 " + std::string(14, ' ') + "start: dc.b 'Hi'");
}

TEST(EndToEnd, ExitStatusFollowsTheReport) {
    TempDir d("zvasm-e2e");
    std::ofstream(d.path / "bad.mac") << " nop\n dc.b 300\n";
    ProgramRun run = run_zvasm(d.path, "bad");  // no line feed: the name ends at the input's end
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.console.ends_with("\n\n90 : Byte-Wert zu gross in Zeile 2\n")) << run.console;
    EXPECT_FALSE(fs::exists(d.path / "bad.lst"));

    run = run_zvasm(d.path, "missing\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.console.ends_with("\n\n1 : Quelltextdatei konnte nicht geoeffnet werden in Zeile 1\n"));

    run = run_zvasm(d.path, "");  // empty input: the name is empty, ".mac" is missing
    EXPECT_EQ(run.status, 1);
}

TEST(EndToEnd, ListingThatCannotBeCreated) {
    TempDir d("zvasm-e2e");
    std::ofstream(d.path / "p.mac") << " nop\n";
    fs::create_directory(d.path / "p.lst");  // a directory where the listing should go
    ProgramRun run = run_zvasm(d.path, "p\n");
    EXPECT_EQ(run.status, 1);
    // The files are created before the counters are reset for pass 2.
    EXPECT_TRUE(run.console.ends_with("\n\n3 : Listdatei konnte nicht geoeffnet werden in Zeile 2\n"));
}

namespace {

// Names in dir other than the given ones (temporary files left behind, outputs misnamed).
std::vector<std::string> other_files(const fs::path& dir, std::set<std::string> expected) {
    std::vector<std::string> extra;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (!expected.count(name)) extra.push_back(name);
    }
    return extra;
}

const std::string ZVASM = std::string("'") + ZVASM_BINARY + "'";

}  // namespace

// Writes that fail on a real system: a device that is full, and a file-size limit.
TEST(EndToEnd, FailedWritesEndTheRunWithAnError) {
    TempDir d("zvasm-e2e");
    std::ofstream(d.path / "t.mac") << " nolist\n blk.b 5000,1\n";
    fs::create_symlink("/dev/full", d.path / "t.com");
    ProgramRun run = run_zvasm(d.path, "t\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.console.ends_with("\n\n352 : Fehler beim Schreiben der COM-Datei in Zeile 3\n")) << run.console;
    EXPECT_TRUE(fs::is_symlink(d.path / "t.com"));  // a device is never removed
    EXPECT_EQ(other_files(d.path, {"t.mac", "t.lst", "t.com", "stdin.txt"}), std::vector<std::string>{});

    fs::remove(d.path / "t.com");
    std::ofstream(d.path / "t.com") << "earlier program";
    // Past `ulimit -f` (1 KiB blocks) a write fails with EFBIG once SIGXFSZ is ignored.
    run = run_shell(d.path, "printf 't\\n' | (trap '' XFSZ; ulimit -f 2; exec " + ZVASM + ")");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.console.find("352 : Fehler beim Schreiben der COM-Datei"), std::string::npos) << run.console;
    EXPECT_FALSE(fs::exists(d.path / "t.com"));
    EXPECT_EQ(other_files(d.path, {"t.mac", "t.lst", "stdin.txt"}), std::vector<std::string>{});
}

// The outputs are named after the base name itself and never replace the source or another
// file of the user's; a directory is not a source.
TEST(EndToEnd, OutputNamesAndSources) {
    TempDir d("zvasm-e2e");
    std::ofstream(d.path / "a.lst.mac") << " nop\n";
    std::ofstream(d.path / "a.com.mac") << "user data\n";
    ProgramRun run = run_zvasm(d.path, "a.lst\n");
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(read_file(d.path / "a.lst.mac"), " nop\n");
    EXPECT_EQ(read_file(d.path / "a.com.mac"), "user data\n");
    EXPECT_EQ(read_file(d.path / "a.lst.com"), "\x90");
    EXPECT_TRUE(fs::exists(d.path / "a.lst.lst"));

    std::ofstream(d.path / "prog.mac") << " nop\n";
    run = run_zvasm(d.path, "./prog\n");
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(read_file(d.path / "prog.com"), "\x90");
    EXPECT_TRUE(fs::exists(d.path / "prog.lst"));
    EXPECT_EQ(other_files(d.path, {"a.lst.mac", "a.com.mac", "a.lst.com", "a.lst.lst", "prog.mac", "prog.com",
                                   "prog.lst", "stdin.txt"}),
              std::vector<std::string>{});

    // An output that is the source under another name is refused before anything is written.
    std::ofstream(d.path / "s.mac") << " nop\n";
    fs::create_symlink("s.mac", d.path / "s.lst");
    run = run_zvasm(d.path, "s\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.console.ends_with("\n\n3 : Listdatei konnte nicht geoeffnet werden in Zeile 2\n")) << run.console;
    EXPECT_EQ(read_file(d.path / "s.mac"), " nop\n");

    fs::create_directory(d.path / "dir.mac");
    run = run_zvasm(d.path, "dir\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.console.ends_with("\n\n1 : Quelltextdatei konnte nicht geoeffnet werden in Zeile 1\n"))
        << run.console;
    EXPECT_FALSE(fs::exists(d.path / "dir.com"));
}

// A failed run leaves no program behind, so make does not take it for up to date.
TEST(EndToEnd, FailedRunRemovesTheCodeFileForMake) {
    TempDir d("zvasm-e2e");
    std::ofstream(d.path / "t.mac") << " nop\n";
    ASSERT_EQ(run_zvasm(d.path, "t\n").status, 0);
    EXPECT_EQ(read_file(d.path / "t.com"), "\x90");
    // A good run replaces the program of an earlier one, also through a symbolic link.
    std::ofstream(d.path / "t.mac") << " nop\n nop\n";
    fs::rename(d.path / "t.com", d.path / "real.com");
    fs::create_symlink("real.com", d.path / "t.com");
    ASSERT_EQ(run_zvasm(d.path, "t\n").status, 0);
    EXPECT_TRUE(fs::is_symlink(d.path / "t.com"));
    EXPECT_EQ(read_file(d.path / "real.com"), "\x90\x90");
    fs::remove(d.path / "t.com");
    fs::rename(d.path / "real.com", d.path / "t.com");
    std::ofstream(d.path / "t.mac") << " nop\n br.b nowhere\n";  // an error found in pass 2
    ProgramRun run = run_zvasm(d.path, "t\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(d.path / "t.com"));
    EXPECT_EQ(other_files(d.path, {"t.mac", "t.lst", "stdin.txt"}), std::vector<std::string>{});

    // The README's make rule, run twice on a failing source: both runs fail.
    std::ifstream readme(std::string(ZV_SOURCE_DIR) + "/README.md");
    std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    size_t start = text.find("```make\n");
    ASSERT_NE(start, std::string::npos);
    start += 8;
    std::string rule = text.substr(start, text.find("```", start) - start);
    std::ofstream(d.path / "Makefile") << rule;
    std::ofstream(d.path / "bad.mac") << " nop\n dc.b undefined_symbol\n";
    std::string make = "PATH='" + fs::path(ZVASM_BINARY).parent_path().string() + "':\"$PATH\" make bad.com";
    EXPECT_NE(run_shell(d.path, make).status, 0);
    run = run_shell(d.path, make);
    EXPECT_NE(run.status, 0) << run.console;
    EXPECT_EQ(run.console.find("up to date"), std::string::npos) << run.console;
    EXPECT_FALSE(fs::exists(d.path / "bad.com"));
}

// The command line of the program: options, usage errors, and the diagnostic on standard
// error while standard output keeps the report.
TEST(EndToEnd, CommandLine) {
    TempDir d("zvasm-e2e");
    fs::create_directories(d.path / "src");
    std::ofstream(d.path / "src" / "boot.mac") << " nop\n";
    std::ofstream(d.path / "bad.mac") << " nop\n dc.b 300\n";
    std::ofstream(d.path / "warn.mac") << " blk.b 4\n nop\n";
    const std::string blk_warning =
        "warn.mac:2: warning: code follows a blk reservation: blk without a fill value reserves no space in the code "
        "file, so the bytes from here on stand lower in the file than their addresses\n nop\n"
        "warn.mac:2: note: give a fill value to write the bytes instead: blk.b 16,0\n";
    struct Row {
        const char* args;
        int status;
        const char* out_has;  // in standard output (nullptr: standard output is empty)
        const char* err;      // standard error, exactly
    };
    const Row rows[] = {
        {"--help", 0, "Usage: zvasm [-q] [-w] [NAME]", ""},
        {"--version", 0, "zvasm 0.39\n", ""},
        {"-x", 2, nullptr, "zvasm: unknown option '-x' (try 'zvasm --help')\n"},
        {"a b", 2, nullptr, "zvasm: only one source name may be given; also got 'b' (try 'zvasm --help')\n"},
        {"src/boot", 0, "0 : Normales Ende in Zeile 2\n", ""},
        {"-q src/boot.mac", 0, nullptr, ""},
        {"-q warn", 0, nullptr, blk_warning.c_str()},
        {"-q -w warn", 0, nullptr, ""},
        {"--no-warnings warn", 0, "0 : Normales Ende in Zeile 3\n", ""},
        {"-q bad", 1, "90 : Byte-Wert zu gross in Zeile 2\n",
         "bad.mac:2: error 90: Byte-Wert zu gross \u2014 value too large for a byte: '300'\n dc.b 300\n      ^~~\n"
         "bad.mac:2: note: code 90: a dc.b or dc.bw value outside -128..255\n"},
        {"nosuch", 1, "1 : Quelltextdatei konnte nicht geoeffnet werden in Zeile 1\n",
         "nosuch.mac: error 1: Quelltextdatei konnte nicht geoeffnet werden \u2014 source file could not be opened\n"
         "nosuch.mac: note: code 1: the source cannot be opened, or is not a regular file\n"},
        {"--deps", 2, nullptr, "zvasm: a source name must be given with '--deps' (try 'zvasm --help')\n"},
        {"--deps src/boot", 0, "src/boot.com: src/boot.mac\n", ""},
        {"--deps bad", 1, nullptr,
         "90 : Byte-Wert zu gross in Zeile 2\n"
         "bad.mac:2: error 90: Byte-Wert zu gross \u2014 value too large for a byte: '300'\n dc.b 300\n      ^~~\n"
         "bad.mac:2: note: code 90: a dc.b or dc.bw value outside -128..255\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        ProgramRun out = run_shell(d.path, ZVASM + " " + row.args + " < /dev/null 2> err.txt");
        EXPECT_EQ(out.status, row.status);
        if (row.out_has == nullptr)
            EXPECT_EQ(out.console, "");
        else
            EXPECT_NE(out.console.find(row.out_has), std::string::npos) << out.console;
        EXPECT_EQ(read_file(d.path / "err.txt"), row.err);
    }
    EXPECT_EQ(read_file(d.path / "src" / "boot.com"), "\x90");
    EXPECT_TRUE(fs::exists(d.path / "src" / "boot.lst"));
}

// Included files on a real file system, through the README's make rule: the dependencies it
// writes make a change in an included file build the program again.
TEST(EndToEnd, IncludedFilesAndMake) {
    TempDir d("zvasm-e2e");
    fs::create_directories(d.path / "lib");
    std::ofstream(d.path / "prog.mac") << " include 'lib/put.mac'\n dc.w text\n";
    std::ofstream(d.path / "lib" / "put.mac") << "text: nop\n include '..\\common.mac'\n";
    std::ofstream(d.path / "common.mac") << " dc.b 1\n";
    std::ifstream readme(std::string(ZV_SOURCE_DIR) + "/README.md");
    std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    size_t start = text.find("```make\n");
    ASSERT_NE(start, std::string::npos);
    start += 8;
    std::ofstream(d.path / "Makefile") << text.substr(start, text.find("```", start) - start);
    const std::string make = "PATH='" + fs::path(ZVASM_BINARY).parent_path().string() + "':\"$PATH\" make prog.com";

    ProgramRun run = run_shell(d.path, make);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(read_file(d.path / "prog.com"), std::string("\x90\x01\x00\x00", 4));
    EXPECT_EQ(read_file(d.path / "prog.d"),
              "prog.com: prog.mac lib/put.mac lib/../common.mac\nlib/put.mac:\nlib/../common.mac:\n");
    EXPECT_NE(read_file(d.path / "prog.lst").find("+ dc.b 1\n"), std::string::npos);
    run = run_shell(d.path, make);
    EXPECT_NE(run.console.find("up to date"), std::string::npos) << run.console;

    std::ofstream(d.path / "common.mac") << " dc.b 2\n";
    run_shell(d.path, "touch -d '+2 seconds' common.mac");
    run = run_shell(d.path, make);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(read_file(d.path / "prog.com"), std::string("\x90\x02\x00\x00", 4));

    // An included file that is gone: the rule still lets make run zvasm, which names the file.
    fs::remove(d.path / "common.mac");
    run = run_shell(d.path, make);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(
        run.console.find("lib/put.mac:2: error 354: Include-Datei konnte nicht gelesen werden \u2014 included file "
                         "could not be read: 'lib/../common.mac'\n"),
        std::string::npos)
        << run.console;
}
