// zvdis: whatever the bytes, the source it writes assembles back into them. The encoding
// tables' rows (what the assembler writes) come back as statements, never as dc.b; random
// bytes, the examples and the benchmark programs come back byte for byte; labels stay within
// the assembler's limits.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "asm/driver/statement.h"
#include "asm/isa/words.h"
#include "dis/source.h"
#include "tests/asm/support.h"
#include "tests/common/enc_table.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The code file of a source assembled in memory; empty with the report when it fails.
std::vector<uint8_t> assemble_bytes(const std::string& source, AsmReport* report = nullptr) {
    AsmResult r = assemble(source);
    if (report != nullptr) *report = r.report;
    return r.report.code == 0 ? r.code : std::vector<uint8_t>{};
}

struct RoundTrip {
    DisassemblyCounts counts;
    std::string source;
    AsmReport report;
    std::vector<uint8_t> bytes;
};

RoundTrip round_trip(const std::vector<uint8_t>& bytes, const DisassemblyOptions& options) {
    RoundTrip rt;
    rt.source = disassemble_text(bytes, options, &rt.counts);
    rt.bytes = assemble_bytes(rt.source, &rt.report);
    return rt;
}

struct TableRow {
    std::string statement;
    std::vector<uint8_t> bytes;
};

// The byte rows of every encoding table (tests/common/enc_table.h; directives.mac aside), without
// their labels, per segment mode (index 0: seg16, 1: seg32).
std::array<std::vector<TableRow>, 2> table_rows() {
    std::array<std::vector<TableRow>, 2> rows;
    for (const fs::path& file : enc_table_files(ZV_SOURCE_DIR)) {
        if (file.stem() == "directives") continue;
        for (const EncRow& row : read_enc_table(file))
            if (row.expect == ENC_BYTES)
                rows[row.seg32 ? 1 : 0].push_back(TableRow{enc_bare_statement(row.statement), row.bytes});
    }
    return rows;
}

std::string first_word(const std::string& statement) {
    std::istringstream in(statement);
    std::string w;
    while (in >> w)
        if (w != "lock" && w != "rep_r2" && w != "repeq_r2" && w != "repne_r2" && w != "word" && w != "long") return w;
    return "";
}

}  // namespace

// Every byte row of the encoding tables, in its own mode and (where the statement assembles
// alone) in the other one: the disassembly is one statement per row, no dc.b, and assembles
// back into the same bytes; every statement word but the directives is among them, both modes.
TEST(Zvdis, EncodingTableRowsComeBackAsStatements) {
    const auto rows = table_rows();
    std::set<std::string> instruction_words;
    for (int32_t i = 0; i < statement_word_count(); ++i) {
        const StatementWord* w = find_statement_word(statement_word_at(i));
        if (w->family != FAM_DIRECTIVE) instruction_words.insert(std::string(w->word()));
    }
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode ? "seg32" : "seg16");
        std::vector<TableRow> all = rows[static_cast<size_t>(mode)];
        for (const TableRow& row : rows[static_cast<size_t>(1 - mode)]) {
            std::vector<uint8_t> bytes = assemble_bytes(std::string(mode ? " seg32\n " : " seg16\n ") + row.statement);
            if (!bytes.empty()) all.push_back(TableRow{row.statement, bytes});
        }
        std::vector<uint8_t> blob;
        std::set<std::string> words;
        for (const TableRow& row : all) {
            blob.insert(blob.end(), row.bytes.begin(), row.bytes.end());
            words.insert(first_word(row.statement));
        }
        DisassemblyOptions options;
        options.seg32 = mode == 1;
        options.sweep = true;  // every row is code, also after a jump
        RoundTrip rt = round_trip(blob, options);
        EXPECT_EQ(rt.counts.fallback, 0u) << "bytes the assembler writes came back as dc.b";
        EXPECT_EQ(rt.counts.unknown, 0u);
        EXPECT_EQ(rt.counts.statements, all.size());
        EXPECT_EQ(rt.report.code, 0) << rt.source.substr(0, 2000);
        EXPECT_TRUE(rt.bytes == blob);
        std::vector<std::string> missing;
        std::set_difference(instruction_words.begin(), instruction_words.end(), words.begin(), words.end(),
                            std::back_inserter(missing));
        EXPECT_TRUE(missing.empty()) << "statement words without a row: " << ::testing::PrintToString(missing);
        std::printf("zvdis %s: %zu table statements, %zu bytes, %zu fallback\n", mode ? "seg32" : "seg16", all.size(),
                    blob.size(), rt.counts.fallback);
    }
}

