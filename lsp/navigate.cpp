// Go to definition, references and document symbols: a name is resolved through the uses the
// assembler recorded on its line (the entry its scopes found), else by its spelling.
#include <algorithm>

#include "asm/core/state.h"
#include "lsp/features.h"

using nlohmann::json;

namespace {

// text views the SourceText's string, so it stays valid only while that text lives.
struct ScannedLine {
    std::string_view text;
    std::vector<Token> tokens;
    LineHead head;
};

// Returns false when the file can't be read or the line is past its end, and leaves out unchanged
// then.
bool scan_source_line(const ProgramView& view, int32_t file, uint32_t line, ScannedLine& out) {
    const SourceText* src = view.source(file);
    if (src == nullptr || line >= line_count(src->lines)) return false;
    out.text = line_text(src->text, src->lines, line);
    out.tokens = scan_line(out.text);
    out.head = read_head(out.text, out.tokens);
    return true;
}

// The span of the definition of `name` at the head of a line: its columns, or the line start.
std::pair<size_t, size_t> definition_span(const ScannedLine& l, const std::string& name) {
    // The head's definitions are searched first; if none matches, the span falls back to an empty
    // one at the line start.
    for (const HeadDefinition& d : l.head.definitions)
        if (d.name == name) return {d.begin, d.end};
    for (const Token& t : l.tokens)
        if (t.kind == TOK_NAME && t.text == name) return {t.begin, t.end};  // label_block: the word
    return {0, 0};
}

// Among definitions of one spelling, the one nearest above the line in the same file, else the
// nearest below it, else one in another file.
template <typename Places>
std::optional<Target> nearest(const Places& places, int32_t file, int64_t line) {
    std::optional<Target> above, below, elsewhere;
    for (const Target& t : places) {
        if (t.file != file) {
            if (!elsewhere) elsewhere = t;
        } else if (t.line <= line) {
            if (!above || t.line > above->line) above = t;
        } else if (!below || t.line < below->line) {
            below = t;
        }
    }
    return above ? above : below ? below : elsewhere;
}

// By spelling alone: the definitions the run met, else the heads of the file's lines.
std::optional<Target> resolve_by_spelling(const ProgramView& view, int32_t file, int64_t line,
                                          const std::string& name) {
    // Definitions of both passes are collected, so one place may appear twice, and nearest picks
    // among them. Only when the run met none are the heads of the asking file's own lines
    // searched.
    std::vector<Target> places;
    for (const PassRecord& r : view.an.pass)
        for (const DefinitionSite& d : r.definitions)
            if (d.name == name) places.push_back(Target{d.place.file, d.place.line, d.name});
    if (places.empty()) {
        const SourceText* src = view.source(file);
        for (size_t k = 0; src != nullptr && k < line_count(src->lines); ++k) {
            std::string_view text = line_text(src->text, src->lines, k);
            // Lines with neither ':' nor '=' are passed over before the costlier full scan.
            if (text.find(':') == std::string_view::npos && text.find('=') == std::string_view::npos) continue;
            std::vector<Token> tokens = scan_line(text);
            for (const HeadDefinition& d : read_head(text, tokens).definitions)
                if (d.name == name) places.push_back(Target{file, static_cast<int64_t>(k) + 1, name});
        }
    }
    return nearest(places, file, line);
}

// Target lines count from 1 and editor lines from 0. An unreadable line gives an empty range at
// column 0.
json location_of(const ProgramView& view, const Target& t) {
    ScannedLine l;
    const uint32_t line = static_cast<uint32_t>(t.line - 1);
    if (!scan_source_line(view, t.file, line, l)) return location_json(view, t.file, line, 0, 0);
    auto [begin, end] = definition_span(l, t.name);
    return location_json(view, t.file, line, begin, end);
}

// Succeeds only when the cursor is on a name token, which is then copied into token.
bool token_under(const ProgramView& view, EditorPlace at, ScannedLine& l, Token& token) {
    if (!scan_source_line(view, at.file, at.line, l)) return false;
    int32_t k = token_at(l.tokens, byte_column(l.text, at.column, view.utf8));
    if (k < 0 || l.tokens[static_cast<size_t>(k)].kind != TOK_NAME) return false;
    token = l.tokens[static_cast<size_t>(k)];
    return true;
}

// The path of an include leads to the start of the file it names.
json included_file_location(const ProgramView& view, EditorPlace at) {
    // Acts only when the line's word is "include" and the cursor is on a text token of at least
    // three characters.
    ScannedLine l;
    if (!scan_source_line(view, at.file, at.line, l) || l.head.word < 0) return nullptr;
    if (l.tokens[static_cast<size_t>(l.head.word)].text != "include") return nullptr;
    const int32_t k = token_at(l.tokens, byte_column(l.text, at.column, view.utf8));
    const Token* path = k >= 0 ? &l.tokens[static_cast<size_t>(k)] : nullptr;
    if (path == nullptr || path->kind != TOK_TEXT || path->text.size() < 3) return nullptr;
    // Strips the token's first and last character, then turns backslashes into '/' and resolves
    // the name against the including file's folder; "a\b.mac" becomes a/b.mac there.
    std::string name = path->text.substr(1, path->text.size() - 2);
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::string key = resolve_path(folder_of(view.an.files[static_cast<size_t>(at.file)]), name);
    // The target is an empty range at the file's start.
    const json start{{"line", 0}, {"character", 0}};
    return json{{"uri", uri_of_key(key)}, {"range", {{"start", start}, {"end", start}}}};
}

// Folds A to Z in the text to lower case and compares with name's characters as they are; it is
// only a quick filter before the full scan of a line.
bool contains_folded(std::string_view text, const std::string& name) {
    auto same = [](char x, char y) { return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == y; };
    return std::search(text.begin(), text.end(), name.begin(), name.end(), same) != text.end();
}

}  // namespace

