// zvasm_instruction_reference: writes the instruction reference, docs/instructions.md and the
// manual page man/zvasm-instructions.7, from the assembler's rows and reference text (each
// example assembled to its bytes here), or checks that the committed files are current.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "asm/driver/statement.h"
#include "asm/isa/intel.h"
#include "asm/isa/reference.h"
#include "tools/report_doc.h"

namespace {

// Both paths are relative to the SOURCE_DIR argument; the two files come from the same abstract
// text through different writers.
constexpr std::string_view DOC_MD = "docs/instructions.md";
constexpr std::string_view DOC_MAN = "man/zvasm-instructions.7";

// The families in the order of the reference, with their titles. ORDER Family
constexpr std::string_view FAMILY_TITLES[] = {
    "Directives",
    "Arithmetic and logic",
    "One register or memory operand",
    "A register with a register or memory operand",
    "Fixed operands",
    "Data movement",
    "Branches",
    "Jumps and calls through an operand or to a far pointer",
    "Returns",
    "Shifts and rotates",
    "Double shifts",
    "Bit test and modify",
    "Multiply and divide",
    "Port input and output",
};
// write_reference indexes FAMILY_TITLES by family number, so the assertion stops a build where the
// titles and FAM_COUNT differ in count.
static_assert(std::size(FAMILY_TITLES) == FAM_COUNT);

// Memory operands in Intel's notation and in this language's, each with the mode it is read in.
struct MemoryForm {
    // Intel's spelling, shown in the table but never assembled.
    std::string_view intel;
    // Spliced into "move.l <ours>,r0" and assembled to get the bytes column.
    std::string_view ours;
    // Selects the mode passed to encode_statement and the "seg32" or "seg16" shown in the mode
    // column.
    bool seg32;
};

// clang-format off
constexpr MemoryForm MEMORY_FORMS[] = {
    {"[bx]",              "(r3.w)",            false},
    {"[bx+si]",           "(r3.w,r5.w)",       false},
    {"[bx+si+8]",         "8.b(r3.w,r5.w)",    false},
    {"[bp+di-2]",         "-2.b(r4.w,r6.w){s7}", false},
    {"ds:[bp+di-2]",      "-2.b(r4.w,r6.w)",   false},
    {"[si+1000]",         "1000.w(r5.w)",      false},
    {"[1234h]",           "$1234",             false},
    {"[ebx]",             "(r3)",              true},
    {"[ebx+8]",           "8.b(r3)",           true},
    {"[esp+4]",           "4.b(r7){s7}",       true},
    {"[esi+ecx*4]",       "(r5,r2*4)",         true},
    {"[ebx+esi*4+1000]",  "1000.l(r3,r5*4)",   true},
    {"[12345678h]",       "$12345678",         true},
    {"es:[edi]",          "(r6){s1}",          true},
    {"fs:[ebx+8]",        "8.b(r3){s2}",       true},
};
// clang-format on

// One example of the reference with the bytes it assembles to.
struct Assembled {
    // The example as the reference shows it; "-" for a form without one.
    std::string text;
    std::string bytes;  // "05 05 00 00 00", empty for none
};

// Each byte becomes two lowercase hex digits, joined by single spaces: bytes 05 and 00 give "05
// 00", no bytes give "". buf holds two digits and the terminating NUL.
std::string hex_text(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

// Assembles one example; a failure stops the generator (the reference must not show it).
bool assemble_example(StatementEncoderHandle& encoder, std::string_view text, bool seg32, Assembled* out) {
    std::string bytes;
    // Every example is encoded at address 0, the address INTRO names as `@`; seg32 picks the mode.
    if (!encode_statement(encoder, text, 0, seg32, bytes)) {
        std::fprintf(stderr, "the example '%.*s' does not assemble\n", static_cast<int>(text.size()), text.data());
        return false;
    }
    *out = Assembled{std::string(text), hex_text(bytes)};
    return true;
}

// ---- the text of the reference in an abstract form, written as Markdown or as roff ----------

// A writer of one format: headings, paragraphs and tables.
struct Writer {
    std::function<void(std::string&, int, const std::string&)> heading;  // level 1 or 2
    std::function<void(std::string&, const std::string&)> paragraph;     // plain text with `code`
    std::function<void(std::string&, const std::vector<std::string>&,
                       const std::vector<std::vector<std::string>>&)>
        table;  // header and rows; every cell is code except the header
};

// ---- Markdown --------------------------------------------------------------------------------

std::string md_cell(std::string_view text) {
    // An empty or "-" cell is shown as an em dash rather than an empty code span.
    if (text.empty() || text == "-") return "\u2014";
    return "`" + markdown_cell(text) + "`";
}

Writer markdown_writer() {
    Writer w;
    // Level 1 becomes "##" and level 2 "###", leaving the single "#" to the title that
    // markdown_text writes.
    w.heading = [](std::string& out, int level, const std::string& text) {
        out += std::string(static_cast<size_t>(level + 1), '#') + " " + text + "\n\n";
    };
    w.paragraph = [](std::string& out, const std::string& text) { out += text + "\n\n"; };
    w.table = [](std::string& out, const std::vector<std::string>& head,
                 const std::vector<std::vector<std::string>>& rows) {
        out += "|";
        for (const std::string& h : head) out += " " + h + " |";
        out += "\n|";
        // One "---|" per header column: the separator row that makes the lines a Markdown table.
        for (size_t i = 0; i < head.size(); ++i) out += "---|";
        out += "\n";
        for (const std::vector<std::string>& row : rows) {
            out += "|";
            for (const std::string& cell : row) out += " " + md_cell(cell) + " |";
            out += "\n";
        }
        out += "\n";
    };
    return w;
}

// ---- roff ------------------------------------------------------------------------------------

// Plain text in which `code` spans are set in bold (each span escaped as a whole).
std::string roff_inline(std::string_view text) {
    // Splits at each backtick, switching between roman and bold at every one; the text between
    // ticks passes through roff_text and each em dash (three UTF-8 bytes) becomes \(em. Example:
    // "a `b` c" gives "a \fBb\fR c".
    std::string out;
    bool code = false;
    for (;;) {
        const size_t tick = text.find('`');
        std::string part = roff_text(text.substr(0, tick));
        for (size_t at = part.find("\u2014"); at != std::string::npos; at = part.find("\u2014", at))
            part.replace(at, 3, "\\(em");
        out += part;
        if (tick == std::string_view::npos) return out;
        out += code ? "\\fR" : "\\fB";
        code = !code;
        text.remove_prefix(tick + 1);
    }
}

std::string roff_line(std::string text) {
    // A line that starts with '.' or '\'' would be taken by roff as a request; the zero-width \&
    // in front keeps it as text.
    if (!text.empty() && (text[0] == '.' || text[0] == '\'')) text = "\\&" + text;
    return text + "\n";
}

Writer roff_writer() {
    Writer w;
    w.heading = [](std::string& out, int level, const std::string& text) {
        // Level 1 becomes .SH and level 2 .SS; the quotes keep a heading with spaces as one
        // argument.
        out += (level == 1 ? ".SH " : ".SS ") + std::string("\"") + roff_inline(text) + "\"\n";
    };
    w.paragraph = [](std::string& out, const std::string& text) { out += ".PP\n" + roff_line(roff_inline(text)); };
    // A table as a list: the first cell as the tag, the others as "header: cell" lines.
    w.table = [](std::string& out, const std::vector<std::string>& head,
                 const std::vector<std::vector<std::string>>& rows) {
        for (const std::vector<std::string>& row : rows) {
            // Each row becomes a .TP tagged paragraph whose tag is its first cell in bold.
            out += ".TP\n" + roff_line("\\fB" + roff_text(row[0]) + "\\fR");
            for (size_t i = 1; i < row.size(); ++i) {
                // Empty and "-" cells are left out instead of printing a label with nothing after
                // it.
                if (row[i].empty() || row[i] == "-") continue;
                if (i > 1) out += ".br\n";
                out += roff_line(roff_text(head[i]) + ": \\fB" + roff_text(row[i]) + "\\fR");
            }
        }
    };
    return w;
}

// ---- the content -----------------------------------------------------------------------------

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : std::string(separator)) + items[i];
    return out;
}

