// Every check of the registry has a case: an error row of an encoding table
// (tests/asm/enc/*.mac, "; error N"; the format is in tests/common/enc_table.h), or a test of
// its own named in CASES_ELSEWHERE. The few checks that no input can reach are listed with the
// reason. A new check with neither fails here, named by its code and cause.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "asm/core/report_codes.h"
#include "support.h"
#include "tests/common/enc_table.h"

namespace {

// Whether an error row reports one of the codes of the check (a span of them for the unknown
// statement words).
bool has_error_row(const std::set<int>& codes, const ReportRow& row) {
    auto first = codes.lower_bound(row.code);
    return first != codes.end() && *first < row.code + row.span;
}

// The codes of the error rows of every encoding table.
std::set<int> error_row_codes() {
    std::set<int> codes;
    for (const auto& file : enc_table_files(ZV_SOURCE_DIR))
        for (const EncRow& row : read_enc_table(file))
            if (row.expect == ENC_ERROR) codes.insert(row.error);
    return codes;
}

// Checks whose case needs more than one statement, a file that fails or a hand-built operand:
// the test that holds it.
struct CaseElsewhere {
    ReportCode check;
    const char* test;  // "Suite.Name" of zvasm_tests
};

// clang-format off
const CaseElsewhere CASES_ELSEWHERE[] = {
    {RC_NORMAL_END,             "Driver.ConsoleDialogueAndNormalEnd"},
    {RC_SOURCE_OPEN,            "Driver.StaleCodeFileAndUnreadableSource"},
    {RC_SOURCE_READ,            "Driver.StaleCodeFileAndUnreadableSource"},
    {RC_SOURCE_REOPEN,          "ReportCases.SourceThatFailsInPass2"},
    {RC_SOURCE_REREAD,          "ReportCases.SourceThatFailsInPass2"},
    {RC_LISTING_CREATE,         "Driver.OutputFilesThatCannotBeCreated"},
    {RC_CODE_CREATE,            "Driver.OutputFilesThatCannotBeCreated"},
    {RC_LISTING_WRITE,          "Driver.FailedWritesAreReportedAndLeaveNoCodeFile"},
    {RC_CODE_WRITE,             "Driver.FailedWritesAreReportedAndLeaveNoCodeFile"},
    {RC_INCLUDE_DEPTH,          "Include.NestingDepth"},
    {RC_INCLUDE_CYCLE,          "Include.Programs"},
    {RC_INCLUDE_OPEN,           "Include.Programs"},
    {RC_INCLUDE_READ,           "Include.ReadFailureInAnIncludedFile"},
    {RC_INCLUDE_OPERAND,        "Include.Programs"},
    {RC_LINE_TOO_LONG,          "Reader.LineLengthIsCheckedInBothPasses"},
    {RC_TOO_MANY_IFS,           "Driver.ConditionalAssembly"},
    {RC_NAME_STORE_FULL,        "Symbols.TableLimits"},
    {RC_SYMBOL_TABLE_FULL,      "Symbols.TableLimits"},
    {RC_LABEL_BLOCK_TABLE_FULL, "Symbols.TableLimits"},
    {RC_LABEL_MOVED,            "MultiLine.SourcesAcrossLines"},
    // The displacement and address ranges, at both ends of each.
    {RC_ABS16_RANGE,            "RangeChecks.BothEndsOfEveryRange"},
    {RC_M16_D8_RANGE,           "RangeChecks.BothEndsOfEveryRange"},
    {RC_M16_D16_RANGE,          "RangeChecks.BothEndsOfEveryRange"},
    {RC_M16_BI_D8_RANGE,        "RangeChecks.BothEndsOfEveryRange"},
    {RC_M16_BI_D16_RANGE,       "RangeChecks.BothEndsOfEveryRange"},
    {RC_M32_D8_RANGE,           "RangeChecks.BothEndsOfEveryRange"},
    {RC_M32_BI_D8_RANGE,        "RangeChecks.BothEndsOfEveryRange"},
    {RC_M32_BI2_D8_RANGE,       "RangeChecks.BothEndsOfEveryRange"},
    {RC_M32_BI4_D8_RANGE,       "RangeChecks.BothEndsOfEveryRange"},
    {RC_M32_BI8_D8_RANGE,       "RangeChecks.BothEndsOfEveryRange"},
    {RC_MODRM_ABS16_RANGE,      "RangeChecks.BothEndsOfEveryRange"},
    {RC_MODRM_M16_D8_RANGE,     "RangeChecks.BothEndsOfEveryRange"},
    {RC_MODRM_M16_BI_D8_RANGE,  "RangeChecks.BothEndsOfEveryRange"},
    {RC_MODRM_M16_D16_RANGE,    "RangeChecks.BothEndsOfEveryRange"},
    {RC_MODRM_M16_BI_D16_RANGE, "RangeChecks.BothEndsOfEveryRange"},
    {RC_MODRM_M32_BI_D8_RANGE,  "RangeChecks.BothEndsOfEveryRange"},
    {RC_MODRM_M32_BI2_D8_RANGE, "RangeChecks.BothEndsOfEveryRange"},
    {RC_MODRM_M32_BI4_D8_RANGE, "RangeChecks.BothEndsOfEveryRange"},
    {RC_MODRM_M32_BI8_D8_RANGE, "RangeChecks.BothEndsOfEveryRange"},
    // The parser refuses these registers first; the encoder's own checks are met with
    // descriptors built by hand.
    {RC_MODRM_M16_BASE,         "OperandEncode.Bad16BitRegistersFromHandBuiltDescriptors"},
    {RC_MODRM_M16_PAIR,         "OperandEncode.Bad16BitRegistersFromHandBuiltDescriptors"},
    {RC_MODRM_M16_D8_BASE,      "OperandEncode.Bad16BitRegistersFromHandBuiltDescriptors"},
    {RC_MODRM_M16_BI_D8_PAIR,   "OperandEncode.Bad16BitRegistersFromHandBuiltDescriptors"},
    {RC_MODRM_M16_D16_BASE,     "OperandEncode.Bad16BitRegistersFromHandBuiltDescriptors"},
    {RC_MODRM_M16_BI_D16_PAIR,  "OperandEncode.Bad16BitRegistersFromHandBuiltDescriptors"},
    {RC_MODRM_NOT_RM,           "OperandEncode.Bad16BitRegistersFromHandBuiltDescriptors"},
};
// clang-format on

// Checks that guard a table against a row that would need them; no input reaches them today.
const ReportCode UNREACHABLE[] = {
    RC_EXPR_UNARY_NO_VALUE,   // a unary operator is always followed by its value
    RC_EXPR_BINARY_NO_VALUE,  // a binary operator always stands between two values
    RC_PUSH_SEGMENT,          // every segment register the parser makes has a push opcode
};

bool is_registered_test(const std::string& full_name) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t)
            if (std::string(suite.name()) + "." + suite.GetTestInfo(t)->name() == full_name) return true;
    }
    return false;
}

