// The README's source blocks (fenced as ```mac) assemble as shown.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support.h"

// Each block runs from the line after a ```mac fence up to the next ``` fence. A README with no
// such block fails the final count instead of passing with nothing checked.
TEST(Readme, SourceBlocksAssemble) {
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/README.md");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int blocks = 0;
    // The step searches from `at`, which has already been moved past the closing fence. A closing
    // fence is therefore never taken as the next opening one.
    for (size_t at = text.find("```mac\n"); at != std::string::npos; at = text.find("```mac\n", at)) {
        // 7 is the length of "```mac\n", so the block starts on the line after the fence.
        at += 7;
        size_t end = text.find("```", at);
        ASSERT_NE(end, std::string::npos);
        std::string block = text.substr(at, end - at);
        SCOPED_TRACE(block);
        AsmResult r = assemble(block);
        EXPECT_EQ(r.report.code, 0) << r.console;
        ++blocks;
        at = end + 3;
    }
    EXPECT_GE(blocks, 1);
}

// The README's table of Intel's common instructions: each zvasm statement assembles in seg32
// mode (the label `here` stands in front of it), without a warning.
TEST(Readme, IntelTableAssembles) {
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/README.md");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rows are taken only between these two HTML comment markers.
    const size_t begin = text.find("<!-- Intel to zvasm");
    const size_t end = text.find("<!-- end of Intel to zvasm -->");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    int statements = 0;
    // A row whose first cell opens with a backtick starts with "\n| `". Searching again from at +
    // 1 moves on to the next such row.
    size_t at = text.find("\n| `", begin);
    for (; at != std::string::npos && at < end; at = text.find("\n| `", at + 1)) {
        const size_t line_end = text.find('\n', at + 1);
        const std::string row = text.substr(at + 1, line_end - at - 1);
        // Searching from 1 skips the row's own leading "| `", so `ours` lands on the second cell.
        // The backticked Intel cell before it is never assembled.
        const size_t ours = row.find("| `", 1);
        ASSERT_NE(ours, std::string::npos) << row;
        // "`cmp.l #10,r0` / `beq.b here` |": the statements between backticks.
        for (size_t tick = row.find('`', ours); tick != std::string::npos; tick = row.find('`', tick + 1)) {
            const size_t close = row.find('`', tick + 1);
            ASSERT_NE(close, std::string::npos) << row;
            const std::string statement = row.substr(tick + 1, close - tick - 1);
            SCOPED_TRACE(statement);
            // The label `here` gives branch statements such as `beq.b here` a target.
            const AsmResult r = assemble(" seg32\nhere:\n " + statement + "\n");
            EXPECT_EQ(r.report.code, 0) << r.errors;
            // A statement that assembles but warns still fails, since the errors text must be
            // empty.
            EXPECT_EQ(r.errors, "");
            ++statements;
            // The loop's next find starts after the closing backtick, so text such as " / "
            // between two statements is skipped.
            tick = close;
        }
    }
    EXPECT_GE(statements, 10);
}