// Wraps each item in backticks and joins them with ", ": {"iret", "iretd"} gives "`iret`,
// `iretd`".
std::string code_list(const std::vector<std::string>& items) {
    std::vector<std::string> coded;
    for (const std::string& s : items) coded.push_back("`" + s + "`");
    return joined(coded, ", ");
}

// INTRO and NOTATION go through w.paragraph, so their backtick spans become code in Markdown and
// bold in roff.
const char* INTRO =
    "Every statement word of zvasm, grouped by family: its words (a stem with its size suffixes), "
    "what it does, the flags it changes, the Intel mnemonic of each operand form with its opcode, "
    "and one example per form with the bytes it assembles to in `seg32` mode at address 0 (`@` is "
    "that address). The words, sizes, Intel mnemonics and prefix rules are taken from the "
    "assembler's own tables, and a test assembles every example to the bytes shown.";

const char* NOTATION =
    "Operands are written sources first, destination last. `r` is a register `r0`..`r7` (EAX, EDX, "
    "ECX, EBX, EBP, ESI, EDI, ESP; in byte statements `r0`..`r3` are AL, DL, CL, BL and `m0`..`m3` "
    "AH, DH, CH, BH), `mem` a memory operand, `r/m` either, `#imm` an immediate, `abs` an absolute "
    "address, `label` an address the branch reaches. `.b`, `.w` and `.l` are 8, 16 and 32 bits. In "
    "an opcode, `/0`..`/7` is the digit in ModRM's reg field, `/r` a register there, `ib`, `iw`, `id` "
    "an immediate byte, word or doubleword, `cb`, `cw`, `cd` a relative target, `+r` and `+cc` a "
    "register or condition number added to the byte. A memory operand of the other mode's address "
    "size gets the address-size prefix 67; the operand-size prefix 66 follows the rule each entry "
    "names.";

