// The registry of report codes: no code is used by two checks unless they are declared twins,
// and the README's and the manual page's tables are the ones the registry makes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "asm/core/report_codes.h"
#include "tools/report_doc.h"

namespace {

bool overlap(const ReportRow& x, const ReportRow& y) { return x.code < y.code + y.span && y.code < x.code + x.span; }

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// The lines where `found` differs from `expected`: the common beginning and end are left out,
// and at most a few lines of each side are shown. Empty when the two are equal.
std::string line_difference(std::string_view expected, std::string_view found) {
    if (expected == found) return "";
    const std::vector<std::string_view> want = split_lines(expected), have = split_lines(found);
    size_t head = 0;
    while (head < want.size() && head < have.size() && want[head] == have[head]) ++head;
    size_t tail = 0;
    while (tail < want.size() - head && tail < have.size() - head &&
           want[want.size() - 1 - tail] == have[have.size() - 1 - tail])
        ++tail;
    constexpr size_t SHOWN = 6;
    std::string out = "from its line " + std::to_string(head + 1) + ":\n";
    auto show = [&](const std::vector<std::string_view>& lines, const char* mark) {
        const size_t end = lines.size() - tail;
        for (size_t i = head; i < end && i < head + SHOWN; ++i) out += std::string(mark) + std::string(lines[i]) + "\n";
        if (end > head + SHOWN) out += std::string(mark) + "... " + std::to_string(end - head - SHOWN) + " more\n";
    };
    show(have, "  in the file:   ");
    show(want, "  from registry: ");
    return out;
}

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
        const std::string difference = line_difference(row.expected, part);
        EXPECT_TRUE(difference.empty()) << "the generated part differs from the registry's table, " << difference
                                        << "run: cmake --build build --target update-report-codes";
    }
}
