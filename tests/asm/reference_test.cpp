// The instruction reference: every example in docs/instructions.md assembles to the bytes shown
// and holds its form's opcode, every statement word has its entry and Intel mnemonic, and the
// cross index leads from Intel's names to this language's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "asm/isa/intel.h"
#include "asm/isa/reference.h"
#include "support.h"

namespace {

// If the file cannot be opened, this returns an empty string, and the count checks in the tests
// below then fail.
std::string read_doc() {
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/docs/instructions.md");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The cells of a Markdown table row, as written between the backticks ("—" is empty).
std::vector<std::string> table_cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    // Starting at 1 skips the row's leading '|'. Each later '|' closes a cell, so text after the
    // last '|' is dropped. An escaped "\|" adds a literal '|' to the cell.
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (line[i] == '|') {
            while (!cell.empty() && cell.back() == ' ') cell.pop_back();
            while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
            // Only backticks that wrap the whole trimmed cell are stripped, so "`nop`" becomes
            // "nop".
            if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') cell = cell.substr(1, cell.size() - 2);
            if (cell == "\u2014") cell.clear();
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// An opcode byte is written in upper case ("cb" is a relative target, no byte).
bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int hex_value(const std::string& token) {
    // Only two-character upper-case hex tokens count as bytes. Tokens such as "cb" or "/0" give
    // -1, and opcode_pattern stops there.
    if (token.size() != 2 || !is_upper_hex(token[0]) || !is_upper_hex(token[1])) return -1;
    return std::stoi(token, nullptr, 16);
}

// The leading opcode bytes of an opcode text ("0F 90+cc /0"): each byte with the span of values
// it stands for (+r: 8, +cc: 16).
std::vector<std::pair<int, int>> opcode_pattern(const std::string& text) {
    std::vector<std::pair<int, int>> pattern;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        int span = 1;
        const size_t plus = token.find('+');
        if (plus != std::string::npos) {
            // "+cc" spans the 16 condition values and any other suffix, such as "+r", spans 8. For
            // example, "0F 90+cc /0" gives {0x0F,1} then {0x90,16}.
            span = token.substr(plus) == "+cc" ? 16 : 8;
            token = token.substr(0, plus);
        }
        const int value = hex_value(token);
        if (value < 0) break;
        pattern.emplace_back(value, span);
        // A byte with a span ends the pattern, so later tokens are never read.
        if (span != 1) break;
    }
    return pattern;
}

// One of the opcode's alternatives (';' or ',' between them) stands in the bytes.
bool opcode_in(const std::string& opcode, const std::vector<uint8_t>& bytes) {
    std::string alternatives = opcode;
    // A comma is treated like ';', so both separate alternatives.
    std::replace(alternatives.begin(), alternatives.end(), ',', ';');
    std::istringstream in(alternatives);
    std::string alternative;
    bool any = false;
    while (std::getline(in, alternative, ';')) {
        const auto pattern = opcode_pattern(alternative);
        // An alternative without a leading byte neither matches nor fails.
        if (pattern.empty()) continue;
        any = true;
        // The pattern slides over every start position. A byte matches when it lies in [value,
        // value + span), so 0x94 matches {0x90,16}.
        for (size_t at = 0; at + pattern.size() <= bytes.size(); ++at) {
            size_t k = 0;
            while (k < pattern.size() && bytes[at + k] >= pattern[k].first &&
                   bytes[at + k] < pattern[k].first + pattern[k].second)
                ++k;
            if (k == pattern.size()) return true;
        }
    }
    // When no alternative yields a pattern, as with the memory rows' empty opcode, the check
    // passes. Otherwise reaching here means nothing matched.
    return !any;
}

}  // namespace

TEST(Reference, ExamplesAssembleToTheirBytes) {
    std::istringstream doc(read_doc());
    std::string line;
    int forms = 0, memory = 0;
    while (std::getline(doc, line)) {
        // Only table rows whose first cell begins with a backtick are examined.
        if (line.rfind("| `", 0) != 0) continue;
        const std::vector<std::string> c = table_cells(line);
        std::string source, bytes, opcode;
        // Form rows have five cells. Memory rows have four and name the mode in the third.
        if (c.size() == 5) {             // operands, Intel, opcode, example, bytes
            if (c[3].empty()) continue;  // a form without an example (include needs a file)
            source = "seg32\n " + c[3] + "\n";
            opcode = c[2];
            bytes = c[4];
            ++forms;
        } else if (c.size() == 4 && (c[2] == "seg16" || c[2] == "seg32")) {  // Intel, zvasm, mode, bytes
            // The memory operand is assembled as the source of a move into r0. `opcode` stays
            // empty, so opcode_in passes for these rows.
            source = " " + c[2] + "\n move.l " + c[1] + ",r0\n";
            bytes = c[3];
            ++memory;
        } else {
            continue;
        }
        SCOPED_TRACE(line);
        const AsmResult r = assemble(source);
        ASSERT_EQ(r.report.code, 0) << r.console << r.errors;
        EXPECT_EQ(hex_bytes(r.code), bytes);
        EXPECT_TRUE(opcode_in(opcode, r.code)) << "the opcode " << opcode << " is not in the bytes";
        EXPECT_EQ(r.errors, "") << "an example that warns";
    }
    // These minimums catch a table that parses into no rows at all.
    EXPECT_GE(forms, 150);
    EXPECT_GE(memory, 10);
}

TEST(Reference, EveryWordHasItsEntryAndIntelMnemonic) {
    const std::string doc = read_doc();
    for (int32_t i = 0; i < statement_word_count(); ++i) {
        const std::string_view word = statement_word_at(i);
        SCOPED_TRACE(std::string(word));
        const RefEntry* e = reference_for_word(word);
        ASSERT_NE(e, nullptr);
        // The entry found for a word must list that word itself.
        EXPECT_NE(std::find(e->words.begin(), e->words.end(), word), e->words.end());
        EXPECT_FALSE(e->forms.empty());
        // The word must appear in backticks somewhere in the document.
        EXPECT_NE(doc.find("`" + std::string(word) + "`"), std::string::npos) << "not in docs/instructions.md";
        WordBrief brief;
        ASSERT_TRUE(word_brief(word, &brief));
        EXPECT_FALSE(brief.summary.empty());
        // Directive words are exempt from needing an Intel mnemonic.
        if (find_statement_word(word)->family != FAM_DIRECTIVE) {
            EXPECT_FALSE(brief.intel.empty());
        }
    }
    WordBrief brief;
    // "int" is an Intel name, not a statement word, so no brief is found.
    EXPECT_FALSE(word_brief("int", &brief));
    ASSERT_TRUE(word_brief("beq.b", &brief));
    EXPECT_EQ(brief.intel, "je/jz");
    ASSERT_TRUE(word_brief("trap", &brief));
    EXPECT_EQ(brief.intel, "int/int3");
}

TEST(Reference, IntelNamesLeadToTheWordsOfThisLanguage) {
    struct Row {
        const char* intel;
        std::vector<std::string> stems;
    };
    const Row rows[] = {
        {"int", {"trap"}},           {"call", {"bsr", "jsr"}}, {"ret", {"rts"}},
        {"jmp", {"br", "jmp"}},      {"mov", {"move"}},        {"xor", {"eor", "eorq"}},
        {"adc", {"addc", "addcq"}},  {"cmpxchg", {"cas"}},     {"movzx", {"movu"}},
        {"movsx", {"movs"}},         {"jz", {"beq"}},          {"setnz", {"sne"}},
        {"push", {"moveq", "move"}}, {"loop", {"dbf"}},        {"iret", {"rte"}},
        {"lodsb", {"move"}},
    };
    // The stems must come back in the order listed, as the vectors are compared whole.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.intel);
        EXPECT_EQ(stems_for_intel(row.intel), row.stems);
    }
    struct Reg {
        const char* intel;
        const char* ours;
        const char* size;
    };
    // For example, "ah" maps to m0 with ".b", while the segment register "es" carries no size
    // suffix.
    const Reg regs[] = {{"al", "r0", ".b"}, {"ah", "m0", ".b"},  {"ax", "r0", ".w"}, {"eax", "r0", ".l"},
                        {"bh", "m3", ".b"}, {"esi", "r5", ".l"}, {"sp", "r7", ".w"}, {"es", "s1", ""}};
    for (const Reg& r : regs) {
        SCOPED_TRACE(r.intel);
        const RegisterName* found = register_by_intel(r.intel);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->ours, r.ours);
        EXPECT_EQ(found->size, r.size);
    }
    // A register name of this language is not looked up as an Intel name.
    EXPECT_EQ(register_by_intel("r0"), nullptr);
}