// "`iret`, `iretd`" for "iret/iretd"; "none" for no name.
std::string intel_list(std::string_view names) {
    if (names.empty()) return "none";
    std::vector<std::string> parts;
    // The loop runs while at <= size so the part after the last slash is kept: for "iret/iretd"
    // the slash at 4 gives "iret", then at=5 finds none, min gives 10, so "iretd", and at=11 ends.
    for (size_t at = 0; at <= names.size();) {
        const size_t slash = std::min(names.find('/', at), names.size());
        parts.emplace_back(names.substr(at, slash - at));
        at = slash + 1;
    }
    return code_list(parts);
}

bool write_entry(const Writer& w, StatementEncoderHandle& encoder, const RefEntry& e, std::string& out) {
    // Each entry gets a level 2 heading under its family's level 1 heading.
    w.heading(out, 2, "`" + e.stem + "` \u2014 " + e.summary);
    std::string facts = "Words: " + code_list(e.words) + ". Intel: " + intel_list(e.intel) +
                        ". Flags: " + (e.flags == "-" ? std::string("none") : e.flags) +
                        ". Operand-size prefix: " + e.prefix + ".";
    w.paragraph(out, facts);
    std::vector<std::vector<std::string>> rows;
    for (const RefForm& f : e.forms) {
        Assembled x;
        // A form marked "-" gets a "-" example with no bytes, which Markdown shows as em dashes
        // and roff leaves out; any other example that fails to assemble makes the whole generation
        // fail.
        if (f.example == "-")
            x = Assembled{"-", ""};
        else if (!assemble_example(encoder, f.example, true, &x))
            return false;
        // The cells follow the order of the header passed to w.table below.
        rows.push_back({f.operands, f.intel, f.opcode, x.text, x.bytes});
    }
    w.table(out, {"operands", "Intel", "opcode", "example", "bytes"}, rows);
    return true;
}

void write_intel_index(const Writer& w, std::string& out) {
    w.heading(out, 1, "Intel mnemonics");
    w.paragraph(out, "The statement word of each Intel mnemonic (conditions as Intel names them, all aliases).");
    std::vector<std::string> names = all_intel_names();
    // Sorting makes the index order independent of the order all_intel_names returns.
    std::sort(names.begin(), names.end());
    std::vector<std::vector<std::string>> rows;
    for (const std::string& name : names) {
        if (name.find(' ') != std::string::npos) continue;  // "bits 16": no mnemonic
        // Several statement words can share one Intel mnemonic; they go in one cell, joined by
        // commas.
        rows.push_back({name, joined(stems_for_intel(name), ", ")});
    }
    w.table(out, {"Intel", "zvasm"}, rows);
}

void write_conditions(const Writer& w, std::string& out) {
    w.heading(out, 1, "Conditions");
    w.paragraph(out,
                "The condition suffixes of `b<cc>` and `s<cc>.b` with Intel's names of the condition "
                "(`beq.b` is `je`/`jz`, `sne.b` is `setne`/`setnz`) and the condition number that "
                "`+cc` adds to the opcode.");
    std::vector<std::vector<std::string>> rows;
    for (const Condition& c : CONDITIONS)
        rows.push_back({std::string(c.suffix), std::string(c.intel), std::to_string(c.number)});
    w.table(out, {"suffix", "Intel", "cc"}, rows);
}

void write_registers(const Writer& w, std::string& out) {
    w.heading(out, 1, "Registers");
    w.paragraph(out,
                "The size of the statement picks the register's width: `r0` is AL in `move.b`, AX in "
                "`move.w`, EAX in `move.l`.");
    std::vector<std::vector<std::string>> rows;
    for (const RegisterName& r : register_names())
        rows.push_back({std::string(r.intel), std::string(r.ours), r.size.empty() ? "-" : std::string(r.size)});
    w.table(out, {"Intel", "zvasm", "in statements of size"}, rows);
}