// The statements of the GNU-as differential tables with their memory placeholder replaced by
// each of a list of memory operands (every base, index, scale, displacement size and segment
// suffix that changes the bytes): what the assembler writes for them comes back as statements.
TEST(Zvdis, DifferentialRowsWithEveryMemoryFormComeBackAsStatements) {
    const std::vector<std::string> memory32 = {"(r3)",
                                               "(r4)",
                                               "(r7)",
                                               "8.b(r3)",
                                               "-8.b(r4)",
                                               "$12345678.l(r6)",
                                               "$1234(r4)",
                                               "(r3,r5)",
                                               "(r4,r3)",
                                               "(r3,r7)",
                                               "(r3,r5*2)",
                                               "(r4,r5*4)",
                                               "1.b(r3,r6*8)",
                                               "$10.l(r0,r1*4)",
                                               "$10.l(r5*8)",
                                               "$12345678.l",
                                               "(r3){s2}",
                                               "(r4){s7}",
                                               "(r7){s7}",
                                               "(r4,r3){s7}",
                                               "1.b(r4,r3){s1}",
                                               "$10(r4,r5){s6}",
                                               "(r3,r4){s7}",
                                               "$1234{s3}",
                                               "$12345678.l{s1}",
                                               "-1.b(r7){s0}",
                                               "$10(r5,r4){s7}",
                                               "(r4,r7){s2}"};
    const std::vector<std::string> memory16 = {"(r3.w)",          "(r5.w)",      "(r6.w)",          "-5.b(r4.w)",
                                               "$1234(r3.w)",     "(r3.w,r5.w)", "(r4.w,r6.w)",     "7.b(r3.w,r6.w)",
                                               "-2.w(r4.w,r5.w)", "$1234.w",     "(r4.w,r5.w){s0}", "0.b(r4.w){s7}",
                                               "(r3.w){s6}",      "$10.w{s2}"};
    StatementEncoderHandle encoder;
    std::string bytes;
    size_t total = 0;
    for (int mode = 16; mode <= 32; mode += 16) {
        std::vector<uint8_t> blob;
        size_t statements = 0;
        for (const auto& entry : fs::directory_iterator(fs::path(ZV_SOURCE_DIR) / "tests/asm/diff")) {
            std::istringstream in(read_text(entry.path()));
            std::string line;
            while (std::getline(in, line)) {
                if (line.empty() || line[0] == '#') continue;
                std::string zv = line.substr(line.find('\t') + 1);
                zv = zv.substr(0, zv.find('\t'));
                std::vector<std::string> texts;
                size_t ph = zv.find("{M");
                if (ph == std::string::npos) {
                    texts.push_back(zv);
                } else {
                    const size_t end = zv.find('}', ph) + 1;
                    for (const auto* list : {&memory32, &memory16})
                        for (const std::string& m : *list) texts.push_back(zv.substr(0, ph) + m + zv.substr(end));
                }
                for (const std::string& text : texts) {
                    const uint32_t address = static_cast<uint32_t>(blob.size());
                    if (!encode_statement(encoder, text, address, mode == 32, bytes)) continue;
                    blob.insert(blob.end(), bytes.begin(), bytes.end());
                    ++statements;
                }
            }
        }
        SCOPED_TRACE(mode);
        DisassemblyOptions options;
        options.seg32 = mode == 32;
        options.sweep = true;
        RoundTrip rt = round_trip(blob, options);
        EXPECT_EQ(rt.counts.fallback, 0u);
        EXPECT_EQ(rt.counts.unknown, 0u);
        EXPECT_EQ(rt.counts.statements, statements);
        EXPECT_TRUE(rt.bytes == blob);
        std::printf("zvdis seg%d: %zu differential statements, %zu bytes, %zu fallback\n", mode, statements,
                    blob.size(), rt.counts.fallback);
        total += statements;
    }
    EXPECT_GT(total, 20000u);
}

