// The hints of a diagnostic: what this language writes where the source wrote what another
// assembler takes. The words, registers, forms and examples come from the family rows, the
// register table and the reference; only the habits of other assemblers that no table of this
// one can say are listed here.
#include <algorithm>
#include <string>
#include <vector>

#include "asm/driver/diagnose.h"
#include "asm/isa/intel.h"
#include "asm/isa/reference.h"

namespace {

// Words of the 68000 and prefixes of Intel syntax that are spelt otherwise here.
struct OtherName {
    std::string_view name;
    std::string_view ours;
    std::string_view origin;
};

// clang-format off
constexpr OtherName OTHER_NAMES[] = {
    {"bra", "br", "68000"},     {"dbra", "dbf", "68000"},   {"addi", "add", "68000"},   {"subi", "sub", "68000"},
    {"cmpi", "cmp", "68000"},   {"andi", "and", "68000"},   {"ori", "or", "68000"},     {"eori", "eor", "68000"},
    {"adda", "add", "68000"},   {"suba", "sub", "68000"},   {"cmpa", "cmp", "68000"},   {"movea", "move", "68000"},
    {"addx", "addc", "68000"},  {"subx", "subc", "68000"},  {"roxl", "rocl", "68000"},  {"roxr", "rocr", "68000"},
    {"stop", "halt", "68000"},  {"jbra", "br", "68000"},    {"jbsr", "bsr", "68000"},
    {"rep", "rep_r2", "Intel"}, {"repe", "repeq_r2", "Intel"}, {"repz", "repeq_r2", "Intel"},
    {"repne", "repne_r2", "Intel"}, {"repnz", "repne_r2", "Intel"},
    {"byte", "dc.b", "GNU as"}, {"ascii", "dc.b", "GNU as"}, {"asciz", "dc.b", "GNU as"}, {"word", "dc.w", "GNU as"},
    {"short", "dc.w", "GNU as"}, {"long", "dc.l", "GNU as"}, {"int", "dc.l", "GNU as"}, {"align", "even", "GNU as"},
    {"code16", "seg16", "GNU as"}, {"code32", "seg32", "GNU as"},
};
// clang-format on

// The prefix words, which the reader takes in front of a statement word.
constexpr std::string_view PREFIX_WORDS[] = {"rep_r2", "repeq_r2", "repne_r2", "lock", "word", "long"};

// Checks whose newcomer's mistake another assembler's habit explains.
struct CheckHabit {
    ReportCode check;
    std::string_view note;
};

constexpr CheckHabit CHECK_HABITS[] = {
    {RC_MOVEQ_OPERANDS,
     "the 68000's moveq loads a register; here moveq pushes a byte: to load a register write "
     "move.l #400,r0"},
    {RC_MOVEQ_IMM, "moveq pushes a sign-extended byte (-128..255); a larger value is move.l #x,-(sp)"},
};

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// The example of a stem's first form whose Intel form begins with `intel`, else its first.
std::string example_for(std::string_view stem, std::string_view intel) {
    const RefEntry* e = reference_entry(stem);
    if (e == nullptr || e->forms.empty()) return "";
    for (const RefForm& f : e->forms)
        if (f.intel.substr(0, f.intel.find(' ')) == intel) return f.example;
    return e->forms.front().example;
}

// "add.b, add.w or add.l": the words of a stem that begin with `base` and a '.'.
std::string sized_words(std::string_view base) {
    std::vector<std::string> found;
    const std::string dotted = std::string(base) + ".";
    for (int32_t i = 0; i < statement_word_count(); ++i) {
        const std::string_view w = statement_word_at(i);
        if (w.starts_with(dotted) && w.find('.', dotted.size()) == std::string_view::npos) found.emplace_back(w);
    }
    std::string out;
    for (size_t i = 0; i < found.size(); ++i) out += (i == 0 ? "" : i + 1 == found.size() ? " or " : ", ") + found[i];
    return out;
}

bool near_miss(std::string_view x, std::string_view y) {
    if (x == y) return false;
    const int32_t limit = x.size() <= 4 ? 1 : 2;
    return edit_distance(x, y) <= limit;
}

void intel_notes(std::string_view base, Diagnostic& d) {
    std::vector<std::string> stems = stems_for_intel(base);
    if (stems.size() > 3) stems.resize(3);
    for (const std::string& stem : stems) {
        if (stem == base) continue;  // the same word here: the size note says the rest
        const std::string example = example_for(stem, base);
        d.notes.push_back("the Intel " + quoted(base) + " is " + quoted(stem) + " here" +
                          (example.empty() ? "" : ": " + example));
    }
}

bool other_name_notes(std::string_view base, bool dotted, Diagnostic& d) {
    for (const OtherName& o : OTHER_NAMES) {
        if (o.name != base || dotted != (o.origin == "GNU as")) continue;
        std::string example = example_for(o.ours, "");
        d.notes.push_back("the " + std::string(o.origin) + " " +
                          quoted(std::string(dotted ? "." : "") + std::string(base)) + " is " + quoted(o.ours) +
                          " here" + (example.empty() ? "" : ": " + example));
        return true;
    }
    return false;
}

// "did you mean 'a', 'b' or 'c'?"; an entry may carry words after its name: "br (the Intel jmp)".
void did_you_mean(const std::vector<std::string>& found, Diagnostic& d) {
    if (found.empty()) return;
    std::string text = "did you mean ";
    for (size_t i = 0; i < found.size(); ++i) {
        const std::string& f = found[i];
        const size_t space = std::min(f.size(), f.find(' '));
        text += (i == 0 ? "" : i + 1 == found.size() ? " or " : ", ") + quoted(f.substr(0, space)) + f.substr(space);
    }
    d.notes.push_back(text + "?");
}

void word_near_misses(std::string_view word, std::string_view base, Diagnostic& d) {
    std::vector<std::string> found;
    for (int32_t i = 0; i < statement_word_count() && found.size() < 3; ++i) {
        const std::string_view w = statement_word_at(i);
        if (near_miss(word, w)) found.emplace_back(w);
    }
    for (const std::string& name : all_intel_names())
        if (found.size() < 3 && base.size() > 2 && near_miss(base, name))
            for (const std::string& stem : stems_for_intel(name)) found.push_back(stem + " (the Intel " + name + ")");
    did_you_mean(found, d);
}

// An unknown statement word: a size left out, an Intel or 68000 name, a near miss.
void word_hints(std::string_view word, Diagnostic& d) {
    const bool dotted = !word.empty() && word[0] == '.';
    if (dotted) word.remove_prefix(1);
    const std::string_view base = word.substr(0, word.find('.'));
    const size_t before = d.notes.size();
    const std::string sized = sized_words(base);
    if (!dotted && !sized.empty() && base == word)
        d.notes.push_back(quoted(base) + " takes a size: " + sized);
    else if (!dotted && !sized.empty())
        d.notes.push_back(quoted(base) + " is written " + sized);
    if (!dotted) intel_notes(base, d);
    for (std::string_view prefix : PREFIX_WORDS)
        if (word == prefix)
            d.notes.push_back(quoted(word) + " is a prefix: it stands before its statement on the same line, as in " +
                              "lock add.l r1,(r3) or rep_r2 move.b (r5.l)+-,(r6.l)+-{s1}");
    other_name_notes(base, dotted, d);
    if (dotted && d.notes.size() == before)
        d.notes.push_back("directives are written without '.' here: dc.b, dc.w, dc.l, blk.b, even, seg16, seg32");
    if (d.notes.size() == before) word_near_misses(word, base, d);
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name that was not found: an Intel register, a register this language does not have, a
// near miss of a defined name.
void name_hints(const AsmState& a, std::string_view name, Diagnostic& d) {
    if (const RegisterName* r = register_by_intel(name)) {
        std::string note = quoted(name) + " is " + quoted(r->ours) + " here";
        if (r->size == ".b" && r->ours[0] == 'r') note += " in a byte statement (.b)";
        if (r->size == ".w" && r->ours[0] == 'r') note += " in a word statement (.w)";
        if (r->size == ".l") note += " in a long statement (.l)";
        d.notes.push_back(note);
        return;
    }
    const bool r_high = name.size() >= 2 && name[0] == 'r' && all_digits(name.substr(1)) && name != "r0" &&
                        (name.size() > 2 || name[1] >= '8');
    const bool m68k = name.size() == 2 && (name[0] == 'd' || name[0] == 'a') && name[1] >= '0' && name[1] <= '7';
    if (r_high || m68k) {
        d.notes.push_back(std::string(m68k ? "the 68000's d0..d7 and a0..a7 are not registers here: " : "") +
                          "the registers are r0..r7 (eax, edx, ecx, ebx, ebp, esi, edi, esp) and, in byte "
                          "statements, m0..m3 (ah, dh, ch, bh)");
        return;
    }
    std::vector<std::string> found;
    for (int32_t i = FIRST_USER_SYMBOL; i <= a.sym.last_index && found.size() < 3; ++i) {
        if (a.sym.kinds[i] == SYM_SEPARATOR) continue;
        const std::string_view known(&a.sym.name_store[a.sym.names[i]]);
        if (near_miss(name, known) && std::find(found.begin(), found.end(), known) == found.end())
            found.emplace_back(known);
    }
    did_you_mean(found, d);
}

// What the line itself shows of another assembler's habits: '//' comments, [..] memory
// operands, post-increment and pre-decrement on other registers than the string and stack ones.
void line_habits(std::string_view line, Diagnostic& d) {
    char quote = 0;
    bool comment = false, bracket = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        if (c == ';') break;
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') comment = true;
        if (c == '[') bracket = true;
    }
    if (comment) d.notes.push_back("comments begin with ';' here, not '//'");
    if (bracket)
        d.notes.push_back(
            "memory operands are written disp(base,index*scale) here, not in brackets: [ebx+8] is "
            "8.b(r3), [bx+si+8] is 8.b(r3.w,r5.w), [esi+ecx*4] is (r5,r2*4)");
    for (size_t at = line.find(")+"); at != std::string_view::npos; at = line.find(")+", at + 1)) {
        if (at + 2 < line.size() && line[at + 2] == '-') continue;  // the string forms (r5.l)+-
        const size_t open = line.rfind('(', at);
        if (open == std::string_view::npos || line.substr(open, at - open) == "(sp" || line.substr(open, 3) == "(r7")
            continue;
        d.notes.push_back(
            "there is no post-increment addressing here: the string operands (r5.w)+- or (r5.l)+- "
            "(source) and (r6.w)+-{s1} or (r6.l)+-{s1} (destination) step their register in move, "
            "cmp, in and out; (sp)+ and -(sp) are the stack; else add.l #1,r5 after the access");
        break;
    }
}

// The forms a word takes, when its operands fit none.
void form_hints(std::string_view word, Diagnostic& d) {
    const RefEntry* e = reference_for_word(word);
    if (e == nullptr || e->forms.empty()) return;
    if (e->forms.size() > 4) {
        d.notes.push_back(quoted(word) + " has " + std::to_string(e->forms.size()) +
                          " operand forms: see zvasm-instructions(7) or docs/instructions.md");
        return;
    }
    std::string text = quoted(word) + " takes ";
    for (size_t i = 0; i < e->forms.size(); ++i) {
        const RefForm& f = e->forms[i];
        text += (i == 0 ? "" : "; ") + f.operands + " (Intel " + f.intel + ", e.g. " + f.example + ")";
    }
    d.notes.push_back(text);
}

}  // namespace

void add_hints(const AsmState& a, const RunStop& stop, Diagnostic& d) {
    const ReportRow& row = REPORT_ROWS[stop.check];
    if (stop.check == RC_UNKNOWN_WORD || stop.check == RC_WORD_NOT_A_MNEMONIC) word_hints(d.token, d);
    if (row.message == MSG_LABEL_NOT_FOUND && !d.token.empty()) name_hints(a, d.token, d);
    if (stop.check == RC_BYTE_REGISTER || stop.check == RC_HIGH_REGISTER)
        d.notes.push_back("a byte statement takes r0..r3 (al, dl, cl, bl) and m0..m3 (ah, dh, ch, bh)");
    for (const CheckHabit& h : CHECK_HABITS)
        if (h.check == stop.check) d.notes.emplace_back(h.note);
    if (row.message == MSG_BAD_OPERAND_FOR_INSN) form_hints(std::string_view(a.word.data()), d);
    line_habits(d.source_line, d);
    d.notes.push_back("code " + std::to_string(d.code) + ": " + d.cause);
}
