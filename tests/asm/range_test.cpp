// Every range check at both ends of its range: the value at each end assembles, the value one
// past each end stops the run with the check's code, as a number and as a symbol defined only
// further down (known in pass 2 alone). A check that sits inside a wider one (the ModRM byte
// displacement inside the operand parser's byte class) is also met at the ends of the outer
// range. The registry's range checks are walked: each must have its row here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "asm/core/report_codes.h"
#include "asm/isa/alu.h"
#include "asm/isa/bit.h"
#include "asm/isa/port.h"
#include "asm/isa/shift.h"
#include "support.h"

namespace {

constexpr int64_t BYTE_LO = -128, BYTE_HI = 255;      // a byte value
constexpr int64_t WORD_LO = -32768, WORD_HI = 65535;  // a word value

// One statement form: `{}` in the source stands for the value. Values lo..hi assemble; lo - 1
// stops with `below`, hi + 1 with `above`. With an `outer` check, `below` (or `above`) holds
// down to outer_lo (up to outer_hi), and one past that the outer check stops the run.
struct RangeCase {
    std::string source;
    int64_t lo, hi;
    ReportCode below, above;
    ReportCode outer = NO_CHECK;
    int64_t outer_lo = 0, outer_hi = 0;
};

RangeCase both(std::string source, int64_t lo, int64_t hi, ReportCode check) {
    return RangeCase{std::move(source), lo, hi, check, check};
}

// The 16-bit branches sit behind a reservation, so that targets below 0 stay addresses; the
// value is the displacement: the target counted from the end of the instruction.
const std::string SEG16_AT = " seg16\n blk.b $1000\n";

// clang-format off
std::vector<RangeCase> hand_cases() {
    return {
        // data directives
        both(" dc.b {}", BYTE_LO, BYTE_HI, RC_DC_BYTE_RANGE),
        both(" dc.bw {}", BYTE_LO, BYTE_HI, RC_DC_BYTE_RANGE),
        both(" dc.w {}", WORD_LO, WORD_HI, RC_DC_WORD_RANGE),
        both(" dc.w_ {}", WORD_LO, WORD_HI, RC_DC_WORD_RANGE),
        both(" blk.b 1,{}", BYTE_LO, BYTE_HI, RC_BLK_B_FILL_RANGE),
        both(" blk.w 1,{}", WORD_LO, WORD_HI, RC_BLK_W_FILL_RANGE),
        both(" dc.b 1\n even 2,{}", BYTE_LO, BYTE_HI, RC_EVEN_FILL_RANGE),
        both(" dc.b 1\n evencom 2,{}", BYTE_LO, BYTE_HI, RC_EVEN_FILL_RANGE),
        // displacements: the parser's size class, then the ModRM byte's signed range
        {" seg32\n move.l {}.b(r3),r1", -128, 127, RC_M32_D8_RANGE, RC_MODRM_M32_D8_RANGE, RC_M32_D8_RANGE, -128, BYTE_HI},
        {" seg32\n move.l {}.b(r3,r6),r1", -128, 127, RC_M32_BI_D8_RANGE, RC_MODRM_M32_BI_D8_RANGE, RC_M32_BI_D8_RANGE, -128, BYTE_HI},
        {" seg32\n move.l {}.b(r3,r6*2),r1", -128, 127, RC_M32_BI2_D8_RANGE, RC_MODRM_M32_BI2_D8_RANGE, RC_M32_BI2_D8_RANGE, -128, BYTE_HI},
        {" seg32\n move.l {}.b(r3,r6*4),r1", -128, 127, RC_M32_BI4_D8_RANGE, RC_MODRM_M32_BI4_D8_RANGE, RC_M32_BI4_D8_RANGE, -128, BYTE_HI},
        {" seg32\n move.l {}.b(r3,r6*8),r1", -128, 127, RC_M32_BI8_D8_RANGE, RC_MODRM_M32_BI8_D8_RANGE, RC_M32_BI8_D8_RANGE, -128, BYTE_HI},
        {" seg16\n move.w {}.b(r3.w),r1", -128, 127, RC_M16_D8_RANGE, RC_MODRM_M16_D8_RANGE, RC_M16_D8_RANGE, -128, BYTE_HI},
        {" seg16\n move.w {}.b(r3.w,r5.w),r1", -128, 127, RC_M16_BI_D8_RANGE, RC_MODRM_M16_BI_D8_RANGE, RC_M16_BI_D8_RANGE, -128, BYTE_HI},
        {" seg16\n move.w {}.w(r3.w),r1", -32768, 32767, RC_M16_D16_RANGE, RC_MODRM_M16_D16_RANGE, RC_M16_D16_RANGE, -32768, WORD_HI},
        {" seg16\n move.w {}(r3.w),r1", -32768, 32767, RC_M16_D16_RANGE, RC_MODRM_M16_D16_RANGE, RC_M16_D16_RANGE, -32768, WORD_HI},
        {" seg16\n move.w {}.w(r3.w,r5.w),r1", -32768, 32767, RC_M16_BI_D16_RANGE, RC_MODRM_M16_BI_D16_RANGE, RC_M16_BI_D16_RANGE, -32768, WORD_HI},
        // 16-bit addresses: the parser's word class, then 0..65535
        {" seg16\n move.w {}.w,r1", 0, 65535, RC_MODRM_ABS16_RANGE, RC_ABS16_RANGE, RC_ABS16_RANGE, WORD_LO, 65535},
        {" seg16\n move.b r0,{}.w", 0, 65535, RC_MOVE_B_STORE_ADDRESS, RC_ABS16_RANGE, RC_ABS16_RANGE, WORD_LO, 65535},
        {" seg16\n move.b {}.w,r0", 0, 65535, RC_MOVE_B_LOAD_ADDRESS, RC_ABS16_RANGE, RC_ABS16_RANGE, WORD_LO, 65535},
        {" seg16\n move.w r0,{}.w", 0, 65535, RC_MOVE_WL_STORE_ADDRESS, RC_ABS16_RANGE, RC_ABS16_RANGE, WORD_LO, 65535},
        {" seg16\n move.l {}.w,r0", 0, 65535, RC_MOVE_WL_LOAD_ADDRESS, RC_ABS16_RANGE, RC_ABS16_RANGE, WORD_LO, 65535},
        // data movement immediates
        both(" seg32\n move.b #{},r1", BYTE_LO, BYTE_HI, RC_MOVE_B_REG_IMM),
        both(" seg32\n move.b #{},(r3)", BYTE_LO, BYTE_HI, RC_MOVE_B_MEM_IMM),
        both(" seg32\n move.w #{},r1", WORD_LO, WORD_HI, RC_MOVE_W_REG_IMM),
        both(" seg32\n move.w #{},(r3)", WORD_LO, WORD_HI, RC_MOVE_W_MEM_IMM),
        both(" seg16\n move.w #{},-(sp)", WORD_LO, WORD_HI, RC_MOVE_W_PUSH_IMM),
        both(" seg32\n moveq.l #{},-(sp)", BYTE_LO, BYTE_HI, RC_MOVEQ_IMM),
        // control transfer
        both(SEG16_AT + " br.b @+2+({})", -128, 127, RC_SHORT_BRANCH_RANGE),
        both(SEG16_AT + " dbf.w r2,@+2+({})", -128, 127, RC_SHORT_BRANCH_RANGE),
        both(SEG16_AT + " beq.w @+4+({})", -32768, 32767, RC_BCC_W_RANGE),
        both(SEG16_AT + " br.w @+3+({})", -32768, 32767, RC_BR_W_RANGE),
        both(SEG16_AT + " bsr.w @+3+({})", -32768, 32767, RC_BSR_W_RANGE),
        both(" seg16\n jmp.ww $10:{}", 0, 65535, RC_JMP_FAR_OFFSET),
        both(" seg16\n jmp.wl {}:$10", 0, 65535, RC_JMP_FAR_SELECTOR),
        both(" seg16\n jsr.ww $10:{}", 0, 65535, RC_JSR_FAR_OFFSET),
        both(" seg16\n jsr.wl {}:$10", 0, 65535, RC_JSR_FAR_SELECTOR),
        both(" seg32\n rts.l #{}", WORD_LO, WORD_HI, RC_RTS_IMM),
        both(" seg32\n rts.ll #{}", WORD_LO, WORD_HI, RC_RTS_FAR_IMM),
        both(" seg32\n trap #{}", BYTE_LO, BYTE_HI, RC_TRAP_IMM),
        // shifts, multiply, adjust, frames, hints
        both(" seg32\n dsl.l #{},r0<r1", BYTE_LO, BYTE_HI, RC_DSL_COUNT),
        both(" seg32\n dsr.w #{},r1>r0", BYTE_LO, BYTE_HI, RC_DSR_COUNT),
        both(" seg32\n muls.w #{},r3,r1", WORD_LO, WORD_HI, RC_MULS_W_IMM),
        both(" seg32\n mulsq.l #{},r3,r1", BYTE_LO, BYTE_HI, RC_MULSQ_IMM),
        both(" adj_asc_mul #{},r0", BYTE_LO, BYTE_HI, RC_AAM_BASE),
        both(" adj_asc_div #{},r0", BYTE_LO, BYTE_HI, RC_AAD_BASE),
        both(" seg32\n link.l r4,#{},#0", WORD_LO, WORD_HI, RC_LINK_FRAME_SIZE),
        both(" seg32\n link.l r4,#8,#{}", 0, 31, RC_LINK_LEVEL),
        both(" seg32\n prefetch.b #{},(r3)", 0, 3, RC_PREFETCH_OPERANDS),
    };
}
// clang-format on

// The families whose rows carry their checks: every row's immediate forms.
std::vector<RangeCase> family_cases() {
    std::vector<RangeCase> cases;
    for (const AluRow& row : ALU_ROWS) {
        const std::string op(row.words.stem);
        cases.push_back(both(" seg32\n " + op + ".b #{},r0", BYTE_LO, BYTE_HI, row.checks.acc_imm_b));
        cases.push_back(both(" seg32\n " + op + ".b #{},r1", BYTE_LO, BYTE_HI, row.checks.imm_b));
        cases.push_back(both(" seg32\n " + op + ".w #{},r0", WORD_LO, WORD_HI, row.checks.acc_imm_w));
        cases.push_back(both(" seg32\n " + op + ".w #{},(r3)", WORD_LO, WORD_HI, row.checks.imm_w));
        if (row.checks.quick_imm != NO_CHECK)
            cases.push_back(both(" seg32\n " + std::string(row.quick_words.stem) + ".l #{},r1", BYTE_LO, BYTE_HI,
                                 row.checks.quick_imm));
    }
    for (const ShiftRow& row : SHIFT_ROWS) {
        const std::string op(row.words.stem);
        cases.push_back(both(" seg32\n " + op + ".b #{},(r3)", BYTE_LO, BYTE_HI, row.count_b));
        cases.push_back(both(" seg32\n " + op + ".l #{},r1", BYTE_LO, BYTE_HI, row.count_wl));
    }
    for (const BitRow& row : BIT_ROWS)
        cases.push_back(both(" seg32\n " + std::string(row.words.stem) + ".l #{},(r3)", BYTE_LO, BYTE_HI, row.imm));
    for (const PortRow& row : PORT_ROWS) {
        const std::string op = std::string(row.words.stem) + (row.words.sizes == SZ_B ? ".b" : ".l");
        cases.push_back(
            both(" seg32\n " + op + (row.port_first ? " #{},r0" : " r0,#{}"), BYTE_LO, BYTE_HI, row.port_imm));
    }
    return cases;
}

std::string with_value(const std::string& source, int64_t v) {
    std::string s = source;
    s.replace(s.find("{}"), 2, std::to_string(v));
    return s + "\n";
}

// The same statement with the value named by a symbol that is defined only after it.
std::string with_later_symbol(const std::string& source, int64_t v) {
    std::string s = source;
    s.replace(s.find("{}"), 2, "later");
    return s + "\nlater = " + std::to_string(v) + "\n";
}

// RC_NORMAL_END: the value assembles.
void expect_run(const std::string& source, ReportCode check) {
    SCOPED_TRACE(printable(source));
    AsmResult r = assemble(source);
    EXPECT_EQ(r.report.code, REPORT_ROWS[check].code) << r.console.substr(r.console.rfind("\n\n") + 2);
    if (check == RC_NORMAL_END) {
        EXPECT_TRUE(r.code_written);
    } else {
        EXPECT_EQ(r.report.message, REPORT_ROWS[check].message);
    }
}

void check_case(const RangeCase& c) {
    std::vector<std::pair<int64_t, ReportCode>> points = {
        {c.lo, RC_NORMAL_END}, {c.hi, RC_NORMAL_END}, {c.lo - 1, c.below}, {c.hi + 1, c.above}};
    if (c.outer != NO_CHECK) {
        if (c.outer_lo < c.lo) points.insert(points.end(), {{c.outer_lo, c.below}, {c.outer_lo - 1, c.outer}});
        if (c.outer_hi > c.hi) points.insert(points.end(), {{c.outer_hi, c.above}, {c.outer_hi + 1, c.outer}});
    }
    for (const auto& [value, check] : points) {
        expect_run(with_value(c.source, value), check);
        expect_run(with_later_symbol(c.source, value), check);
    }
}

bool is_range_check(const ReportRow& row) {
    return row.message == MSG_BYTE_TOO_LARGE || row.message == MSG_WORD_TOO_LARGE || row.message == MSG_BRANCH_TOO_FAR;
}

}  // namespace

TEST(RangeChecks, BothEndsOfEveryRange) {
    std::vector<RangeCase> cases = hand_cases();
    const std::vector<RangeCase> families = family_cases();
    cases.insert(cases.end(), families.begin(), families.end());
    for (const RangeCase& c : cases) check_case(c);
}

// A range check added to the registry gets its row above: every check whose message is about
// a value's size is met by some row.
TEST(RangeChecks, EveryRangeCheckOfTheRegistryHasARow) {
    std::set<ReportCode> met;
    std::vector<RangeCase> cases = hand_cases();
    const std::vector<RangeCase> families = family_cases();
    cases.insert(cases.end(), families.begin(), families.end());
    for (const RangeCase& c : cases) met.insert({c.below, c.above, c.outer});
    for (const ReportRow& row : REPORT_ROWS) {
        if (is_range_check(row)) {
            EXPECT_TRUE(met.count(row.name)) << "no range row for code " << row.code << ": " << row.cause;
        }
    }
}