// 1 MiB of random bytes in 16 streams with fixed seeds, both modes, some with an origin and the
// listing: the source assembles back into the same bytes.
TEST(Zvdis, RandomBytesComeBackByteForByte) {
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<uint8_t> bytes(65536);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        DisassemblyOptions options;
        options.seg32 = seed % 2 == 0;
        options.origin = seed % 4 == 1 ? 0x100 : seed % 4 == 3 ? 0x7C00 : 0;
        options.listing = seed % 3 == 0;
        RoundTrip rt = round_trip(bytes, options);
        ASSERT_EQ(rt.report.code, 0);
        EXPECT_TRUE(rt.bytes == bytes);
    }
}

// Each form is decoded once and its other instances written from its text: the source is the
// same as with every instruction decoded on its own, for random bytes (both modes, some with a
// mode switch) and the encoding tables' rows.
TEST(Zvdis, FormsWriteWhatDecodingEachInstructionWrites) {
    std::vector<std::vector<uint8_t>> inputs;
    for (uint32_t seed = 101; seed <= 108; ++seed) {
        std::mt19937 rng(seed);
        std::vector<uint8_t> bytes(65536);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        inputs.push_back(bytes);
    }
    for (const auto& rows : table_rows()) {
        std::vector<uint8_t> blob;
        for (const TableRow& row : rows) blob.insert(blob.end(), row.bytes.begin(), row.bytes.end());
        inputs.push_back(blob);
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::to_string(i) + " mode " + std::to_string(mode));
            DisassemblyOptions options;
            options.seg32 = mode == 1;
            if (mode == 2) options.modes = {{1000, true}, {30001, false}};
            options.sweep = i >= 8 && mode == 0;
            DisassemblyCounts counts;
            const std::string by_form = disassemble_text(inputs[i], options, &counts);
            if (mode == 0) std::printf("input %zu: %zu instructions decoded alone\n", i, counts.alone);
            options.cache_forms = false;
            const std::string alone = disassemble_text(inputs[i], options);
            ASSERT_EQ(by_form, alone);
        }
    }
}

// The examples and the benchmark programs, read in both modes.
TEST(Zvdis, ExamplesAndBenchmarkProgramsComeBack) {
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(fs::path(ZV_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".mac") sources.push_back(entry.path());
    sources.push_back(fs::path(ZV_SOURCE_DIR) / "bench/isa_body.mac");
    // A program of every family and addressing mode, made by the peers' benchmark generator.
    fs::path work = fs::temp_directory_path() / ("zvdis-test-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::string gen = "python3 '" + std::string(ZV_SOURCE_DIR) + "/bench/peers/gen_peers.py' 20000 '" + work.string() +
                      "' > /dev/null";
    ASSERT_EQ(std::system(gen.c_str()), 0);
    sources.push_back(work / "peers.mac");
    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.filename().string());
        AsmReport report;
        std::vector<uint8_t> bytes = assemble_bytes(read_text(source), &report);
        ASSERT_EQ(report.code, 0);
        for (bool seg32 : {false, true}) {
            DisassemblyOptions options;
            options.seg32 = seg32;
            RoundTrip rt = round_trip(bytes, options);
            EXPECT_EQ(rt.report.code, 0);
            EXPECT_TRUE(rt.bytes == bytes);
        }
    }
    fs::remove_all(work);
}