bool write_memory(const Writer& w, StatementEncoderHandle& encoder, std::string& out) {
    w.heading(out, 1, "Memory operands");
    w.paragraph(out,
                "A displacement with its size, then the registers in parentheses, then a segment "
                "override in braces (`{s0}`..`{s7}`). Registers written `.w` make a 16-bit address, "
                "registers without a size a 32-bit one, in either mode. Without braces the segment is "
                "DS, also with `r4` (BP, EBP) or `r7` (ESP) as the base, where Intel's default is SS: "
                "write `{s7}` for the stack segment there. Each example loads the operand into r0 with "
                "`move.l`.");
    std::vector<std::vector<std::string>> rows;
    for (const MemoryForm& m : MEMORY_FORMS) {
        Assembled x;
        const std::string text = "move.l " + std::string(m.ours) + ",r0";
        // Each memory form is encoded in its own mode, unlike the entry examples, which are all
        // encoded in seg32.
        if (!assemble_example(encoder, text, m.seg32, &x)) return false;
        rows.push_back({std::string(m.intel), std::string(m.ours), m.seg32 ? "seg32" : "seg16", x.bytes});
    }
    w.table(out, {"Intel", "zvasm", "mode", "bytes of move.l ...,r0"}, rows);
    return true;
}

bool write_reference(const Writer& w, std::string& out) {
    // One encoder serves every example of one output; each of the two write_reference calls makes
    // its own.
    StatementEncoderHandle encoder;
    w.paragraph(out, INTRO);
    w.paragraph(out, NOTATION);
    // Families come out in numeric order, and reference_entries is scanned once per family, so
    // entries keep their table order within each family and show up only under the family whose
    // number they carry.
    for (int32_t family = 0; family < FAM_COUNT; ++family) {
        w.heading(out, 1, std::string(FAMILY_TITLES[family]));
        for (const RefEntry& e : reference_entries())
            if (e.family == family && !write_entry(w, encoder, e, out)) return false;
    }
    write_conditions(w, out);
    write_intel_index(w, out);
    write_registers(w, out);
    // The memory section comes last, and its result is the result of the whole reference.
    return write_memory(w, encoder, out);
}

bool markdown_text(std::string& out) {
    // Assigning rather than appending drops whatever out held before.
    out =
        "# zvasm instructions\n\n"
        "<!-- generated from the assembler's tables: cmake --build build --target instruction_reference -->\n\n";
    // On failure the partial text is returned as is; main then exits with 1 without writing
    // anything.
    if (!write_reference(markdown_writer(), out)) return false;
    out += "The same text is the manual page zvasm-instructions(7).\n";
    return true;
}

bool man_text(std::string& out) {
    out =
        ".\\\" generated from the assembler's tables: cmake --build build --target instruction_reference\n"
        ".TH ZVASM-INSTRUCTIONS 7 \"December 2026\" \"zvasm\" \"zvasm Manual\"\n"
        ".SH NAME\n"
        "zvasm-instructions \\- the statement words of zvasm with their Intel mnemonics\n"
        ".SH DESCRIPTION\n";
    // Same order as the Markdown text, so the two files hold the same sections.
    if (!write_reference(roff_writer(), out)) return false;
    out += ".SH SEE ALSO\n.BR zvasm (1),\n.BR zvdis (1)\n";
    return true;
}

// A file that cannot be opened reads as "", which differs from any generated text, so check
// reports it as out of date.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count leaves mode empty, so the usage check below also guarantees argv[2]
    // exists.
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (mode != "write" && mode != "check") {
        std::fprintf(stderr, "usage: zvasm_instruction_reference write|check SOURCE_DIR\n");
        return 2;
    }
    const std::string root = argv[2];
    std::string md, man;
    // Both texts are built before any file is touched, so an example that fails to assemble leaves
    // both files as they were.
    if (!markdown_text(md) || !man_text(man)) return 1;
    int status = 0;
    for (const auto& [name, text] : {std::pair{DOC_MD, &md}, std::pair{DOC_MAN, &man}}) {
        const std::string path = root + "/" + std::string(name);
        if (mode == "write") {
            // In write mode each file is overwritten whatever it held, with no comparison first.
            std::ofstream(path, std::ios::binary) << *text;
            continue;
        }
        // In check mode every stale file is reported before the exit status 1, so one run names
        // both.
        if (read_text(path) != *text) {
            std::fprintf(stderr, "%s is out of date: cmake --build build --target instruction_reference\n",
                         path.c_str());
            status = 1;
        }
    }
    return status;
}