// Converts byte columns into editor columns with editor_column. An unreadable file leaves text
// empty.
json range_json(const ProgramView& view, int32_t file, uint32_t line, size_t begin, size_t end) {
    std::string_view text;
    if (const SourceText* src = view.source(file)) text = line_text(src->text, src->lines, line);
    return json{{"start", {{"line", line}, {"character", editor_column(text, begin, view.utf8)}}},
                {"end", {{"line", line}, {"character", editor_column(text, end, view.utf8)}}}};
}

// The URI comes from the file's key.
json location_json(const ProgramView& view, int32_t file, uint32_t line, size_t begin, size_t end) {
    return json{{"uri", uri_of_key(view.an.files[static_cast<size_t>(file)])},
                {"range", range_json(view, file, line, begin, end)}};
}

// Resolves a name token in three steps. First, a head definition starting at the token's column
// makes this line the target. Second, the uses the run recorded on the line are checked, and the
// first use with the same symbol part leads to its definition. Third, the name is found by
// spelling.
std::optional<Target> resolve_token(const ProgramView& view, int32_t file, uint32_t line, const Token& token) {
    if (token.kind != TOK_NAME) return std::nullopt;
    const std::string name(symbol_part(token.text));
    const SourcePlace place{file, static_cast<int64_t>(line) + 1};
    ScannedLine l;
    if (scan_source_line(view, file, line, l))
        for (const HeadDefinition& d : l.head.definitions)
            if (d.begin == token.begin) return Target{file, place.line, d.name};
    const int pass = pass_for(view.an, place);
    if (auto it = view.an.uses_at[pass].find(place_key(place)); it != view.an.uses_at[pass].end()) {
        for (int32_t index : it->second) {
            const UseSite& use = view.an.pass[pass].uses[static_cast<size_t>(index)];
            if (use.name != name) continue;
            if (const DefinitionSite* d = definition_of(view.an, use))
                return Target{d->place.file, d->place.line, d->name};
            // A use with this name that found no definition ends the search of uses, and spelling
            // decides.
            break;
        }
    }
    return resolve_by_spelling(view, file, place.line, name);
}