// Every branch target gets a label while the symbol table and the name store have room; past
// that, and for targets outside the file, an expression relative to @. A target inside an
// instruction gets its label and cuts the instruction into data; the sweep never cuts.
TEST(Zvdis, LabelsStayWithinTheAssemblersLimits) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool seg32;
        size_t min_labels, max_labels;
        const char* must_contain;
        bool sweep = false;
    };
    std::vector<uint8_t> many;
    for (int i = 0; i < 30000; ++i) many.insert(many.end(), {0xEB, 0x00});  // br.b to the next
    const Row rows[] = {
        {"30,000 targets", many, false, 3000, 4999, "@+2"},
        {"into its own displacement",
         {0xEB, 0xFF},
         false,
         1,
         1,
         "jmp: cut, a label stands inside it\n"
         "        dc.b $eb\nl0001:  dc.b $ff"},
        {"into its own displacement, sweep", {0xEB, 0xFF}, false, 0, 0, "br.b @+1", true},
        {"before the file", {0x90, 0xEB, 0xF0}, false, 0, 0, "br.b @-14"},
        {"a loop", {0x90, 0x49, 0x75, 0xFC}, true, 1, 1, "bne.b l0000"},
        {"count register width", {0x67, 0xE2, 0xFD}, false, 1, 1, "dbf.l r2,l0000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DisassemblyOptions options;
        options.seg32 = row.seg32;
        options.sweep = row.sweep;
        RoundTrip rt = round_trip(row.bytes, options);
        EXPECT_EQ(rt.report.code, 0);
        EXPECT_TRUE(rt.bytes == row.bytes);
        EXPECT_GE(rt.counts.labels, row.min_labels);
        EXPECT_LE(rt.counts.labels, row.max_labels);
        EXPECT_NE(rt.source.find(row.must_contain), std::string::npos) << rt.source.substr(0, 600);
    }
}

