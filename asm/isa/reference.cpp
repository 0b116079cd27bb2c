// The instruction reference: the reference text of each stem joined with its words, Intel
// names and prefix rule as the family rows give them.
#include "asm/isa/reference.h"

#include "asm/isa/fixed.h"
#include "asm/isa/intel.h"
#include "asm/isa/reference_data.h"
#include "asm/isa/reg_rm.h"
#include "asm/isa/rm_digit.h"

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Each part is trimmed of spaces, and a text without the separator yields one part. Only " | "
// separates, so "r0,r1|r0 | cwd / cdq | 99 | ext.w r0,r1|r0" gives four parts and keeps the pair
// bars.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    for (;;) {
        const size_t at = text.find(separator);
        parts.emplace_back(trim(text.substr(0, at)));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + separator.size());
    }
}

// The operand-size prefix rule of a word's row.
SizePrefix size_prefix_of(const StatementWord& w) {
    // Families without their own rule follow the suffix; directives take no prefix.
    switch (w.family) {
    case FAM_RM_DIGIT: return RM_DIGIT_ROWS[w.row].size_prefix;
    case FAM_REG_RM: return REG_RM_ROWS[w.row].size_prefix;
    case FAM_FIXED: return FIXED_ROWS[w.row].size_prefix;
    case FAM_DIRECTIVE: return SP_NONE;
    default: return SP_SUFFIX;
    }
}

std::string prefix_rule(const StatementWord& w) {
    // These are the suffixes with a .w or .l part, the ones that may take 0x66.
    const bool sized = w.size == WS_W || w.size == WS_L || w.size == WS_WW || w.size == WS_WL || w.size == WS_LL ||
                       w.size == WS_BW || w.size == WS_BL;
    switch (size_prefix_of(w)) {
    case SP_WORD: return "66 in seg32: a 16-bit operation whatever the mode";
    case SP_LONG: return "66 in seg16: a 32-bit operation whatever the mode";
    case SP_NONE: return "none";
    case SP_SUFFIX: break;
    }
    if (!sized) return "none";
    if (w.family == FAM_RELATIVE && w.size == WS_B) return "none (the prefix words word and long set it)";
    return "66 for .w in seg32 and for .l in seg16";
}

RefEntry parse_head(std::string_view line) {
    RefEntry e;
    const size_t first = line.find('|');
    const size_t last = line.rfind('|');
    // line[0] is '@': for "@add|add the source to the destination|O S Z A P C" the stem is "add",
    // the summary is the text between the first and last bar, and the flags are "O S Z A P C".
    e.stem = std::string(line.substr(1, first - 1));
    e.summary = std::string(line.substr(first + 1, last - first - 1));
    e.flags = std::string(line.substr(last + 1));
    return e;
}

// Words, family, Intel names and prefix rule from the word table.
void join_words(RefEntry& e) {
    // Each entry scans the whole word table, so the words of one stem join in table order.
    for (int32_t i = 0; i < statement_word_count(); ++i) {
        const StatementWord* w = find_statement_word(statement_word_at(i));
        if (word_stem(*w) != e.stem) continue;
        if (e.words.empty()) {
            e.family = w->family;
            e.intel = std::string(row_info(*w).intel);
            e.prefix = prefix_rule(*w);
        } else if (e.prefix != prefix_rule(*w) && e.prefix.find("; ") == std::string::npos) {
            e.prefix += "; " + std::string(w->word()) + ": " + prefix_rule(*w);
        }
        const std::string intel(row_info(*w).intel);
        // Intel names gather by a substring test, so a name already contained in e.intel is not
        // added again.
        if (e.intel.find(intel) == std::string::npos) e.intel += "/" + intel;
        e.words.emplace_back(w->word());
    }
}

std::vector<RefEntry> build_reference() {
    std::vector<RefEntry> entries;
    std::string_view text = REFERENCE_TEXT;
    // REFERENCE_TEXT begins with a newline, so the first line is empty and is skipped like any
    // blank line.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty()) continue;
        if (line[0] == '@') {
            entries.push_back(parse_head(line));
            continue;
        }
        const std::vector<std::string> parts = split(line, " | ");
        // Form lines with other than four parts, or lines before the first head, are dropped.
        if (parts.size() == 4 && !entries.empty())
            entries.back().forms.push_back({parts[0], parts[1], parts[2], parts[3]});
    }
    // Words are joined only after every head has been read.
    for (RefEntry& e : entries) join_words(e);
    return entries;
}

}  // namespace

const std::vector<RefEntry>& reference_entries() {
    // The vector is built once, on the first call, and later calls share it.
    static const std::vector<RefEntry> entries = build_reference();
    return entries;
}

const RefEntry* reference_entry(std::string_view stem) {
    for (const RefEntry& e : reference_entries())
        if (e.stem == stem) return &e;
    // A condition word's stem: "beq" belongs to "b<cc>".
    for (const Condition& c : CONDITIONS) {
        // A condition word is one letter and a condition suffix: "beq" has size 3, which is the
        // size of "eq" plus one, and substr(1) is "eq", so the search looks for "b<cc>".
        if (stem.size() == c.suffix.size() + 1 && stem.substr(1) == c.suffix) {
            const std::string cc = std::string(stem.substr(0, 1)) + "<cc>";
            for (const RefEntry& e : reference_entries())
                if (e.stem == cc) return &e;
        }
    }
    return nullptr;
}

const RefEntry* reference_for_word(std::string_view word) {
    const StatementWord* w = find_statement_word(word);
    return w == nullptr ? nullptr : reference_entry(word_stem(*w));
}

bool word_brief(std::string_view word, WordBrief* out) {
    const StatementWord* w = find_statement_word(word);
    if (w == nullptr) return false;
    const RefEntry* e = reference_entry(word_stem(*w));
    // A word whose stem has no entry still succeeds, with an empty summary.
    out->summary = e != nullptr ? e->summary : std::string();
    out->intel = word_intel(*w);
    return true;
}