// The pass is chosen by the target's line, and among that line's definitions with the name, the
// last one recorded is returned.
const DefinitionSite* definition_site(const ProgramView& view, const Target& target) {
    const SourcePlace place{target.file, target.line};
    const int pass = pass_for(view.an, place);
    auto it = view.an.definitions_at[pass].find(place_key(place));
    if (it == view.an.definitions_at[pass].end()) return nullptr;
    const DefinitionSite* found = nullptr;
    for (int32_t index : it->second) {
        const DefinitionSite& d = view.an.pass[pass].definitions[static_cast<size_t>(index)];
        if (d.name == target.name) found = &d;  // the last definition of the line stands
    }
    return found;
}

json definition(const ProgramView& view, EditorPlace at) {
    // An include path is tried first, so a path token leads to the file it names.
    if (json file = included_file_location(view, at); !file.is_null()) return file;
    ScannedLine l;
    Token token;
    if (!token_under(view, at, l, token)) return nullptr;
    std::optional<Target> t = resolve_token(view, at.file, at.line, token);
    if (!t) return nullptr;
    return location_of(view, *t);
}

// Every line of every readable file holding the name passes the quick text filter, and each name
// token on it whose symbol part equals the target's name is resolved again. A token is kept only
// when it leads to the same file, line and name. The reported range is the target name's length
// from the token's start.
json references(const ProgramView& view, EditorPlace at, bool include_declaration) {
    json out = json::array();
    ScannedLine l;
    Token token;
    if (!token_under(view, at, l, token)) return out;
    std::optional<Target> target = resolve_token(view, at.file, at.line, token);
    if (!target) return out;
    for (size_t f = 0; f < view.an.files.size(); ++f) {
        const int32_t file = static_cast<int32_t>(f);
        const SourceText* src = view.source(file);
        for (size_t k = 0; src != nullptr && k < line_count(src->lines); ++k) {
            const uint32_t line = static_cast<uint32_t>(k);
            if (!contains_folded(line_text(src->text, src->lines, k), target->name)) continue;
            ScannedLine s;
            scan_source_line(view, file, line, s);
            for (const Token& t : s.tokens) {
                if (t.kind != TOK_NAME || symbol_part(t.text) != target->name) continue;
                // The declaration is the token that begins a head definition on the target's own
                // line.
                const bool is_declaration = file == target->file && line + 1 == target->line &&
                                            std::any_of(s.head.definitions.begin(), s.head.definitions.end(),
                                                        [&](const HeadDefinition& d) { return d.begin == t.begin; });
                if (is_declaration && !include_declaration) continue;
                // An unresolved token, std::nullopt, never equals the target.
                if (resolve_token(view, file, line, t) == target)
                    out.push_back(location_json(view, file, line, t.begin, t.begin + target->name.size()));
            }
        }
    }
    return out;
}

namespace {

// LSP symbol kinds.
constexpr int SYMBOL_NAMESPACE = 3;
constexpr int SYMBOL_FUNCTION = 12;
constexpr int SYMBOL_CONSTANT = 14;

// One entry of the outline: label blocks hold labels and equates, labels hold their locals.
struct OutlineNode {
    // The level decides nesting; a node with a lower level can be a parent.
    int level;   // 0 a label block, 1 a label or equate, 2 a local name
    // True for label blocks and for labels and equates whose names don't begin with '_' or '.'.
    bool opens;  // a later node of a deeper level belongs to it
    uint32_t line;
    // Byte columns of the name, which become the selection range.
    size_t begin, end;  // the name's columns
    std::string name;
    std::string detail;
    int kind;
};

// '$' followed by eight lower-case hex digits of the value's bits; -1 gives "$ffffffff".
std::string hex_value(int32_t v) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string s = "$";
    for (int shift = 28; shift >= 0; shift -= 4) s.push_back(HEX[(static_cast<uint32_t>(v) >> shift) & 15u]);
    return s;
}

// The wording follows the head's equate and global flags, and the value comes from the run's
// definition on that line when it is known.
std::string definition_detail(const ProgramView& view, int32_t file, uint32_t line, const HeadDefinition& d) {
    std::string what = d.equate ? (d.global ? "equate ==" : "equate") : (d.global ? "label ::" : "label");
    const DefinitionSite* site = definition_site(view, Target{file, static_cast<int64_t>(line) + 1, d.name});
    if (site != nullptr && has_known_value(site->kind)) return hex_value(site->value) + "  " + what;
    return what;
}