// What the source says about bytes no statement gives, and about data: whole instructions as
// one named dc.b (x87, later 0F opcodes, SSE, VEX; the popad that zvasm never writes alone),
// the mode map, texts and padding as data, words and longs as their references read them,
// immediates taken as addresses, and what still comes back as statements. Each row: the bytes,
// the options, and lines the source must hold.
TEST(Zvdis, FallbacksDataAndModesAsWritten) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool seg32;
        std::vector<ModeSwitch> modes;
        std::vector<std::string> lines;  // each must stand in the source as a whole line
        uint32_t origin = 0;
    };
    const Row rows[] = {
        {"x87 store, then a call",
         {0xDB, 0x7C, 0x24, 0x38, 0xE8, 0, 0, 0, 0, 0xC3},
         true,
         {},
         {"        ; fstp: no statement gives these bytes", "        dc.b $db,$7c,$24,$38", "        bsr.l l0009",
          "l0009:  rts.l"}},
        {"rdmsr, wrmsr, ud2",
         {0x0F, 0x32, 0x0F, 0x30, 0x0F, 0x0B},
         true,
         {},
         {"        ; rdmsr: no statement gives these bytes", "        dc.b $0f,$32",
          "        ; wrmsr: no statement gives these bytes", "        ; ud2: no statement gives these bytes",
          "        dc.b $0f,$0b"}},
        {"long nop, SSE, VEX",
         {0x0F, 0x1F, 0x44, 0x00, 0x00, 0x66, 0x0F, 0xEF, 0xC0, 0xC5, 0xF9, 0xEF, 0xC0, 0xC3},
         true,
         {},
         {"        ; nop: no statement gives these bytes", "        dc.b $0f,$1f,$44,$00,$00",
          "        ; pxor: no statement gives these bytes", "        dc.b $66,$0f,$ef,$c0",
          "        ; vpxor: no statement gives these bytes", "        dc.b $c5,$f9,$ef,$c0", "        rts.l"}},
        {"popad alone",
         {0x66, 0x61, 0xC3},
         false,
         {},
         {"        ; popad: no statement gives these bytes", "        dc.b $66,$61", "        rts.w"}},
        {"popad with its nop", {0x66, 0x61, 0x90, 0xC3}, false, {}, {"        movem.l (sp)+,r0-r7", "        rts.w"}},
        {"a redundant prefix",
         {0x26, 0x26, 0x8B, 0x07, 0xC3},
         false,
         {},
         {"        ; mov: no statement gives these bytes: move.w (r3.w){s1},r0", "        dc.b $26,$26,$8b,$07"}},
        {"a switch to 32-bit code",
         {0xB8, 0x01, 0x00, 0xC3, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3},
         false,
         {{4, true}},
         {"        move.w #$1,r0", "        rts.w", "        seg32", "        move.l #$1,r0", "        rts.l"}},
        {"and back",
         {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3, 0xB8, 0x01, 0x00, 0xC3},
         true,
         {{6, false}},
         {"        seg32", "        move.l #$1,r0", "        seg16", "        move.w #$1,r0"}},
        {"a message and padding",
         {0xBE, 0x08, 0x00, 0xE8, 0x01, 0x00, 0xC3, 0xC3, 'H', 'e', 'l', 'l',  'o', 13,
          10,   0,    0,    0,    0,    0,    0,    0,    0,   0,   0,   0x55, 0xAA},
         false,
         {},
         {"        move.w #$8,r5", "        bsr.w l0007", "        rts.w", "l0007:  rts.w",
          "        dc.b \"Hello\",13,10,0", "        blk.b 9,$00", "        dc.b $55,$aa"}},
        {"a text with a quote",
         {0xC3, 's', 'a', 'y', ' ', '"', 'h', 'i', '"', 0},
         false,
         {},
         {"        dc.b \"say \",34,\"hi\",34,0"}},
        // Texts whose quotes, written as numbers, would not fit on one line.
        {"a text of many quotes",
         [] {
             std::vector<uint8_t> b = {0xC3, 'H', 'i', '!'};
             b.insert(b.end(), 100, '"');
             b.push_back(0);
             return b;
         }(),
         false,
         {},
         {}},
        {"a text of quotes and letters in turn",
         [] {
             std::vector<uint8_t> b = {0xC3};
             for (int i = 0; i < 40; ++i) b.insert(b.end(), {'a', '"'});
             return b;
         }(),
         false,
         {},
         {}},
        // mov ax,[7c10]; mov eax,[7c12]; je 7c0d; jmp [7c16]; ret; fill; the word, the long, and
        // the pointer the jump reads.
        {"words and longs that memory operands read",
         {0xA1, 0x10, 0x7C, 0x66, 0xA1, 0x12, 0x7C, 0x74, 0x04, 0xFF, 0x26, 0x16,
          0x7C, 0xC3, 0x00, 0x00, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x0D, 0x7C},
         false,
         {},
         {"        move.w l7c10.w,r0", "        move.l l7c12.w,r0", "        jmp.w (l7c16.w)", "l7c10:  dc.w $1234",
          "l7c12:  dc.l $12345678", "l7c16:  dc.w l7c0d                      ; $7c0d taken as an address"},
         0x7C00},
        // mov dx,010e; mov si,0118; mov ah,9; int 21h; ret; "Hi$Bye$"; 16 zeros.
        {"an immediate into a text, not into fill",
         {0xBA, 0x0E, 0x01, 0xBE, 0x18, 0x01, 0xB4, 0x09, 0xCD, 0x21, 0xC3, 'H', 'i', '$', 'B', 'y', 'e',
          '$',  0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,   0,   0,   0,   0,   0},
         false,
         {},
         {"        move.w #l010e,r1                ; $10e taken as an address", "        move.w #$118,r5",
          "        dc.b $48,$69,$24", "l010e:  dc.b \"Bye$\",0,0,0", "        blk.b 13,$00"},
         0x100},
        // mov si,0104; nop; nop; ret: a move's immediate at an instruction (code copied elsewhere).
        {"a move's immediate at an instruction",
         {0xBE, 0x04, 0x01, 0x90, 0x90, 0xC3},
         false,
         {},
         {"        move.w #l0104,r5                ; $104 taken as an address", "l0104:  nop"},
         0x100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DisassemblyOptions options;
        options.seg32 = row.seg32;
        options.modes = row.modes;
        options.origin = row.origin;
        RoundTrip rt = round_trip(row.bytes, options);
        EXPECT_EQ(rt.report.code, 0) << rt.source;
        EXPECT_TRUE(rt.bytes == row.bytes) << rt.source;
        for (const std::string& line : row.lines)
            EXPECT_NE(("\n" + rt.source).find("\n" + line + "\n"), std::string::npos) << line << "\n" << rt.source;
    }
}

