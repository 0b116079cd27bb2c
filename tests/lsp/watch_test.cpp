// The observer of a run changes nothing the run prints or writes, and hears every statement,
// definition and lookup with its line.
#include <gtest/gtest.h>

#include <filesystem>

#include "asm/core/state.h"
#include "asm/core/watch.h"
#include "lsp/analysis.h"
#include "support.h"

namespace {

// Each hook only bumps its counter and ignores the state, the defined value and the looked-up
// name, so the tests can check only how often each hook fires.
struct CountingWatch : AsmWatch {
    int statements = 0, definitions = 0, uses = 0;
    void statement(const AsmState&) override { ++statements; }
    void defined(const AsmState&, int32_t) override { ++definitions; }
    void used(const AsmState&, std::string_view, int32_t) override { ++uses; }
};

}  // namespace

// Assembles every .mac example twice from identical sources, once plain and once with a watch
// attached, and requires the console, errors, listing and code to match byte for byte.
TEST(LspWatch, ChangesNothingTheRunWrites) {
    int sources = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(ZV_SOURCE_DIR) / "examples")) {
        if (e.path().extension() != ".mac") continue;
        SCOPED_TRACE(e.path().filename().string());
        ++sources;
        MemoryIo plain, watched;
        load_source(plain, read_file(e.path()));
        load_source(watched, read_file(e.path()));
        CountingWatch watch;
        RunOptions options;
        options.watch = &watch;
        AsmResult a = assemble_with(plain, "t");
        AsmResult b = assemble_with(watched, "t", options);
        EXPECT_EQ(a.console, b.console);
        EXPECT_EQ(a.errors, b.errors);
        EXPECT_EQ(a.listing, b.listing);
        EXPECT_EQ(a.code, b.code);
        EXPECT_EQ(a.report.code, 0);
        // The count is two calls per line below report.line, one in each pass: a run whose report
        // line is 11 must call statement 20 times.
        EXPECT_EQ(watch.statements, 2 * (b.report.line - 1)) << "each statement once per pass";
        EXPECT_GT(watch.definitions, 0);
    }
    // Requiring at least five sources makes a missing or empty examples directory fail, rather
    // than pass with no checks.
    EXPECT_GE(sources, 5);
}

TEST(LspWatch, RecordsStatementsDefinitionsAndUses) {
    // Addresses: a is 0 and dc.b takes 2 bytes, blk.b moves the address by 3 to 5 without
    // emitting, so dc.w sits at 5, and c lands at 9 after dc.w's 4 bytes; b = a+1 = 1.
    const std::string text = "a: dc.b 1,2\n blk.b 3\nb = a+1\n dc.w b,c\nc: nop\n";
    Analysis an = analyse_program(
        "/tmp/zvlsp-watch.mac", [&](const std::string& key) { return key == "/tmp/zvlsp-watch.mac" ? &text : nullptr; },
        AnalysisLimits{});
    ASSERT_EQ(an.report.code, 0);
    ASSERT_TRUE(an.reached_pass2);
    // 01 02 from dc.b, then b=1 and c=9 as little-endian words 01 00 and 09 00, then 90 for nop;
    // blk.b adds nothing.
    EXPECT_EQ(an.code, std::string("\x01\x02\x01\x00\x09\x00\x90", 7));
    // Index 1 is the second pass, where the forward reference to c is resolved.
    const PassRecord& r = an.pass[1];
    ASSERT_EQ(r.statements.size(), 4u);  // every line but the equate
    EXPECT_EQ(r.statements[1].place.line, 2);
    // The blk.b line moves the address by 3 but writes 0 bytes.
    EXPECT_EQ(r.statements[1].moved, 3);
    EXPECT_EQ(r.statements[1].bytes, 0);
    // The dc.w line is at address 5 but at offset 2 in the code, the gap being the 3 bytes blk.b
    // skipped without emitting.
    EXPECT_EQ(r.statements[2].address, 5);
    EXPECT_EQ(r.statements[2].offset, 2);
    ASSERT_EQ(r.definitions.size(), 3u);
    EXPECT_EQ(r.definitions[1].name, "b");
    EXPECT_EQ(r.definitions[1].value, 1);
    ASSERT_EQ(an.blk_warnings.size(), 1u);
    EXPECT_EQ(an.blk_warnings[0].line, 4);
    std::vector<std::string> used;
    // Joining each name with its line gives one vector that checks names, lines and their order
    // together.
    for (const UseSite& u : r.uses) used.push_back(u.name + "@" + std::to_string(u.place.line));
    EXPECT_EQ(used, (std::vector<std::string>{"a@3", "b@4", "c@4"}));
    EXPECT_EQ(an.pass[0].uses[2].entry, -1);  // c is not defined yet in pass 1
}
