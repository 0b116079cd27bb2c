// The registry of report codes: no code is used by two checks unless they are declared twins,
// and the README's and the manual page's tables are the ones the registry makes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "asm/core/report_codes.h"
#include "tools/report_doc.h"

namespace {

bool overlap(const ReportRow& x, const ReportRow& y) { return x.code < y.code + y.span && y.code < x.code + x.span; }

std::string read_source_file(const char* relative) {
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ReportCodes, OnlyTwinsShareACode) {
    for (const ReportRow& row : REPORT_ROWS) {
        SCOPED_TRACE(row.cause);
        EXPECT_LT(row.message, MSG_COUNT);
        EXPECT_GE(row.span, 1);
        EXPECT_NE(std::string(row.cause), "");
        const ReportRow& first = REPORT_ROWS[row.twin];
        // A twin names the first check of its code, which names itself.
        EXPECT_EQ(first.twin, first.name);
        EXPECT_EQ(first.code, row.code);
    }
    for (const ReportRow& x : REPORT_ROWS)
        for (const ReportRow& y : REPORT_ROWS) {
            if (x.name >= y.name || !overlap(x, y)) continue;
            SCOPED_TRACE(std::string(x.cause) + " / " + y.cause);
            EXPECT_EQ(x.twin, y.twin) << "code " << y.code << " is used twice without being declared a twin";
        }
}

TEST(ReportCodes, ReadmeAndManualPageTablesAreCurrent) {
    struct Row {
        const char* file;
        std::string_view begin, end;
        std::string expected;
    };
    const Row rows[] = {
        {"README.md", README_BEGIN, README_END, report_codes_markdown()},
        {"man/zvasm.1", MAN_BEGIN, MAN_END, report_codes_roff()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        std::string text = read_source_file(row.file);
        bool found = false;
        std::string_view part = generated_part(text, row.begin, row.end, &found);
        ASSERT_TRUE(found);
        EXPECT_EQ(part, row.expected) << "run: cmake --build build --target update-report-codes";
    }
}