// Addresses inside the binary become labels: a memory operand's address, a far jump's target,
// an immediate pointing at a text; after a line is inserted the references move with it.
// --no-symbols keeps the numbers.
TEST(Zvdis, AddressesBecomeLabels) {
    // org $7c00: move.w #msg,r5; move.b flag.w,r0; jmp.ww $0:next; next: rts; flag: dc.b 1;
    // msg: "Hi!!",0
    const std::vector<uint8_t> bytes = {0xBE, 0x0F, 0x7C, 0xA0, 0x0E, 0x7C, 0xEA, 0x0B, 0x7C, 0x00,
                                        0x00, 0xC3, 0x90, 0x90, 0x01, 'H',  'i',  '!',  '!',  0};
    DisassemblyOptions options;
    options.origin = 0x7C00;
    RoundTrip rt = round_trip(bytes, options);
    EXPECT_TRUE(rt.bytes == bytes) << rt.source;
    for (const char* line :
         {"        move.w #l7c0f,r5                ; $7c0f taken as an address", "        move.b l7c0e.w,r0",
          "        jmp.ww $0:l7c0b", "l7c0b:  rts.w", "l7c0f:  dc.b \"Hi!!\",0"})
        EXPECT_NE(rt.source.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << rt.source;
    // Insert an instruction before the data: every reference follows.
    std::string edited = rt.source;
    edited.insert(edited.find("l7c0b:"), "        nop\n");
    AsmReport report;
    std::vector<uint8_t> moved = assemble_bytes(edited, &report);
    ASSERT_EQ(report.code, 0) << edited;
    EXPECT_EQ(hex_bytes(moved), "be 10 7c a0 0f 7c ea 0c 7c 00 00 90 c3 90 90 01 48 69 21 21 00");
    options.symbols = false;
    rt = round_trip(bytes, options);
    EXPECT_NE(rt.source.find("move.w #$7c0f,r5\n"), std::string::npos) << rt.source;
    EXPECT_NE(rt.source.find("jmp.ww $0:$7c0b\n"), std::string::npos) << rt.source;
}

// The heading comment names the input as it came, but nothing in the name ends or stretches the
// comment line: control characters become '?', and after 80 characters "..." ends it.
TEST(Zvdis, HeadingNameStaysOneShortCommentLine) {
    const std::string eighty(80, 'n');
    struct Row {
        std::string name;
        std::string shown;
    } rows[] = {
        {"boot.bin", "boot.bin"},
        {"a\x1f"
         "b\x7f"
         "c\td\ne\x20"
         "f~\x80",
         "a?b?c?d?e f~\x80"},
        {eighty, eighty},
        {eighty + "x", eighty + "..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        DisassemblyOptions options;
        options.name = row.name;
        const std::string source = disassemble_text(std::vector<uint8_t>{0x90}, options, nullptr);
        EXPECT_EQ(source.substr(0, source.find('\n')), "; zvdis: " + row.shown + ", 1 bytes, seg16, origin $0");
    }
}