// A label_block word adds a level 0 node named after the word, with its line from 1 as detail.
// Each head definition adds a node at level 1, or at level 2 when the name begins with '_'.
void outline_line(const ProgramView& view, int32_t file, uint32_t line, const ScannedLine& l,
                  std::vector<OutlineNode>& nodes) {
    if (l.head.word >= 0 && l.tokens[static_cast<size_t>(l.head.word)].text == "label_block") {
        const Token& w = l.tokens[static_cast<size_t>(l.head.word)];
        nodes.push_back(
            {0, true, line, w.begin, w.end, "label_block", "line " + std::to_string(line + 1), SYMBOL_NAMESPACE});
    }
    for (const HeadDefinition& d : l.head.definitions) {
        if (d.name[0] == '@') continue;  // defined again and again: no place of their own
        const bool local = d.name[0] == '_';
        nodes.push_back({local ? 2 : 1, !local && d.name[0] != '.', line, d.begin, d.end, d.name,
                         definition_detail(view, file, line, d), d.equate ? SYMBOL_CONSTANT : SYMBOL_FUNCTION});
    }
}

}  // namespace

// Lines without ':' or '=' and without "abel_block" or "ABEL_BLOCK" are passed over before
// scanning, and the nodes are then nested into an LSP DocumentSymbol tree.
json document_symbols(const ProgramView& view, int32_t file) {
    const SourceText* src = view.source(file);
    if (src == nullptr) return json::array();
    std::vector<OutlineNode> nodes;
    const size_t lines = line_count(src->lines);
    for (size_t k = 0; k < lines; ++k) {
        std::string_view text = line_text(src->text, src->lines, k);
        if (text.find_first_of(":=") == std::string_view::npos && text.find("abel_block") == std::string_view::npos &&
            text.find("ABEL_BLOCK") == std::string_view::npos)
            continue;
        ScannedLine l;
        scan_source_line(view, file, static_cast<uint32_t>(k), l);
        outline_line(view, file, static_cast<uint32_t>(k), l, nodes);
    }
    // A node reaches to the line before the next node that closes it; its parent is the
    // nearest node before it that opens a scope of a lower level.
    std::vector<json> items(nodes.size());
    std::vector<int> parent(nodes.size(), -1);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const OutlineNode& n = nodes[i];
        uint32_t last = n.line;
        if (n.opens) {
            last = static_cast<uint32_t>(lines - 1);
            for (size_t j = i + 1; j < nodes.size(); ++j)
                if (nodes[j].level <= n.level && nodes[j].opens) {
                    last = std::max(n.line, nodes[j].line - 1);
                    break;
                }
        }
        // The parent is the nearest earlier node that opens and has a lower level; a node with
        // none goes to the top level.
        for (int j = static_cast<int>(i) - 1; j >= 0; --j) {
            if (nodes[static_cast<size_t>(j)].opens && nodes[static_cast<size_t>(j)].level < n.level) {
                parent[i] = j;
                break;
            }
        }
        // The range runs from column 0 of the node's line to the end of its last line's text.
        json range = range_json(view, file, n.line, 0, 0);
        std::string_view last_text = line_text(src->text, src->lines, last);
        range["end"] = range_json(view, file, last, last_text.size(), last_text.size())["end"];
        items[i] = json{{"name", n.name},
                        {"detail", n.detail},
                        {"kind", n.kind},
                        {"range", range},
                        {"selectionRange", range_json(view, file, n.line, n.begin, n.end)},
                        {"children", json::array()}};
    }
    json out = json::array();
    // Walking backwards moves each node into its parent before the parent itself is moved, since
    // parents come earlier; inserting at the front keeps the source order.
    for (size_t i = nodes.size(); i-- > 0;) {
        json& target = parent[i] >= 0 ? items[static_cast<size_t>(parent[i])]["children"] : out;
        target.insert(target.begin(), std::move(items[i]));
    }
    return out;
}