bool has_case_elsewhere(ReportCode check) {
    for (const CaseElsewhere& entry : CASES_ELSEWHERE)
        if (entry.check == check) return true;
    return false;
}

bool is_unreachable(ReportCode check) {
    for (ReportCode entry : UNREACHABLE)
        if (entry == check) return true;
    return false;
}

// A source that opens and reads in pass 1 and fails when pass 2 opens or reads it again.
struct FailingSecondOpen : MemoryIo {
    bool refuse_open = false;  // else the reading fails after read_error bytes
    size_t read_error = 0;
    int opens = 0;
    std::unique_ptr<InStream> open_read(const std::string& name) override {
        if (++opens == 2) {
            if (refuse_open) return nullptr;
            read_error_at[name] = read_error;
        }
        return MemoryIo::open_read(name);
    }
};

}  // namespace

TEST(ReportCases, EveryCheckHasACase) {
    const std::set<int> codes = error_row_codes();
    std::string missing;
    for (const ReportRow& row : REPORT_ROWS) {
        if (has_error_row(codes, row) || has_case_elsewhere(row.name) || is_unreachable(row.name)) continue;
        missing += "\n  code " + std::to_string(row.code) + ": " + row.cause;
    }
    EXPECT_TRUE(missing.empty()) << "checks without a case; give each a \"; error N\" row in tests/asm/enc/*.mac, or a "
                                    "test named in CASES_ELSEWHERE of tests/asm/report_cases_test.cpp:"
                                 << missing;
}

TEST(ReportCases, NamedCasesExistAndUnreachableChecksHaveNoRow) {
    for (const CaseElsewhere& entry : CASES_ELSEWHERE) {
        SCOPED_TRACE(REPORT_ROWS[entry.check].cause);
        EXPECT_TRUE(is_registered_test(entry.test)) << entry.test << " is no test of zvasm_tests";
    }
    const std::set<int> codes = error_row_codes();
    for (ReportCode check : UNREACHABLE) {
        SCOPED_TRACE(REPORT_ROWS[check].cause);
        EXPECT_FALSE(has_error_row(codes, REPORT_ROWS[check])) << "an error row reaches it: no longer unreachable";
    }
}

TEST(ReportCases, SourceThatFailsInPass2) {
    struct Row {
        const char* name;
        bool refuse_open;
        size_t read_error;
        bool listing_written;
    };
    const Row rows[] = {
        {"gone when pass 2 opens it", true, 0, false},
        {"unreadable at the start of pass 2", false, 0, false},
        {"unreadable inside pass 2", false, 7, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FailingSecondOpen io;
        load_source(io, " nop\n nop\n nop\n");
        io.refuse_open = row.refuse_open;
        io.read_error = row.read_error;
        AsmResult r = assemble_with(io, "t");
        EXPECT_EQ(r.report.code, 2);
        EXPECT_TRUE(r.errors.starts_with("t.mac: error 2: Quelltextdatei konnte nicht geoeffnet werden \u2014 "))
            << r.errors;
        EXPECT_EQ(r.listing_written, row.listing_written);
        EXPECT_FALSE(r.code_written);
    }
}
