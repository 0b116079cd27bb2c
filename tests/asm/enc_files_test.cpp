// Byte-exact encoding tables: every tests/asm/enc/*.mac file is a source whose statements
// carry what they must assemble to in a trailing comment (the format: tests/common/enc_table.h).
//
// The rows with bytes are assembled together as one program, so labels and addresses are
// real; each row's bytes must be in the code file at the offset the listing gives its line, and
// the listing must show the same bytes. Each error row is assembled alone after the segment
// directive in force at that point, and must stop the run with that code.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support.h"
#include "tests/common/enc_table.h"

namespace {

// What the listing shows for one source line: the code file offset of its first listing line
// and the bytes of its hex groups (a word or doubleword group shows its most significant byte
// first).
struct ListedLine {
    long offset = -1;
    std::vector<uint8_t> bytes;
};

// A source line's listing lines are header lines with hex groups, the last of them padded to
// column 40 and followed by the source echo.
std::vector<ListedLine> listed_lines(const std::string& listing, size_t source_lines) {
    std::vector<ListedLine> out;
    ListedLine current;
    std::istringstream in(listing);
    std::string l;
    while (out.size() < source_lines && std::getline(in, l)) {
        if (l.size() >= 20 && l[8] == ':' && l[18] == ':') {
            if (current.offset < 0) current.offset = std::stol(l.substr(0, 8), nullptr, 16);
            std::istringstream groups(l.substr(20, l.size() >= 40 ? 20 : std::string::npos));
            std::string g;
            while (groups >> g) {
                std::vector<uint8_t> unit;
                for (size_t i = 0; i + 1 < g.size(); i += 2)
                    unit.push_back(static_cast<uint8_t>(std::stoi(g.substr(i, 2), nullptr, 16)));
                current.bytes.insert(current.bytes.end(), unit.rbegin(), unit.rend());
            }
        }
        if (l.size() >= 40) {
            out.push_back(current);
            current = ListedLine{};
        }
    }
    return out;
}

void check_file(const std::filesystem::path& file) {
    const std::vector<EncRow> rows = read_enc_table(file);
    std::string program;
    for (const EncRow& row : rows) program += (row.expect == ENC_ERROR ? "" : row.text) + "\n";
    AsmResult r = assemble(program);
    ASSERT_EQ(r.report.code, 0) << file << " stopped in line " << r.report.line << ":" << r.console;
    const std::vector<ListedLine> listed = listed_lines(r.listing, rows.size());
    ASSERT_EQ(listed.size(), rows.size()) << file;
    for (size_t i = 0; i < rows.size(); ++i) {
        const EncRow& row = rows[i];
        if (row.expect == ENC_CONTEXT) continue;
        SCOPED_TRACE(file.filename().string() + ":" + std::to_string(row.line) + ": " + row.text);
        if (row.expect == ENC_ERROR) {
            AsmResult e = assemble(std::string(row.seg32 ? "seg32" : "seg16") + "\n" + row.text + "\n");
            EXPECT_EQ(e.report.code, row.error) << e.console;
            continue;
        }
        EXPECT_EQ(hex_bytes(listed[i].bytes), hex_bytes(row.bytes)) << "in the listing";
        const auto at = static_cast<size_t>(listed[i].offset);
        ASSERT_GE(listed[i].offset, 0);
        ASSERT_LE(at + row.bytes.size(), r.code.size()) << "the code file ends early";
        EXPECT_EQ(hex_bytes({r.code.begin() + static_cast<long>(at),
                             r.code.begin() + static_cast<long>(at + row.bytes.size())}),
                  hex_bytes(row.bytes))
            << "in the code file at offset " << at;
    }
}

}  // namespace

TEST(EncodingFiles, EveryStatementAssemblesAsAnnotated) {
    const std::vector<std::filesystem::path> files = enc_table_files(ZV_SOURCE_DIR);
    ASSERT_FALSE(files.empty());
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        check_file(f);
    }
}

// The reader's rules on the awkward lines: notes after an error code, CR LF, a ';' inside a
// string, comment lines, upper-case hex and the segment mode.
TEST(EncodingFiles, ReaderFollowsTheDocumentedFormat) {
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "enc_reader.mac";
    {
        std::ofstream out(file, std::ios::binary);
        out << "; 90 90\n"
               " nop ; 90\r\n"
               " seg32 ; now 32-bit\n"
               " add.b #300,r1 ; error 13  (note)\n"
               " dc.b ';' ; 3B\n"
               " dc.b 1 ; one byte\n"
               "a: b: nop ; 90 91x\n"
               " seg16\n";
    }
    const std::vector<EncRow> rows = read_enc_table(file);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].expect, ENC_CONTEXT);
    EXPECT_EQ(rows[1].expect, ENC_BYTES);
    EXPECT_EQ(rows[1].statement, "nop");
    EXPECT_EQ(hex_bytes(rows[1].bytes), "90");
    EXPECT_FALSE(rows[1].seg32);
    EXPECT_TRUE(rows[2].seg32);
    EXPECT_EQ(rows[3].expect, ENC_ERROR);
    EXPECT_EQ(rows[3].error, 13);
    EXPECT_EQ(rows[3].statement, "add.b #300,r1");
    EXPECT_EQ(rows[4].statement, "dc.b ';'");
    EXPECT_EQ(hex_bytes(rows[4].bytes), "3b");
    EXPECT_EQ(rows[5].expect, ENC_CONTEXT);
    EXPECT_EQ(rows[6].expect, ENC_CONTEXT);
    EXPECT_EQ(enc_bare_statement("a: b: nop"), "nop");
    EXPECT_EQ(enc_bare_statement(" move.l r1,(r3)"), "move.l r1,(r3)");
    EXPECT_FALSE(rows[7].seg32);
}
