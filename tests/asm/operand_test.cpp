// Operand parsing into descriptors, the template matcher, and the prefix, ModRM, SIB and
// displacement bytes emitted for each register-or-memory form, as tables of rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "asm/core/report.h"
#include "asm/front/symbols.h"
#include "asm/operand/operand.h"
#include "support.h"

namespace {

// A row field set to NA is skipped by the Kinds loop, so no expected reg, index, value or segment
// in these tables may itself be -999.
constexpr int NA = -999;  // field not compared

// Symbols known to every row: a label ending in 'l', and the names that look like registers.
void define_test_symbols(AsmState& a) {
    // The pass flag is cleared only for these definitions and then restored, so the unit keeps
    // whichever pass the caller asked for.
    const bool pass2 = a.pass2;
    a.pass2 = false;
    // The name "total" ends in 'l', which lets template rows check that a trailing 'l' without a
    // dot is kept as part of the label. The names "sp" and "r8" let rows show that these parse as
    // absolute addresses 0x20 and 0x30 rather than as registers.
    define_symbol(a, "total", 0x10, SYM_GLOBAL);
    define_symbol(a, "sp", 0x20, SYM_GLOBAL);
    define_symbol(a, "r8", 0x30, SYM_GLOBAL);
    a.pass2 = pass2;
}

// Only mode 32 selects seg32; any other value gives seg16. pass2 defaults to true, where an
// undefined symbol stops the parse (code 286 in the error rows). ForwardReferenceInPass1 passes
// false instead.
std::unique_ptr<UnitAsm> unit(int mode, bool pass2 = true) {
    auto u = make_unit_asm(mode == 32, pass2);
    define_test_symbols(*u->a);
    return u;
}

// Runs f and returns the stop code, or -1 when it returned normally.
template <typename F>
int stop_code(F f) {
    RunStop stop;
    // run_or_stop returns true when f came back normally. Otherwise the stop's code is filled in,
    // so a normal return maps to -1 and a stop maps to its code.
    return run_or_stop(f, &stop) ? -1 : stop.code;
}

// Parses `text` in the unit's segment mode: the stop code, or -1 when the parser returned.
int parse(UnitAsm& u, std::string_view text, OperandDesc& op) {
    // The buffer is zeroed and at most TEXT_BUF - 1 characters are copied, so the text stays
    // terminated even when the input is longer than the buffer.
    char buf[TEXT_BUF] = {};
    text.copy(buf, TEXT_BUF - 1);
    // parse_operand gets a writable copy because it may cut the text in place, as
    // TextIsCutToTheDisplacement shows.
    return stop_code([&] { parse_operand(*u.a, buf, op); });
}

// For OPK_IMM rows, reg holds the immediate's size (SIZE_BYTE, SIZE_WORD or SIZE_LONG) rather than
// a register. seg is the number given in a {sN} suffix, which is 0 when there is none.
struct ParseRow {
    int mode;
    const char* text;
    uint32_t kind;
    int reg;
    int index;
    int value;
    int seg;
};

// The rows record normalisations the parser makes. "(r4)" becomes a byte-displacement form with
// value 0. "8(r4)" becomes index-only with index 4, unless a segment suffix keeps it as base r4.
// "(r4,r3)" swaps to reg 3 and index 4. Immediates take the smallest size that holds the value:
// -200 is a word. "#4294967297" is 2^32 + 1 and keeps only its low 32 bits, giving 1 as a byte.
const ParseRow PARSE_ROWS[] = {
    {32, "", OPK_NONE, NA, NA, NA, NA},
    {32, "r3", OPK_REG, 3, NA, NA, NA},
    {32, "r0", OPK_REG, 0, NA, NA, NA},
    {32, "m0", OPK_HREG, 7, NA, NA, NA},
    {32, "m1", OPK_HREG, 5, NA, NA, NA},
    {32, "m2", OPK_HREG, 4, NA, NA, NA},
    {32, "m3", OPK_HREG, 6, NA, NA, NA},
    // 32-bit one-register forms and their normalisations
    {32, "(r3)", OPK_M32_B, 3, NA, NA, 0},
    {32, "(r3.l)", OPK_M32_B, 3, NA, NA, 0},
    {32, "(r7)", OPK_M32_B, 7, NA, NA, 0},
    {32, "(r3){s4}", OPK_M32_B, 3, NA, NA, 4},
    {32, "(r4)", OPK_M32_B_D8, 4, NA, 0, 0},
    {32, "(r4){s7}", OPK_M32_B_D8, 4, NA, 0, 7},
    {32, "8(r4)", OPK_M32_I1_D32, 0, 4, 8, 0},
    {32, "8(r4){s7}", OPK_M32_B_D32, 4, NA, 8, 7},
    {32, "8.l(r4.l){s1}", OPK_M32_B_D32, 4, NA, 8, 1},
    {32, "8.b(r4)", OPK_M32_B_D8, 4, NA, 8, 0},
    {32, "-4.b(r4){s7}", OPK_M32_B_D8, 4, NA, -4, 7},
    {32, "200.b(r3)", OPK_M32_B_D8, 3, NA, 200, 0},
    {32, "$100(r3)", OPK_M32_B_D32, 3, NA, 0x100, 0},
    {32, "total(r3)", OPK_M32_B_D32, 3, NA, 0x10, 0},
    {32, "total.l(r3.l){s2}", OPK_M32_B_D32, 3, NA, 0x10, 2},
    // scaled index without base
    {32, "0(r5*4)", OPK_M32_I4_D32, 0, 5, 0, 0},
    {32, "8.l(r4*2)", OPK_M32_I2_D32, 0, 4, 8, 0},
    {32, "8(r1.l*8){s3}", OPK_M32_I8_D32, 0, 1, 8, 3},
    // two registers: exchanges
    {32, "(r3,r5)", OPK_M32_BI, 3, 5, NA, 0},
    {32, "(r4,r3)", OPK_M32_BI, 3, 4, NA, 0},
    {32, "(r4,r3){s1}", OPK_M32_BI, 3, 4, NA, 1},
    {32, "(r4,r3){s7}", OPK_M32_BI_D8, 4, 3, 0, 7},
    {32, "(r3,r4){s7}", OPK_M32_BI_D8, 4, 3, 0, 7},
    {32, "(r3,r7)", OPK_M32_BI, 7, 3, NA, 0},
    {32, "(r7,r4){s7}", OPK_M32_BI, 7, 4, NA, 7},
    {32, "(r4,r4)", OPK_M32_BI_D8, 4, 4, 0, 0},
    {32, "1.b(r4,r3)", OPK_M32_BI_D8, 3, 4, 1, 0},
    {32, "1.b(r4,r3){s1}", OPK_M32_BI_D8, 4, 3, 1, 1},
    {32, "1.b(r3,r4){s7}", OPK_M32_BI_D8, 4, 3, 1, 7},
    {32, "1.b(r3,r7)", OPK_M32_BI_D8, 7, 3, 1, 0},
    {32, "10.b(r3,r6)", OPK_M32_BI_D8, 3, 6, 10, 0},
    {32, "$100(r3,r5)", OPK_M32_BI_D32, 3, 5, 0x100, 0},
    {32, "$100.l(r4.l,r5.l)", OPK_M32_BI_D32, 5, 4, 0x100, 0},
    {32, "$100(r4,r5){s6}", OPK_M32_BI_D32, 5, 4, 0x100, 6},
    {32, "$100(r5,r4){s7}", OPK_M32_BI_D32, 4, 5, 0x100, 7},
    // two registers, scaled: never exchanged
    {32, "(r3,r5*2)", OPK_M32_BI2, 3, 5, NA, 0},
    {32, "(r3,r5*4)", OPK_M32_BI4, 3, 5, NA, 0},
    {32, "(r3.l,r5.l*8){s2}", OPK_M32_BI8, 3, 5, NA, 2},
    {32, "(r4,r5*2)", OPK_M32_BI2_D8, 4, 5, 0, 0},
    {32, "(r4,r5*4)", OPK_M32_BI4_D8, 4, 5, 0, 0},
    {32, "(r4,r5*8)", OPK_M32_BI8_D8, 4, 5, 0, 0},
    {32, "(r7,r4*8)", OPK_M32_BI8, 7, 4, NA, 0},
    {32, "3.b(r3,r6*2)", OPK_M32_BI2_D8, 3, 6, 3, 0},
    {32, "3.b(r3,r6*4)", OPK_M32_BI4_D8, 3, 6, 3, 0},
    {32, "-1.b(r3,r6*8){s2}", OPK_M32_BI8_D8, 3, 6, -1, 2},
    {32, "$10(r3,r6*2)", OPK_M32_BI2_D32, 3, 6, 0x10, 0},
    {32, "$10(r3,r6*4)", OPK_M32_BI4_D32, 3, 6, 0x10, 0},
    {32, "$10.l(r3,r6*8)", OPK_M32_BI8_D32, 3, 6, 0x10, 0},
    // 16-bit forms
    {32, "$1234.w", OPK_M16_ABS, 0, NA, 0x1234, 0},
    {32, "$1234.w{s6}", OPK_M16_ABS, 0, NA, 0x1234, 6},
    {32, "(r3.w)", OPK_M16_B, 3, NA, NA, 0},
    {32, "(r5.w)", OPK_M16_B, 5, NA, NA, 0},
    {32, "(r6.w){s1}", OPK_M16_B, 6, NA, NA, 1},
    {32, "0.b(r4.w)", OPK_M16_B_D8, 4, NA, 0, 0},
    {32, "-1.b(r6.w)", OPK_M16_B_D8, 6, NA, -1, 0},
    {32, "$10(r4.w)", OPK_M16_B_D16, 4, NA, 0x10, 0},
    {32, "-2.w(r5.w){s1}", OPK_M16_B_D16, 5, NA, -2, 1},
    {32, "(r3.w,r6.w)", OPK_M16_BI, 3, 6, NA, 0},
    {32, "(r4.w,r5.w){s7}", OPK_M16_BI, 4, 5, NA, 7},
    {32, "2.b(r4.w,r6.w)", OPK_M16_BI_D8, 4, 6, 2, 0},
    {32, "$300(r3.w,r5.w)", OPK_M16_BI_D16, 3, 5, 0x300, 0},
    {32, "$300.w(r3.w,r5.w)", OPK_M16_BI_D16, 3, 5, 0x300, 0},
    // absolute addresses and the seg16 short form
    {16, "$1234", OPK_M16_ABS, 0, NA, 0x1234, 0},
    {16, "$1234.l", OPK_M32_ABS, 0, NA, 0x1234, 0},
    {16, "$12345", OPK_M32_ABS, 0, NA, 0x12345, 0},
    {16, "$ffff", OPK_M16_ABS, 0, NA, 0xffff, 0},
    {16, "-1", OPK_M32_ABS, 0, NA, -1, 0},
    {16, "total", OPK_M16_ABS, 0, NA, 0x10, 0},
    {32, "$1234", OPK_M32_ABS, 0, NA, 0x1234, 0},
    {32, "$1234.l", OPK_M32_ABS, 0, NA, 0x1234, 0},
    {32, "$12345", OPK_M32_ABS, 0, NA, 0x12345, 0},
    {32, "$10{s1}", OPK_M32_ABS, 0, NA, 0x10, 1},
    {32, "total", OPK_M32_ABS, 0, NA, 0x10, 0},
    {32, "sp", OPK_M32_ABS, 0, NA, 0x20, 0},
    {32, "r8", OPK_M32_ABS, 0, NA, 0x30, 0},
    // immediates
    {32, "#5", OPK_IMM, SIZE_BYTE, NA, 5, NA},
    {32, "#-200", OPK_IMM, SIZE_WORD, NA, -200, NA},
    {32, "#$12345", OPK_IMM, SIZE_LONG, NA, 0x12345, NA},
    // stack, register list, special registers
    {32, "(sp)+", OPK_POP, NA, NA, NA, NA},
    {32, "(r7.x)+{s7}", OPK_POP, NA, NA, NA, NA},
    {32, "-(sp)", OPK_PUSH, NA, NA, NA, NA},
    {32, "-(r7.x){s7}", OPK_PUSH, NA, NA, NA, NA},
    {32, "r0-r7", OPK_ALLREGS, NA, NA, NA, NA},
    {32, "sr", OPK_SR, NA, NA, NA, NA},
    {32, "cr0", OPK_CR, 0, NA, NA, NA},
    {32, "cr3", OPK_CR, 3, NA, NA, NA},
    {32, "dr7", OPK_DR, 7, NA, NA, NA},
    {32, "tr3", OPK_TESTREG, 3, NA, NA, NA},
    {32, "tr7", OPK_TESTREG, 7, NA, NA, NA},
    {32, "ldtr", OPK_LDTR, NA, NA, NA, NA},
    {32, "gdtr", OPK_GDTR, NA, NA, NA, NA},
    {32, "idtr", OPK_IDTR, NA, NA, NA, NA},
    {32, "tr", OPK_TASKREG, NA, NA, NA, NA},
    // string, pair and translate forms
    {32, "(r6.w)+-{s1}", OPK_STRDST16, NA, NA, NA, NA},
    {32, "(r6.l)+-{s1}", OPK_STRDST32, NA, NA, NA, NA},
    {32, "(r6)+-{s1}", OPK_STRDST32, NA, NA, NA, NA},
    {32, "(r5.w)+-", OPK_STRSRC16, 0, NA, NA, 0},
    {32, "(r5.w)+-{s3}", OPK_STRSRC16, 0, NA, NA, 3},
    {32, "(r5.l)+-", OPK_STRSRC32, 0, NA, NA, 0},
    {32, "(r5)+-{s6}", OPK_STRSRC32, 0, NA, NA, 6},
    {32, "r1|r0", OPK_PAIR_R1R0, NA, NA, NA, NA},
    {32, "m0|r0", OPK_PAIR_M0R0, NA, NA, NA, NA},
    {32, "s2|r5", OPK_PAIR_SR, 5, NA, NA, 2},
    {32, "(r3.w,r0.b)", OPK_XLAT16, 0, NA, NA, 0},
    {32, "(r3.l,r0.b)", OPK_XLAT32, 0, NA, NA, 0},
    {32, "(r3,r0.b){s1}", OPK_XLAT32, 0, NA, NA, 1},
    // segment registers
    {32, "s0", OPK_SREG, 3, NA, NA, 0},
    {32, "s1", OPK_SREG, 0, NA, NA, 1},
    {32, "s2", OPK_SREG, 7, NA, NA, 2},
    {32, "s3", OPK_SREG, 4, NA, NA, 3},
    {32, "s6", OPK_SREG, 2, NA, NA, 6},
    {32, "s7", OPK_SREG, 1, NA, NA, 7},
    // the shapes the parser takes without walking the other forms: immediate numbers, high
    // registers, absolute addresses beginning with '$' or a digit, the register pairs
    {32, "#-5", OPK_IMM, SIZE_BYTE, NA, -5, 0},
    {32, "#$7f", OPK_IMM, SIZE_BYTE, NA, 0x7f, 0},
    {32, "#-$8000", OPK_IMM, SIZE_WORD, NA, -0x8000, 0},
    {32, "#$12345678", OPK_IMM, SIZE_LONG, NA, 0x12345678, 0},
    {32, "#-$80000000", OPK_IMM, SIZE_LONG, NA, INT32_MIN, 0},
    {32, "#4294967297", OPK_IMM, SIZE_BYTE, NA, 1, 0},
    {32, "#1+2", OPK_IMM, SIZE_BYTE, NA, 3, 0},
    {32, "#-total", OPK_IMM, SIZE_BYTE, NA, -0x10, 0},
    {32, "m2", OPK_HREG, 4, NA, NA, 0},
    {32, "$1234", OPK_M32_ABS, NA, NA, 0x1234, 0},
    {32, "$12{s3}", OPK_M32_ABS, NA, NA, 0x12, 3},
    {32, "$12.l{s3}", OPK_M32_ABS, NA, NA, 0x12, 3},
    {32, "1+total", OPK_M32_ABS, NA, NA, 0x11, 0},
    {16, "$12", OPK_M16_ABS, NA, NA, 0x12, 0},
    {16, "$12.l", OPK_M32_ABS, NA, NA, 0x12, 0},
    {16, "$12.w{s6}", OPK_M16_ABS, NA, NA, 0x12, 6},
    {16, "$12345", OPK_M32_ABS, NA, NA, 0x12345, 0},
    {32, "$1(r3)", OPK_M32_B_D32, 3, NA, 1, 0},
    {32, "(r0,r1*4){s6}", OPK_M32_BI4, 0, 1, NA, 6},
};

// Each row gets a fresh unit, so bytes or state from one row never reach the next; only the
// symbols defined in unit are shared.
TEST(OperandParse, Kinds) {
    for (const ParseRow& row : PARSE_ROWS) {
        // The trace names the text and mode, so a failure inside the loop points at its row.
        SCOPED_TRACE(std::string(row.text) + " in seg" + std::to_string(row.mode));
        auto u = unit(row.mode);
        OperandDesc op;
        // ASSERT returns from the whole test, so the first row whose parse stops hides any
        // failures in the rows after it.
        ASSERT_EQ(parse(*u, row.text, op), -1);
        EXPECT_EQ(op.kind, row.kind);
        // Each field is compared only when the row gives a value other than NA.
        if (row.reg != NA) {
            EXPECT_EQ(op.reg, row.reg);
        }
        if (row.index != NA) {
            EXPECT_EQ(op.index, row.index);
        }
        if (row.value != NA) {
            EXPECT_EQ(op.value, row.value);
        }
        if (row.seg != NA) {
            // The expected segment is cast to uint32_t to match the unsigned type op.seg is
            // compared as.
            EXPECT_EQ(op.seg, static_cast<uint32_t>(row.seg));
        }
    }
}

// code is the stop code the parse must end with. The same text can give different codes in
// different modes, as "undefined" does in seg16 and seg32.
struct ErrorRow {
    int mode;
    const char* text;
    int code;
};

// clang-format off
const ErrorRow PARSE_ERROR_ROWS[] = {
    {32, "m4", 299}, {32, "m7", 299},
    {32, "$12345.w", 300},
    {32, "1.b(r2.w)", 301}, {32, "1.b(r7.w)", 301}, {32, "300.b(r3.w)", 302},
    {32, "1.w(r7.w)", 303}, {32, "1(r1.w)", 303}, {32, "$12345.w(r3.w)", 304}, {32, "$12345(r3.w)", 304},
    {32, "(r4.w)", 305}, {32, "(r2.w)", 305},
    {32, "1.b(r5.w,r5.w)", 306}, {32, "1.b(r3.w,r3.w)", 307}, {32, "300.b(r3.w,r5.w)", 308},
    {32, "1.w(r6.w,r5.w)", 309}, {32, "1(r3.w,r4.w)", 310}, {32, "$12345(r3.w,r5.w)", 311},
    {32, "(r5.w,r3.w)", 312}, {32, "(r3.w,r4.w)", 313},
    {32, "300.b(r3)", 314},
    {32, "(r7*2)", 315}, {32, "(r7*4)", 316}, {32, "8(r7*8)", 317},
    {32, "1.b(r7,r7)", 319}, {32, "300.b(r3,r5)", 320},
    {32, "4.b(r3,r7*2)", 321}, {32, "300.b(r3,r5*2)", 322},
    {32, "1.b(r3,r7*4)", 323}, {32, "300.b(r3,r5*4)", 324},
    {32, "1.b(r3,r7*8)", 325}, {32, "300.b(r3,r5*8)", 326},
    {32, "(r7,r7)", 327}, {32, "8(r7,r7){s7}", 327},
    {32, "(r3,r7*2)", 328}, {32, "8(r3,r7*4)", 329}, {32, "(r3,r7*8)", 330},
    {32, "1(sp)+", 331}, {32, "x(r7.x)+{s7}", 331}, {32, "x-(sp)", 332}, {32, "1-(r7.x){s7}", 332},
    {32, "1(r5.w)+-", 333}, {32, "1(r5)+-", 334},
    {32, "1s2|r3", 335},
    {32, "1(r3.w,r0.b)", 336}, {32, "1(r3,r0.b)", 337},
    {32, "s4", 338}, {32, "s5", 338},
    {32, "$10{s8}", 939}, {32, "x{y}", 939}, {32, "(r3){s9}", 939},
    {32, "{s3}", 288}, {32, "(r5*4)", 288}, {32, ".b(r3)", 288}, {32, ".w", 288},
    {32, "undefined(r3)", 286}, {32, "#undefined", 286}, {16, "undefined", 286},
    {32, "5-(sp)", 332}, {32, "$1(sp)+", 331}, {32, "$1s2|r3", 335}, {32, "1|r0", 286}, {32, "r1|r1", 286},
};
// clang-format on

TEST(OperandParse, Errors) {
    // A row that parses without stopping reports -1 and so fails against its expected code. A row
    // whose text stops with some other code fails as well.
    for (const ErrorRow& row : PARSE_ERROR_ROWS) {
        SCOPED_TRACE(std::string(row.text) + " in seg" + std::to_string(row.mode));
        auto u = unit(row.mode);
        OperandDesc op;
        EXPECT_EQ(parse(*u, row.text, op), row.code);
    }
}

// The unit is built with pass2 false, so the symbol "later", which is never defined, is taken as a
// forward reference.
TEST(OperandParse, ForwardReferenceInPass1) {
    // An undefined symbol counts as 0 in pass 1, so in seg16 mode it is a 16-bit address.
    auto u = unit(16, false);
    // The text sits in a writable array because parse_operand may cut it.
    char text[TEXT_BUF] = "later";
    OperandDesc op;
    // The call is made without stop_code, so the test counts on no stop being raised in pass 1.
    parse_operand(*u->a, text, op);
    EXPECT_EQ(op.kind, OPK_M16_ABS);
    EXPECT_EQ(op.value, 0);
    // The immediate form of the same undefined name also evaluates to 0, and 0 takes the smallest
    // immediate size.
    char imm[TEXT_BUF] = "#later";
    // The same op is reused; the second parse must overwrite kind and reg set by the first.
    parse_operand(*u->a, imm, op);
    EXPECT_EQ(op.kind, OPK_IMM);
    EXPECT_EQ(op.reg, SIZE_BYTE);
}

// parse_byte_operand takes r0-r3 and m0-m3 as OPK_REG. The m registers map to the same numbers
// they get as OPK_HREG in Kinds: m0 to 7, m1 to 5, m2 to 4, m3 to 6. r4-r7 stop with 298, and m5
// stops with 299, the code m4 and m7 give in parse_operand. Memory operands come through as
// OPK_M32_B.
TEST(OperandParse, ByteOperands) {
    struct Row {
        const char* text;
        int code;
        uint32_t kind;
        int reg;
    };
    const Row rows[] = {
        {"r0", -1, OPK_REG, 0}, {"r3", -1, OPK_REG, 3}, {"m0", -1, OPK_REG, 7},     {"m1", -1, OPK_REG, 5},
        {"m2", -1, OPK_REG, 4}, {"m3", -1, OPK_REG, 6}, {"r4", 298, 0, 0},          {"r5", 298, 0, 0},
        {"r7", 298, 0, 0},      {"m5", 299, 0, 0},      {"(r3)", -1, OPK_M32_B, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto u = unit(32);
        char text[TEXT_BUF];
        std::strcpy(text, row.text);
        OperandDesc op;
        ASSERT_EQ(stop_code([&] { parse_byte_operand(*u->a, text, op); }), row.code);
        // After a stop, the descriptor's kind and reg are not compared.
        if (row.code != -1) continue;
        EXPECT_EQ(op.kind, row.kind);
        EXPECT_EQ(op.reg, row.reg);
    }
}

// The parser cuts the buffer down to the displacement expression, "total+4", which evaluates to
// 0x10 + 4 = 0x14. Register text has no displacement, so it is left whole.
TEST(OperandParse, TextIsCutToTheDisplacement) {
    auto u = unit(32);
    char text[TEXT_BUF] = "total+4.b(r3,r5*2){s1}";
    OperandDesc op;
    parse_operand(*u->a, text, op);
    EXPECT_STREQ(text, "total+4");
    EXPECT_EQ(op.value, 0x14);
    char reg[TEXT_BUF] = "r3";
    parse_operand(*u->a, reg, op);
    EXPECT_STREQ(reg, "r3");
}

// A result of 0 means no match, and the text must then come back unchanged. A match cuts the text
// to the part before the template. Rows with the same template can give different nonzero results,
// depending on which optional parts were present.
TEST(OperandTemplate, Matches) {
    struct Row {
        const char* text;
        // In a template, '?' captures one digit. Digit 0 is the segment from {s?}, and the
        // register digits fill from the rightmost '?' leftwards. For example,
        // "a+1.l(r6,r1.l*8){s7}" gives 7, then 1, then 6.
        const char* templ;
        int result;
        const char* rest;  // text after a match
        int digits[3];     // segment, then '?' digits right to left (-1: not compared)
    };
    const Row rows[] = {
        {"8.b(r3)", ".b(r?.l){s?}", 2, "8", {0, 3, -1}},
        {"(r3)", ".l(r?.l){s?}", 3, "", {0, 3, -1}},
        {"total(r3)", ".l(r?.l){s?}", 3, "total", {0, 3, -1}},
        {"l(r3)", ".l(r?.l){s?}", 3, "l", {0, 3, -1}},
        {"x.l(r3.l){s2}", ".l(r?.l){s?}", 1, "x", {2, 3, -1}},
        {"(r3,r5*4)", ".l(r?.l,r?.l*4){s?}", 4, "", {0, 5, 3}},
        {"a+1.l(r6,r1.l*8){s7}", ".l(r?.l,r?.l*8){s?}", 2, "a+1", {7, 1, 6}},
        {"$10", ".l{s?}", 2, "$10", {0, -1, -1}},
        {"$10.l", ".l{s?}", 1, "$10", {0, -1, -1}},
        {"label", ".l{s?}", 2, "label", {0, -1, -1}},
        {"s2|r5", "s?|r?", 1, "", {0, 5, 2}},
        {"(sp)+", "(sp)+", 1, "", {0, -1, -1}},
        {"$10{s8}", ".l{s?}", 0, nullptr, {-1, -1, -1}},
        {"$10{x1}", ".l{s?}", 0, nullptr, {-1, -1, -1}},
        {"(r3)", ".w{s?}", 0, nullptr, {-1, -1, -1}},
        {"(r8)", ".l(r?.l){s?}", 0, nullptr, {-1, -1, -1}},
        {"(r3.w)", ".l(r?.l){s?}", 0, nullptr, {-1, -1, -1}},
        {"(r3)", ".b(r?.l){s?}", 0, nullptr, {-1, -1, -1}},
        {"(r3,r5*2)", ".l(r?.l*2){s?}", 0, nullptr, {-1, -1, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " against " + row.templ);
        char text[TEXT_BUF];
        std::strcpy(text, row.text);
        // Four slots are filled with -1 before the call, but only the first three are compared.
        int32_t digits[4] = {-1, -1, -1, -1};
        EXPECT_EQ(match_operand_template(text, row.templ, digits), row.result);
        if (row.result == 0) {
            // A failed match must leave the caller's text exactly as it was.
            EXPECT_STREQ(text, row.text);
            continue;
        }
        EXPECT_STREQ(text, row.rest);
        // A digit is compared only where the row gives something other than -1.
        for (int i = 0; i < 3; ++i)
            if (row.digits[i] != -1) {
                EXPECT_EQ(digits[i], row.digits[i]) << "digit " << i;
            }
    }
}

// The dispatch that finds the memory template without walking the table picks the template the
// walk in table order picks first, cuts the text at the same place and captures the same digits,
// for every front, body and segment suffix combined.
TEST(OperandTemplate, DispatchFindsTheFirstOfTheWalk) {
    // The fronts include a bare "l" and "xl", doubled suffixes such as "a.l.l", and texts that
    // should never start a memory operand, such as "(" and "#5".
    const char* fronts[] = {"", "x", "xl", "l", "total", "8.b", "8.w", "8.l", ".b", ".w", ".l", "a.l.l", "(", "#5"};
    // The bodies mix valid forms with near misses: r8, a missing dot, a scale of 3 or 6, mixed .w
    // and .l registers, missing parentheses or commas, and an unknown ".x" size.
    const char* bodies[] = {"(r3)",        "(r4.l)",    "(r3.w)",        "(r4.w)",      "(r8)",
                            "(r3l)",       "(r3.l.l)",  "(r5*2)",        "(r5.l*4)",    "(r5*8)",
                            "(r5*3)",      "(r5.w*2)",  "(r3,r5)",       "(r3.l,r7.l)", "(r3.w,r5.w)",
                            "(r4.w,r6.w)", "(r3,r5.w)", "(r3.w,r5)",     "(r3,r5*2)",   "(r0.l,r1*4)",
                            "(r6,r1.l*8)", "(r3,r5*6)", "(r3.w,r5.w*2)", ".w",          ".l",
                            "w",           "",          "r3)",           "(r3",         "(sp)+",
                            "(r3,)",       "(,r3)",     "(r3.x)"};
    // The suffixes include an out-of-range segment {s8}, a wrong letter {x1}, and unbalanced
    // braces. Together with the fronts and bodies this gives 14 × 33 × 8 = 3696 sources.
    const char* suffixes[] = {"", "{s0}", "{s7}", "{s8}", "{x1}", "s1}", "}", "{s1"};
    for (const char* front : fronts)
        for (const char* body : bodies)
            for (const char* suffix : suffixes) {
                const std::string source = std::string(front) + body + suffix;
                SCOPED_TRACE(source);
                int32_t walk = -1;
                int32_t walk_digits[4] = {0, 0, 0, 0};
                char walked[TEXT_BUF];
                // Each template is tried on a fresh copy because a match cuts the buffer. The loop
                // stops at the first matching index, and walk stays -1 when no template matches.
                for (int32_t i = 0; i < memory_template_count() && walk < 0; ++i) {
                    std::strcpy(walked, source.c_str());
                    const std::string templ(memory_template_text(i));
                    if (match_operand_template(walked, templ.c_str(), walk_digits) != 0) walk = i;
                }
                int32_t digits[4] = {0, 0, 0, 0};
                size_t cut = 0;
                // Unlike the walk, find_memory_template leaves the source unchanged and reports
                // through cut how many leading characters remain as the front.
                const int32_t found = find_memory_template(source.c_str(), source.size(), digits, &cut);
                // ASSERT_EQ returns from the whole test, so the first disagreement ends the sweep
                // and leaves later combinations unchecked.
                ASSERT_EQ(found, walk);
                if (walk < 0) continue;
                // The cut must match the length the walk's match left in its buffer; for example,
                // "8.b(r3)" leaves "8", a cut of 1.
                EXPECT_EQ(cut, std::strlen(walked));
                // Templates containing a comma capture two register digits and template 0 captures
                // none; every other template captures one. Only the segment digit and these
                // register digits are compared.
                const int32_t regs = std::string(memory_template_text(walk)).find(',') != std::string::npos ? 2
                                     : walk == 0                                                            ? 0
                                                                                                            : 1;
                for (int32_t d = 0; d <= regs; ++d) EXPECT_EQ(digits[d], walk_digits[d]) << "digit " << d;
            }
}

TEST(OperandEncode, RegCode) {
    // reg_code maps register numbers 0-7 through this table, so 1 and 2 swap and 4 lands at 7.
    // Register r + 8 gets the same code as r, and -1 gives 4.
    const int32_t expected[8] = {0, 2, 1, 3, 5, 6, 7, 4};
    for (int32_t r = 0; r < 8; ++r) {
        EXPECT_EQ(reg_code(r), expected[r]) << r;
        EXPECT_EQ(reg_code(r + 8), expected[r]) << r + 8;
    }
    EXPECT_EQ(reg_code(-1), 4);
}

// Parses the operand, then emits what an encoder emits around the opcode for it: address-size
// prefix, segment prefix, ModRM with the given reg field, SIB and displacement.
std::string rm_bytes(int mode, int32_t reg_field, const char* operand_text, int* code) {
    // Each call gets its own unit, so the hex it returns holds only this operand's bytes.
    auto u = unit(mode);
    char text[TEXT_BUF] = {};
    std::string_view(operand_text).copy(text, TEXT_BUF - 1);
    *code = stop_code([&] {
        OperandDesc op;
        parse_operand(*u->a, text, op);
        // The emitters run in the order their bytes appear: address-size prefix, then segment
        // prefix, then ModRM with SIB and displacement. When a stop comes part way through, the
        // bytes already written stay in the unit and are returned with the code.
        emit_address_size_prefix(*u->a, op);
        emit_segment_prefix(*u->a, op);
        emit_modrm(*u->a, reg_field, op);
    });
    // The bytes come back as the space-separated lowercase hex the rows spell out, for example "3e
    // 04 24".
    return unit_hex(*u);
}

// The bytes emitted for an operand; with a stop code, the bytes emitted before the stop (the
// ModRM and SIB bytes come before the displacement check).
struct EncodeRow {
    int mode;
    // reg_field is passed straight to emit_modrm; unlike emit_modrm_reg, it does not go through a
    // register mapping.
    int32_t reg_field;
    const char* text;
    const char* bytes;
    // The default of -1 means the emission must finish without a stop.
    int code = -1;
};

// Adding a segment suffix changes only the leading bytes: "(r7)" gives 3e 04 24 while "(r7){s7}"
// gives 04 24, and "(r3){s0}" adds nothing. In the error rows, the ModRM and SIB bytes appear
// before the stop, because the displacement range is checked after they are written. For example,
// "200.b(r3,r5)" gives 44 33 and then stop 281.
const EncodeRow ENCODE_ROWS[] = {
    {32, 0, "r3", "c3"},
    {32, 7, "r7", "fc"},
    {32, 2, "r4", "d5"},
    // 32-bit one-register forms
    {32, 0, "(r3)", "03"},
    {32, 0, "(r7)", "3e 04 24"},
    {32, 0, "(r7){s7}", "04 24"},
    {32, 0, "(r4)", "3e 45 00"},
    {32, 0, "(r4){s7}", "45 00"},
    {32, 0, "-4.b(r4){s7}", "45 fc"},
    {32, 3, "8.b(r7)", "3e 5c 24 08"},
    {32, 0, "-128.b(r3)", "43 80"},
    {32, 0, "127.b(r3)", "43 7f"},
    {32, 0, "$100(r3)", "83 00 01 00 00"},
    {32, 0, "$100(r7)", "3e 84 24 00 01 00 00"},
    {32, 0, "8(r4)", "04 2d 08 00 00 00"},
    {32, 0, "8(r4){s7}", "85 08 00 00 00"},
    {32, 0, "$12345678", "05 78 56 34 12"},
    {32, 1, "-1", "0d ff ff ff ff"},
    // index without base
    {32, 0, "0(r5*4)", "04 b5 00 00 00 00"},
    {32, 0, "8(r1*2)", "04 55 08 00 00 00"},
    {32, 0, "8(r1*8)", "04 d5 08 00 00 00"},
    // base and index
    {32, 2, "(r3,r5*4)", "14 b3"},
    {32, 0, "(r3,r5)", "04 33"},
    {32, 0, "(r3,r5*2)", "04 73"},
    {32, 0, "(r3,r5*8)", "04 f3"},
    {32, 1, "(r3,r4)", "0c 2b"},
    {32, 0, "(r4,r3)", "04 2b"},
    {32, 0, "(r4,r3){s7}", "44 1d 00"},
    {32, 0, "(r3,r7)", "3e 04 1c"},
    {32, 0, "(r3,r7){s7}", "04 1c"},
    {32, 0, "(r7,r4*8)", "3e 04 ec"},
    {32, 0, "(r3,r5){s2}", "64 04 33"},
    {32, 0, "10.b(r3,r6)", "44 3b 0a"},
    {32, 0, "1.b(r3,r5*4)", "44 b3 01"},
    {32, 0, "-1.b(r3,r5*2)", "44 73 ff"},
    {32, 0, "1.b(r3,r5*8)", "44 f3 01"},
    {32, 0, "$100(r3,r5)", "84 33 00 01 00 00"},
    {32, 0, "$100(r3,r5*2)", "84 73 00 01 00 00"},
    {32, 0, "$100(r3,r5*4)", "84 b3 00 01 00 00"},
    {32, 0, "$100(r3,r5*8)", "84 f3 00 01 00 00"},
    // segment suffixes
    {32, 0, "(r3){s0}", "03"},
    {32, 0, "(r3){s1}", "26 03"},
    {32, 0, "(r3){s2}", "64 03"},
    {32, 0, "(r3){s3}", "65 03"},
    {32, 0, "(r3){s6}", "2e 03"},
    {32, 0, "(r3){s7}", "36 03"},
    {32, 0, "(r7){s0}", "3e 04 24"},
    {32, 0, "(r7){s1}", "26 04 24"},
    // 16-bit forms in seg32 mode take 0x67
    {32, 0, "(r3.w,r5.w)", "67 00"},
    {32, 0, "(r5.w)", "67 04"},
    {32, 0, "(r3.w)", "67 07"},
    {32, 0, "0.b(r4.w)", "67 3e 46 00"},
    {32, 0, "$1234.w", "67 06 34 12"},
    // seg16 mode
    {16, 0, "(r3.w,r5.w)", "00"},
    {16, 0, "(r3.w,r6.w)", "01"},
    {16, 0, "(r4.w,r5.w)", "3e 02"},
    {16, 0, "(r4.w,r6.w)", "3e 03"},
    {16, 0, "(r4.w,r5.w){s7}", "02"},
    {16, 0, "(r5.w)", "04"},
    {16, 0, "(r6.w)", "05"},
    {16, 0, "(r3.w)", "07"},
    {16, 0, "1.b(r5.w)", "44 01"},
    {16, 0, "-1.b(r6.w)", "45 ff"},
    {16, 0, "1.b(r4.w){s7}", "46 01"},
    {16, 0, "0.b(r4.w)", "3e 46 00"},
    {16, 0, "1.b(r3.w)", "47 01"},
    {16, 0, "1.b(r3.w,r5.w)", "40 01"},
    {16, 0, "$100(r5.w)", "84 00 01"},
    {16, 0, "$7fff(r3.w)", "87 ff 7f"},
    {16, 0, "-$8000(r3.w)", "87 00 80"},
    {16, 0, "$100(r4.w,r6.w){s7}", "83 00 01"},
    {16, 0, "$100.w(r3.w,r6.w)", "81 00 01"},
    {16, 0, "$1234", "06 34 12"},
    {16, 5, "$1234", "2e 34 12"},
    {16, 0, "$ffff", "06 ff ff"},
    {16, 0, "$1234{s1}", "26 06 34 12"},
    {16, 0, "$12345", "67 05 45 23 01 00"},
    {16, 0, "$1234.l", "67 05 34 12 00 00"},
    {16, 0, "(r3)", "67 03"},
    {16, 0, "r3", "c3"},
    // range and segment errors
    {32, 0, "(r3){s4}", "", 268},
    {32, 0, "(r7){s5}", "", 268},
    {16, 0, "-2.w", "06", 269},
    {16, 0, "$10000.w", "", 300},
    {16, 0, "200.b(r3.w)", "47", 273},
    {16, 0, "200.b(r3.w,r5.w)", "40", 275},
    {16, 0, "$8000(r3.w)", "87", 277},
    {16, 0, "$ffff(r3.w)", "87", 277},
    {16, 0, "$8000(r3.w,r5.w)", "80", 279},
    {32, 0, "200.b(r3)", "43", 280},
    {32, 0, "255.b(r3)", "43", 280},
    {32, 0, "200.b(r3,r5)", "44 33", 281},
    {32, 0, "200.b(r3,r5*2)", "44 73", 282},
    {32, 0, "200.b(r3,r5*4)", "44 b3", 283},
    {32, 0, "200.b(r3,r5*8)", "44 f3", 284},
    {32, 0, "#5", "", 285},
    {32, 0, "(sp)+", "", 285},
    {32, 0, "s1", "", 285},
};

TEST(OperandEncode, ModrmSibDisplacement) {
    for (const EncodeRow& row : ENCODE_ROWS) {
        // The trace carries the reg field as well, because rows repeat the same text with
        // different fields.
        SCOPED_TRACE(std::string(row.text) + " reg field " + std::to_string(row.reg_field) + " in seg" +
                     std::to_string(row.mode));
        int code = 0;
        // rm_bytes always sets code, either to -1 or to the stop code, so the initial 0 is never
        // compared.
        std::string bytes = rm_bytes(row.mode, row.reg_field, row.text, &code);
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(bytes, row.bytes);
    }
}

// The emitter repeats the parser's 16-bit register checks for descriptors built by hand.
TEST(OperandEncode, Bad16BitRegistersFromHandBuiltDescriptors) {
    // These descriptors are built without the parser, so register combinations the parser would
    // reject reach emit_modrm directly. OPK_M32_BI8_D32 + 1 is a kind value outside those the
    // parser gives in these tests.
    struct Row {
        uint32_t kind;
        int32_t reg;
        int32_t index;
        int code;
    };
    const Row rows[] = {
        {OPK_M16_B, 4, 0, 270},           {OPK_M16_B, 2, 0, 270},     {OPK_M16_BI, 5, 3, 271},
        {OPK_M16_B_D8, 7, 0, 272},        {OPK_M16_BI_D8, 3, 3, 274}, {OPK_M16_B_D16, 0, 0, 276},
        {OPK_M16_BI_D16, 6, 5, 278},      {OPK_NONE, 0, 0, 285},      {OPK_HREG, 7, 0, 285},
        {OPK_M32_BI8_D32 + 1, 0, 0, 285},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind) + " reg " + std::to_string(row.reg));
        auto u = unit(16);
        OperandDesc op;
        // Only kind, reg and index are set; every other field keeps OperandDesc's default.
        op.kind = row.kind;
        op.reg = row.reg;
        op.index = row.index;
        // Every row must stop with its code before any byte is written, which the empty hex check
        // below confirms.
        EXPECT_EQ(stop_code([&] { emit_modrm(*u->a, 0, op); }), row.code);
        EXPECT_EQ(unit_hex(*u), "");
    }
}

TEST(OperandEncode, ModrmRegMapsTheRegister) {
    struct Row {
        int32_t logical;
        const char* text;
        const char* bytes;
    };
    // emit_modrm_reg takes a logical register number rather than a raw field. Logical 1 and 2 with
    // the same "(r3)" give 13 and 0b, the same swap reg_code shows for registers 1 and 2.
    const Row rows[] = {
        {1, "(r3)", "13"}, {2, "(r3)", "0b"}, {7, "r0", "e0"}, {4, "8.b(r3)", "6b 08"}, {5, "r7", "f4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto u = unit(32);
        OperandDesc op;
        // Parsing must succeed, so that only emit_modrm_reg decides the bytes.
        ASSERT_EQ(parse(*u, row.text, op), -1);
        emit_modrm_reg(*u->a, row.logical, op);
        EXPECT_EQ(unit_hex(*u), row.bytes);
    }
}

TEST(OperandEncode, OperandSizePrefix) {
    struct Row {
        int mode;
        bool is_long;
        const char* bytes;
    };
    // 66 is written only when the requested size differs from the mode's own size, that is, long
    // in seg16 or word in seg32.
    const Row rows[] = {{16, true, "66"}, {16, false, ""}, {32, false, "66"}, {32, true, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.mode) + (row.is_long ? " long" : " word"));
        auto u = unit(row.mode);
        emit_operand_size_prefix(*u->a, row.is_long);
        EXPECT_EQ(unit_hex(*u), row.bytes);
    }
}

// Address-size and segment prefixes of the forms that are not r/m operands.
TEST(OperandEncode, PrefixesOfOtherKinds) {
    struct Row {
        int mode;
        const char* text;
        const char* bytes;  // address-size prefix, then segment prefix
        int code;
    };
    // clang-format off
    const Row rows[] = {
        {32, "(r6.w)+-{s1}", "67", -1},    {16, "(r6.w)+-{s1}", "", -1},      {16, "(r6)+-{s1}", "67", -1},
        {32, "(r6)+-{s1}", "", -1},        {32, "(r5.w)+-{s3}", "67 65", -1}, {16, "(r5)+-", "67", -1},
        {16, "(r5.l)+-{s6}", "67 2e", -1}, {32, "(r5)+-{s0}", "", -1},        {32, "(r3.w,r0.b)", "67", -1},
        {16, "(r3,r0.b){s2}", "67 64", -1}, {16, "(r3.w,r0.b){s7}", "36", -1}, {32, "(r5)+-{s4}", "", 268},
        {32, "r3", "", -1},                {16, "r3", "", -1},                {16, "#5", "", -1},
        {32, "(sp)+", "", -1},             {16, "-(sp)", "", -1},             {32, "s2", "", -1},
        {32, "cr0", "", -1},               {16, "s2|r3", "", -1},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " in seg" + std::to_string(row.mode));
        auto u = unit(row.mode);
        OperandDesc op;
        // The parse must not stop, so any stop code compared below comes from the two emitters.
        ASSERT_EQ(parse(*u, row.text, op), -1);
        int code = stop_code([&] {
            // The address-size prefix is written before the segment prefix, which is the order the
            // expected hex lists them in.
            emit_address_size_prefix(*u->a, op);
            emit_segment_prefix(*u->a, op);
        });
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(unit_hex(*u), row.bytes);
    }
}

}  // namespace
