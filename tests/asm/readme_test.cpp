// The README's source blocks (fenced as ```mac) assemble as shown.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support.h"

TEST(Readme, SourceBlocksAssemble) {
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/README.md");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int blocks = 0;
    for (size_t at = text.find("```mac\n"); at != std::string::npos; at = text.find("```mac\n", at)) {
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
