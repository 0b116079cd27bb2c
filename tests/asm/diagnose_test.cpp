// The diagnostics on standard error: the token a check did not understand, quoted and marked
// with a caret, the hints of what this language writes instead of a newcomer's habit, and the
// warnings, which change no byte, no report line and no exit status.
#include <gtest/gtest.h>

#include "asm/core/messages.h"
#include "support.h"

namespace {

// One hint case: the source, the expected report code, the token quoted on the first line of
// standard error, and text that one of the note lines holds.
struct HintRow {
    const char* name;
    const char* source;
    int32_t code;
    const char* token;  // quoted after the English message
    const char* note;   // a note line holds this
};

// clang-format off
const HintRow HINT_ROWS[] = {
    {"Intel int",             " int $21\n",            153, "int",     "note: the Intel 'int' is 'trap' here: trap #$21"},
    {"68000 bra",             " bra.b x\n",            146, "bra.b",   "note: the 68000 'bra' is 'br' here"},
    {"moveq to a register",   " moveq.l #400,r0\n",    191, "#400,r0", "to load a register write move.l #400,r0"},
    {"Intel register ah",     " move.b #1,ah\n",       286, "ah",      "note: 'ah' is 'm0' here"},
    {"Intel register eax",    " move.l eax,r1\n",      286, "eax",     "note: 'eax' is 'r0' here in a long statement (.l)"},
    {"post-increment",        " move.l (r5)+,r0\n",    286, "r5",      "note: there is no post-increment addressing here"},
    {"register r8",           " move.l r8,r0\n",       286, "r8",      "the registers are r0..r7"},
    {"68000 register d0",     " move.l d0,r1\n",       286, "d0",      "the 68000's d0..d7 and a0..a7 are not registers here"},
    {"// comment",            " nop // done\n",        346, "// done", "note: comments begin with ';' here, not '//'"},
    {"Intel mov",             " mov.l r0,r1\n",        157, "mov.l",   "note: the Intel 'mov' is 'move' here"},
    {"Intel call",            " call x\n",             147, "call",    "note: the Intel 'call' is 'bsr' here"},
    {"Intel ret",             " ret\n",                162, "ret",     "note: the Intel 'ret' is 'rts' here: rts.l"},
    {"Intel xor",             " xor.l r0,r0\n",        168, "xor.l",   "note: the Intel 'xor' is 'eor' here"},
    {"Intel movzx",           " movzx r0,r1\n",        157, "movzx",   "note: the Intel 'movzx' is 'movu' here"},
    {"size left out",         " add r0,r1\n",          145, "add",     "note: 'add' takes a size: add.b, add.l or add.w"},
    {"near miss of a label",  "start: nop\n br.b strat\n", 286, "strat", "note: did you mean 'start'?"},
    {"near miss of a word",   " moev.l r0,r1\n",       157, "moev.l",  "note: did you mean 'move.b', 'move.l' or 'move.w'?"},
    {"brackets",              " move.l [r3],r0\n",     289, "[r3]",    "not in brackets: [ebx+8] is 8.b(r3)"},
    {"GNU as directive",      " .byte 1\n",            5,   ".byte",   "note: the GNU as '.byte' is 'dc.b' here"},
    {"NASM org",              " org $100\n",           159, "org",     "blk.b $100 moves the address"},
    {"prefix alone",          " lock\n",               156, "lock",    "note: 'lock' is a prefix"},
    {"byte register",         " move.b r4,r0\n",       298, "r4",      "a byte statement takes r0..r3 (al, dl, cl, bl) and m0..m3"},
};
// clang-format on

std::vector<std::string> lines_of(const std::string& text) {
    // Only lines ended by '\n' are collected; trailing text without a newline is left out.
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', at)) {
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Runs the source held in memory under the name "t" with the two output switches set. The
// diagnostics in these tests show that name as t.mac.
AsmResult assemble_with_options(std::string_view source, bool quiet, bool no_warnings) {
    MemoryIo io;
    load_source(io, source);
    RunOptions options;
    options.quiet = quiet;
    options.no_warnings = no_warnings;
    return assemble_with(io, "t", options);
}

}  // namespace

TEST(Diagnostics, NewcomerMistakesGetAHint) {
    for (const HintRow& row : HINT_ROWS) {
        SCOPED_TRACE(row.name);
        const AsmResult r = assemble(row.source);
        EXPECT_EQ(r.report.code, row.code);
        const std::vector<std::string> lines = lines_of(r.errors);
        // At least three lines are expected: the message with its token, the source line, and the
        // caret line, as LineCaretAndNotes shows in full.
        ASSERT_GE(lines.size(), 3u) << r.errors;
        // The first line quotes the token after ": ", e.g. "...unknown statement word: 'int'".
        EXPECT_NE(lines[0].find(": '" + std::string(row.token) + "'"), std::string::npos) << lines[0];
        EXPECT_NE(r.errors.find(row.note), std::string::npos) << r.errors;
        // The report's own diagnostic carries the same token and notes for other callers.
        ASSERT_FALSE(r.report.diagnostics.empty());
        // The last diagnostic is the error that ended the run, because warnings come before it.
        const Diagnostic& d = r.report.diagnostics.back();
        EXPECT_EQ(d.token, row.token);
        EXPECT_EQ(d.code, row.code);
        EXPECT_FALSE(d.cause.empty());
    }
}

// The whole text of one diagnostic: message, English and token, the line, the caret under the
// token, the hint, the cause of the code.
TEST(Diagnostics, LineCaretAndNotes) {
    const AsmResult r = assemble(" nop\n\tint $21 ; DOS\n");
    // The last 36 characters of the console are exactly the German report line, including its
    // newline.
    EXPECT_EQ(r.console.substr(r.console.size() - 36), "153 : Unbekannter Opcode in Zeile 2\n");
    // The tab before int is printed as one space. This keeps the caret line aligned, with '^'
    // under the 'i' and "~~" under "nt".
    EXPECT_EQ(r.errors,
              "t.mac:2: error 153: Unbekannter Opcode \u2014 unknown statement word: 'int'\n"
              " int $21 ; DOS\n"
              " ^~~\n"
              "t.mac:2: note: the Intel 'int' is 'trap' here: trap #$21\n"
              "t.mac:2: note: code 153: an unknown statement word; 145 for one beginning with 'a', ... 170 for 'z'\n");
    const Diagnostic& d = r.report.diagnostics.back();
    // Columns start at 0, and the tab counts as one column. "int" therefore spans columns 1 to 3,
    // with column_end exclusive at 4.
    EXPECT_EQ(d.column_begin, 1);
    EXPECT_EQ(d.column_end, 4);
    EXPECT_EQ(d.english, "unknown statement word");
}

TEST(Diagnostics, WarningsChangeNothingElse) {
    struct Row {
        const char* name;
        const char* source;
        const char* warning;  // "" for none
        const char* note;
        // Zero-based: in " move.b (r5),r0" the '(' is at 8, and in " add.w 8.b(r3,r5),r1" the
        // displacement's '8' is at 7.
        int32_t column;  // of the token the warning is about, -1 for none
    };
    const Row rows[] = {
        {"blk without a fill value", " blk.b 4\n nop\n", "t.mac:2: warning: code follows a blk reservation",
         "note: give a fill value", -1},
        {"32-bit addressing in seg16", " move.b (r5),r0\n", "t.mac:1: warning: 32-bit addressing in seg16 mode",
         "note: write (r5.w) for 16-bit addressing, or (r5.l) to keep 32-bit addressing", 8},
        {"32-bit pair in seg16", " add.w 8.b(r3,r5),r1\n", "t.mac:1: warning: 32-bit addressing in seg16 mode",
         "note: write 8.b(r3.w,r5.w) for 16-bit addressing", 7},
        {"32-bit addressing written so", " move.b (r5.l),r0\n", "", "", -1},
        {"16-bit addressing", " move.b (r5.w),r0\n", "", "", -1},
        {"seg32", " seg32\n move.b (r5),r0\n", "", "", -1},
        {"decimal address", " seg32\n move.l 1000,r0\n", "t.mac:2: warning: '1000' is the memory at address 1000",
         "note: an immediate is written with '#': #1000", 8},
        {"hexadecimal address", " seg32\n move.l $1000,r0\n", "", "", -1},
        {"immediate", " seg32\n move.l #1000,r0\n", "", "", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each source is assembled three times: as a default run, as a quiet run, and with
        // warnings switched off.
        const AsmResult loud = assemble_with_options(row.source, false, false);
        const AsmResult quiet = assemble_with_options(row.source, true, false);
        const AsmResult silenced = assemble_with_options(row.source, false, true);
        EXPECT_EQ(loud.report.code, 0);
        // Switching warnings off may change only standard error. The code, console and listing
        // must stay the same as in the default run.
        EXPECT_EQ(loud.code, silenced.code);
        EXPECT_EQ(loud.console, silenced.console);
        EXPECT_EQ(loud.listing, silenced.listing);
        EXPECT_EQ(silenced.errors, "");
        EXPECT_EQ(quiet.errors, loud.errors) << "a quiet run shows the warnings too";
        // Rows whose warning is empty are ones that must produce no diagnostic at all.
        if (row.warning[0] == 0) {
            EXPECT_EQ(loud.errors, "");
            continue;
        }
        // rfind with position 0 returns 0 only when errors begins with the warning text.
        EXPECT_EQ(loud.errors.rfind(row.warning, 0), 0u) << loud.errors;
        EXPECT_NE(loud.errors.find(row.note), std::string::npos) << loud.errors;
        // Exactly one diagnostic, the warning, since each of these sources otherwise assembles
        // without error.
        ASSERT_EQ(loud.report.diagnostics.size(), 1u);
        EXPECT_EQ(loud.report.diagnostics[0].severity, DIAG_WARNING);
        EXPECT_EQ(loud.report.diagnostics[0].column_begin, row.column);
    }
}

// A warning comes before the error that ends the run (in pass 2: warnings are of pass 2), each
// with its own line.
TEST(Diagnostics, WarningsBeforeTheError) {
    const AsmResult r = assemble(" blk.b 4\n nop\n dc.b x\n");
    EXPECT_EQ(r.report.code, 286);
    const size_t warning = r.errors.find("t.mac:2: warning: ");
    const size_t error = r.errors.find("t.mac:3: error 286: ");
    ASSERT_NE(warning, std::string::npos) << r.errors;
    ASSERT_NE(error, std::string::npos) << r.errors;
    EXPECT_LT(warning, error);
    // Exactly two diagnostics, in output order: the warning first, then the error.
    ASSERT_EQ(r.report.diagnostics.size(), 2u);
    EXPECT_EQ(r.report.diagnostics[0].severity, DIAG_WARNING);
    EXPECT_EQ(r.report.diagnostics[1].severity, DIAG_ERROR);
}
