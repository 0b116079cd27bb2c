// Hover and completion: what a statement assembles to, what a name is, and the words, registers
// and names that may stand where the cursor is.
#include <algorithm>
#include <map>

#include "asm/core/state.h"
#include "asm/isa/words.h"
#include "lsp/features.h"
#include "lsp/reference.h"

using nlohmann::json;

namespace {

// Writes the low `digits` nibbles of v, most significant first, in lower case and padded with
// zeros. For example, hex32(0x1f) gives "0000001f", hex32(0x1f, 2) gives "1f", and hex32(0x1ff, 2)
// drops the high nibble and gives "ff".
std::string hex32(uint32_t v, int digits = 8) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string s;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) s.push_back(HEX[(v >> shift) & 15u]);
    return s;
}

// The part of the file's key after its last '/', or the whole key when it has none; file must be a
// valid index into an.files.
std::string file_name(const ProgramView& view, int32_t file) {
    const std::string& key = view.an.files[static_cast<size_t>(file)];
    size_t slash = key.rfind('/');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

// Searches the statements of the pass that describes the line, which is pass 2 where the run got
// that far, and returns the first one recorded for that file and line.
const StatementSite* statement_at(const Analysis& an, SourcePlace place) {
    for (const StatementSite& s : record_for(an, place).statements)
        if (s.place.file == place.file && s.place.line == place.line) return &s;
    return nullptr;
}

// Shows at most 16 bytes as two-digit hex separated by spaces; a longer run gets its total count
// appended, so 20 bytes give 16 pairs followed by " ... (20 bytes)".
std::string bytes_text(const std::string& bytes) {
    std::string out;
    const size_t shown = std::min<size_t>(bytes.size(), 16);
    for (size_t i = 0; i < shown; ++i) out += (i ? " " : "") + hex32(static_cast<uint8_t>(bytes[i]), 2);
    if (shown < bytes.size()) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

// Builds the hover text of a statement's word: the word's description, then one of three endings
// depending on whether bytes can be shown, whether the statement wrote none, or whether its bytes
// are counted but not available.
std::string statement_markdown(const ProgramView& view, SourcePlace place, const std::string& word) {
    const Analysis& an = view.an;
    const StatementSite* s = statement_at(an, place);
    std::string bytes;
    // pass_for returns 1 for pass 2, and only pass 2's code file is kept in an.code.
    const bool from_pass2 = pass_for(an, place) == 1;
    // Takes bytes only if the whole statement lies inside the code that was kept; with offset 100,
    // 4 bytes and 102 bytes of code, nothing is taken.
    if (s != nullptr && from_pass2 && s->bytes > 0 && static_cast<size_t>(s->offset) + s->bytes <= an.code.size())
        bytes = an.code.substr(static_cast<size_t>(s->offset), static_cast<size_t>(s->bytes));
    // The bytes (empty when none were taken) and the statement's segment size let describe_word
    // name the form; with no statement, seg32 is false.
    WordDescription d = describe_word(word, bytes, s != nullptr && s->seg32);
    std::string md = "**`" + word + "`**";
    if (!d.intel.empty()) md += " \xC2\xB7 Intel `" + d.intel + "`";
    if (!d.description.empty()) md += "\n\n" + d.description;
    // With no statement recorded on the line, the word's description still shows.
    if (s == nullptr) return md + "\n\nno bytes";
    const uint32_t address = static_cast<uint32_t>(s->address);
    if (!bytes.empty()) {
        md += "\n\n`" + hex32(address) + ": " + bytes_text(bytes) + "`\n\naddress $" + hex32(address) +
              ", code file offset $" + hex32(static_cast<uint32_t>(s->offset));
    } else if (s->bytes == 0) {
        // A statement that wrote nothing only moved the address, by s->moved.
        md += "\n\nno bytes; moves the address from $" + hex32(address) + " by " + std::to_string(s->moved);
    } else {
        // Here the statement counted bytes but none were taken, either because its line is
        // described by pass 1 or because they lie outside the kept code.
        md += "\n\naddress $" + hex32(address) + ", " + std::to_string(s->bytes) +
              " bytes (the run stopped before pass 2 wrote them)";
    }
    return md;
}

// A negative kind means the value is not known; it is folded to the positive kind before the
// wording is chosen. Any kind other than the three listed reads as an '@' name, and `equate` picks
// the equate wording.
std::string kind_text(int8_t kind, bool equate) {
    switch (kind < 0 ? -kind : kind) {
    case SYM_LOCAL: return equate ? "local equate" : "local label";
    case SYM_BLOCK: return equate ? "equate" : "label";
    case SYM_GLOBAL: return equate ? "global equate" : "global label";
    default: return "'@' name";
    }
}

// Scans the definition's source line again and asks its head whether the named definition there is
// an equate. The result is false when the file can't be read, when the line is below 1, or when
// the name is not among the head's definitions. `line` counts from 1, hence line - 1.
bool defined_by_equate(const ProgramView& view, int32_t file, int64_t line, const std::string& name) {
    const SourceText* src = view.source(file);
    if (src == nullptr || line < 1) return false;
    std::string_view text = line_text(src->text, src->lines, static_cast<size_t>(line - 1));
    std::vector<Token> tokens = scan_line(text);
    for (const HeadDefinition& d : read_head(text, tokens).definitions)
        if (d.name == name) return d.equate;
    return false;
}

// A target found only by spelling in the file's text may have no recorded site; then only the name
// and its place are shown.
std::string symbol_markdown(const ProgramView& view, const Target& t) {
    const DefinitionSite* site = definition_site(view, t);
    const bool equate = defined_by_equate(view, t.file, t.line, t.name);
    std::string md = "**`" + t.name + "`**";
    if (site != nullptr) {
        md += " " + kind_text(site->kind, equate);
        // A known value shows in hex and in signed decimal, so -1 reads "$ffffffff (-1)".
        if (has_known_value(site->kind))
            md += "\n\nvalue $" + hex32(static_cast<uint32_t>(site->value)) + " (" + std::to_string(site->value) + ")";
        else
            md += "\n\nvalue not known where it is defined";
    }
    return md + "\n\ndefined in " + file_name(view, t.file) + ", line " + std::to_string(t.line);
}

// An LSP Hover with markdown content.
json markdown_hover(const std::string& md) { return json{{"contents", {{"kind", "markdown"}, {"value", md}}}}; }

}  // namespace

// The token under the cursor is tried as a symbol unless it is the statement word. If it resolves
// to nothing, or is another kind of token, the hover describes the line's statement word instead.
// A line with no word, a comment, or a place past the text gives a null result.
json hover(const ProgramView& view, EditorPlace at) {
    const SourceText* src = view.source(at.file);
    if (src == nullptr || at.line >= line_count(src->lines)) return nullptr;
    std::string_view text = line_text(src->text, src->lines, at.line);
    std::vector<Token> tokens = scan_line(text);
    LineHead head = read_head(text, tokens);
    // byte_column turns the editor's column into a byte offset in the line, by the encoding
    // view.utf8 selects.
    int32_t k = token_at(tokens, byte_column(text, at.column, view.utf8));
    if (k < 0 || tokens[static_cast<size_t>(k)].kind == TOK_COMMENT) return nullptr;
    const Token& token = tokens[static_cast<size_t>(k)];
    const SourcePlace place{at.file, static_cast<int64_t>(at.line) + 1};
    // The statement word itself is described as a statement, never looked up as a symbol.
    if (k != head.word && token.kind == TOK_NAME) {
        if (std::optional<Target> t = resolve_token(view, at.file, at.line, token))
            return markdown_hover(symbol_markdown(view, *t));
    }
    if (head.word < 0) return nullptr;
    return markdown_hover(statement_markdown(view, place, tokens[static_cast<size_t>(head.word)].text));
}

namespace {

// LSP completion item kinds.
constexpr int ITEM_FUNCTION = 3;
constexpr int ITEM_VARIABLE = 6;
constexpr int ITEM_KEYWORD = 14;
// add_symbols offers equates as constants and labels as functions, and registers are offered as
// variables.
constexpr int ITEM_CONSTANT = 21;

// detail is the text shown beside the register in the completion list.
struct RegisterName {
    const char* name;
    const char* detail;
};

// Register names offered wherever the statement word is not expected, filtered by the typed prefix
// and listed in this order.
constexpr RegisterName REGISTERS[] = {
    {"r0", "EAX, AX, AL"},
    {"r1", "EDX, DX, DL"},
    {"r2", "ECX, CX, CL"},
    {"r3", "EBX, BX, BL"},
    {"r4", "EBP, BP"},
    {"r5", "ESI, SI"},
    {"r6", "EDI, DI"},
    {"r7", "ESP, SP"},
    {"m0", "AH"},
    {"m1", "DH"},
    {"m2", "CH"},
    {"m3", "BH"},
    {"s0", "DS"},
    {"s1", "ES"},
    {"s2", "FS"},
    {"s3", "GS"},
    {"s6", "CS"},
    {"s7", "SS"},
    {"sr", "the flags"},
    {"cr0", "control register 0"},
    {"cr2", "control register 2"},
    {"cr3", "control register 3"},
    {"dr0", "debug register 0"},
    {"dr1", "debug register 1"},
    {"dr2", "debug register 2"},
    {"dr3", "debug register 3"},
    {"dr6", "debug register 6"},
    {"dr7", "debug register 7"},
    {"gdtr", "global descriptor table"},
    {"idtr", "interrupt descriptor table"},
    {"ldtr", "local descriptor table"},
    {"tr", "task register"},
};

// substr clamps at the end of text, so a prefix longer than text never matches, while an empty
// prefix matches every text.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

json item(const std::string& label, int kind, const std::string& detail) {
    return json{{"label", label}, {"kind", kind}, {"detail", detail}};
}

// Offers the fixed keywords and prefix words first, then every word of the statement word table,
// each one kept when it starts with what was typed, so an empty prefix offers all of them. Each
// word's detail is its description with no bytes, in a 16-bit segment.
void add_statement_words(json& items, const std::string& typed) {
    for (const char* keyword : {"if", "else", "endif", "rep_r2", "repeq_r2", "repne_r2", "lock", "word", "long"})
        if (starts_with(keyword, typed)) items.push_back(item(keyword, ITEM_KEYWORD, "keyword or prefix word"));
    for (int32_t i = 0; i < statement_word_count(); ++i) {
        std::string_view word = statement_word_at(i);
        if (!starts_with(word, typed)) continue;
        items.push_back(item(std::string(word), ITEM_KEYWORD, describe_word(word, "", false).description));
    }
}

// The entries visible on a line, by the scope rules of the symbol table.
struct Scope {
    // Without a scope site before the line, both scopes start at the first user entry.
    int32_t block_start = FIRST_USER_SYMBOL;
    int32_t local_start = FIRST_USER_SYMBOL;
    // Entry indices in ascending order, as first_at_or_after needs: separators end a label block,
    // and stoppers end a local scope.
    std::vector<int32_t> separators, stoppers;
};

// list must be sorted. Returns INT32_MAX when no element is at or after index, so the scope runs
// to the end of the table; for example, list {10, 40} and index 12 give 40.
int32_t first_at_or_after(const std::vector<int32_t>& list, int32_t index) {
    auto it = std::lower_bound(list.begin(), list.end(), index);
    return it == list.end() ? INT32_MAX : *it;
}

// Global and SYM_ANON entries are seen everywhere. A block entry is seen from block_start up to
// the next separator, and a local from local_start up to the next stopper. With block_start 12 and
// separators {10, 40}, block entries 12 to 39 are visible.
bool visible(const Scope& s, const DefinitionSite& d) {
    const int kind = d.kind < 0 ? -d.kind : d.kind;
    if (kind == SYM_GLOBAL || kind == SYM_ANON) return true;
    if (kind == SYM_BLOCK) return d.entry >= s.block_start && d.entry < first_at_or_after(s.separators, s.block_start);
    if (kind == SYM_LOCAL) return d.entry >= s.local_start && d.entry < first_at_or_after(s.stoppers, s.local_start);
    return false;
}

// The scope comes from the last scope site recorded before the cursor's line in the same file. A
// scope set on the cursor's own line is not used, because the comparison is strict.
void add_symbols(const ProgramView& view, SourcePlace place, json& items, const std::string& typed) {
    const PassRecord& r = record_for(view.an, place);
    Scope scope;
    for (const ScopeSite& s : r.scopes)
        if (s.place.file == place.file && s.place.line < place.line) {
            scope.block_start = s.block_start;
            scope.local_start = s.local_start;
        }
    std::map<int32_t, const DefinitionSite*> latest;  // per entry
    // A later definition of an entry overwrites an earlier one, so each entry keeps the kind,
    // value and place of its last definition in the pass. Iterating the map in entry order fills
    // separators and stoppers already sorted.
    for (const DefinitionSite& d : r.definitions) latest[d.entry] = &d;
    for (const auto& [entry, d] : latest) {
        // Stoppers are separators plus block and global entries, with known or unknown values,
        // whose names do not begin with '.'.
        if (d->kind == SYM_SEPARATOR) scope.separators.push_back(entry);
        if (d->kind == SYM_SEPARATOR ||
            ((d->kind == SYM_BLOCK || d->kind == SYM_GLOBAL || d->kind == -SYM_BLOCK || d->kind == -SYM_GLOBAL) &&
             d->name[0] != '.'))
            scope.stoppers.push_back(entry);
    }
    for (const auto& [entry, d] : latest) {
        // Separators have no name to offer, so they are skipped.
        if (d->kind == SYM_SEPARATOR || !starts_with(d->name, typed) || !visible(scope, *d)) continue;
        const bool equate = defined_by_equate(view, d->place.file, d->place.line, d->name);
        std::string detail = kind_text(d->kind, equate);
        // When the value is known the detail gains it, as in "$00000010  label".
        if (has_known_value(d->kind)) detail = "$" + hex32(static_cast<uint32_t>(d->value)) + "  " + detail;
        items.push_back(item(d->name, equate ? ITEM_CONSTANT : ITEM_FUNCTION, detail));
    }
}

}  // namespace

// Only the text before the cursor is scanned, so the line's head is read as it stands up to the
// cursor. When a name ends right at the cursor, it becomes the typed prefix, and the word context
// depends on whether that name is the head's word; otherwise head.word_position decides. The word
// context offers statement words, and any other place offers registers and symbols.
json completion(const ProgramView& view, EditorPlace at) {
    json items = json::array();
    const SourceText* src = view.source(at.file);
    // isIncomplete false tells the client to filter further typing itself rather than ask again.
    if (src == nullptr || at.line >= line_count(src->lines)) return json{{"isIncomplete", false}, {"items", items}};
    std::string_view text = line_text(src->text, src->lines, at.line);
    std::string_view before = text.substr(0, byte_column(text, at.column, view.utf8));
    std::vector<Token> tokens = scan_line(before);
    LineHead head = read_head(before, tokens);
    std::string typed;
    bool word_context = head.word_position;
    if (!tokens.empty()) {
        const Token& last = tokens.back();
        // Inside a comment or a text token nothing is offered.
        if (last.kind == TOK_COMMENT || last.kind == TOK_TEXT) return json{{"isIncomplete", false}, {"items", items}};
        // Only a name touching the cursor is a prefix; after a space the prefix is empty.
        if (last.kind == TOK_NAME && last.end == before.size()) {
            typed = last.text;
            word_context = head.word == static_cast<int32_t>(tokens.size()) - 1;
        }
    }
    if (word_context) {
        add_statement_words(items, typed);
    } else {
        for (const RegisterName& r : REGISTERS)
            if (starts_with(r.name, typed)) items.push_back(item(r.name, ITEM_VARIABLE, r.detail));
        add_symbols(view, SourcePlace{at.file, static_cast<int64_t>(at.line) + 1}, items, typed);
    }
    return json{{"isIncomplete", false}, {"items", items}};
}
