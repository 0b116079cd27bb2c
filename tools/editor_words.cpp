// zvasm_editor_words: writes the statement-word lists of the editor support in editors/ from the
// assembler's own word table, or checks that the committed files still match that table.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "asm/isa/words.h"

namespace {

enum WordClass : uint8_t { WC_MNEMONIC, WC_DIRECTIVE };

struct TableWord {
    std::string_view text;
    WordClass word_class;
};

// Everything the generator takes from the assembler: the words in alphabetical order and which
// of them are directives.
std::vector<TableWord> table_words() {
    std::vector<TableWord> words;
    for (int32_t i = 0; i < statement_word_count(); ++i) {
        std::string_view text = statement_word_at(i);
        const StatementWord* w = find_statement_word(text);
        words.push_back({text, w != nullptr && w->family == FAM_DIRECTIVE ? WC_DIRECTIVE : WC_MNEMONIC});
    }
    return words;
}

// The words of one stem (the text before the '.'), and the suffixes after the '.' ("" for a
// word without one).
struct Stem {
    std::string name;
    WordClass word_class;
    std::vector<std::string> suffixes;
};

// Stems whose words are all of one class and take the same set of suffixes: one pattern each.
struct StemGroup {
    WordClass word_class;
    std::vector<std::string> suffixes;
    std::vector<std::string> stems;
};

struct ClassNames {
    std::string_view vim_group;
    std::string_view tm_scope;
};

// Indexed by WordClass.
constexpr ClassNames CLASS_NAMES[] = {
    {"zvasmMnemonic", "keyword.other.mnemonic.zvasm"},
    {"zvasmDirective", "keyword.other.directive.zvasm"},
};

constexpr std::string_view VIM_SYNTAX = "vim/syntax/zvasm.vim";
constexpr std::string_view TM_WORDS = "vscode/syntaxes/zvasm-words.tmLanguage.json";
constexpr std::string_view VIM_BEGIN = "\" BEGIN STATEMENT WORDS";
constexpr std::string_view VIM_END = "\" END STATEMENT WORDS";
constexpr std::string_view TM_SIZE_SCOPE = "storage.type.size.zvasm";
// The longest Vim pattern line before the stems go on in a further line.
constexpr size_t VIM_LINE_LIMIT = 120;

// Words are spliced into regular expressions unescaped, so they may hold only name characters
// that no pattern language treats specially, and at most the one '.' before the suffix.
bool plain_word(std::string_view word) {
    int dots = 0;
    for (char c : word) {
        if (c == '.') ++dots;
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok) return false;
    }
    return !word.empty() && word[0] != '.' && dots <= 1;
}

std::vector<Stem> collect_stems(const std::vector<TableWord>& words) {
    std::vector<Stem> stems;
    for (const TableWord& w : words) {
        size_t dot = w.text.find('.');
        std::string name(w.text.substr(0, dot));
        std::string suffix(dot == std::string_view::npos ? std::string_view() : w.text.substr(dot + 1));
        Stem* found = nullptr;
        for (Stem& s : stems) {
            if (s.name == name && s.word_class == w.word_class) found = &s;
        }
        if (found == nullptr) {
            stems.push_back({name, w.word_class, {}});
            found = &stems.back();
        }
        found->suffixes.push_back(suffix);
    }
    return stems;
}

std::vector<StemGroup> group_stems(const std::vector<Stem>& stems) {
    std::vector<StemGroup> groups;
    for (const Stem& s : stems) {
        StemGroup* found = nullptr;
        for (StemGroup& g : groups) {
            if (g.word_class == s.word_class && g.suffixes == s.suffixes) found = &g;
        }
        if (found == nullptr) {
            groups.push_back({s.word_class, s.suffixes, {}});
            found = &groups.back();
        }
        found->stems.push_back(s.name);
    }
    return groups;
}

bool has_plain_form(const StemGroup& g) {
    for (const std::string& s : g.suffixes) {
        if (s.empty()) return true;
    }
    return false;
}

std::string join(const std::vector<std::string>& items, size_t first, size_t end, std::string_view separator) {
    std::string out;
    for (size_t i = first; i < end; ++i) {
        if (i > first) out += separator;
        out += items[i];
    }
    return out;
}

std::vector<std::string> suffixed_only(const StemGroup& g) {
    std::vector<std::string> out;
    for (const std::string& s : g.suffixes) {
        if (!s.empty()) out.push_back(s);
    }
    return out;
}

// Vim: the stem is the match, the suffix is only looked at (the size-suffix item colours it).
// The word must end there and must not be a label or an equate name.
std::string vim_tail(const StemGroup& g) {
    std::vector<std::string> suffixes = suffixed_only(g);
    std::string tail;
    if (!suffixes.empty()) {
        std::string part = "\\.\\%(" + join(suffixes, 0, suffixes.size(), "\\|") + "\\)";
        tail = "\\ze" + (has_plain_form(g) ? "\\%(" + part + "\\)\\=" : part);
    }
    return tail + "\\%(\\k\\|\\s*[:=]\\)\\@!";
}

std::string vim_line(const StemGroup& g, size_t first, size_t end) {
    return "syn match " + std::string(CLASS_NAMES[g.word_class].vim_group) + " contained \"\\<\\%(" +
           join(g.stems, first, end, "\\|") + "\\)" + vim_tail(g) + "\"";
}

std::string vim_words(const std::vector<StemGroup>& groups) {
    std::string out;
    for (const StemGroup& g : groups) {
        size_t first = 0;
        while (first < g.stems.size()) {
            size_t end = first + 1;
            while (end < g.stems.size() && vim_line(g, first, end + 1).size() <= VIM_LINE_LIMIT) ++end;
            out += vim_line(g, first, end) + "\n";
            first = end;
        }
    }
    return out;
}

std::string tm_pattern(const StemGroup& g) {
    const ClassNames& names = CLASS_NAMES[g.word_class];
    std::vector<std::string> suffixes = suffixed_only(g);
    std::string match = "(?i)(?<![._@a-z0-9])(" + join(g.stems, 0, g.stems.size(), "|") + ")";
    std::string captures = "\"1\": { \"name\": \"" + std::string(names.tm_scope) + "\" }";
    if (!suffixes.empty()) {
        match += "(\\\\.(?:" + join(suffixes, 0, suffixes.size(), "|") + "))";
        if (has_plain_form(g)) match += "?";
        captures += ", \"2\": { \"name\": \"" + std::string(TM_SIZE_SCOPE) + "\" }";
    }
    match += "(?![._@a-z0-9])";
    return "        {\n          \"match\": \"" + match + "\",\n          \"captures\": { " + captures +
           " }\n        }";
}

std::string tm_words_file(const std::vector<StemGroup>& groups) {
    std::string out =
        "{\n"
        "  \"comment\": \"The zvasm statement words, written by zvasm_editor_words (tools/editor_words.cpp) from "
        "the assembler's word table. Do not edit: build the editor_words target.\",\n"
        "  \"scopeName\": \"source.zvasm.words\",\n"
        "  \"patterns\": [],\n"
        "  \"repository\": {\n"
        "    \"statement-word\": {\n"
        "      \"patterns\": [\n";
    for (size_t i = 0; i < groups.size(); ++i) {
        out += tm_pattern(groups[i]) + (i + 1 < groups.size() ? ",\n" : "\n");
    }
    out +=
        "      ]\n"
        "    }\n"
        "  }\n"
        "}\n";
    return out;
}

bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// Replaces the lines between the marker lines of the Vim syntax file; false when a marker is
// missing.
bool splice_vim(const std::string& current, const std::string& words, std::string& result) {
    size_t begin = current.find(VIM_BEGIN);
    if (begin == std::string::npos || (begin > 0 && current[begin - 1] != '\n')) return false;
    size_t body = current.find('\n', begin);
    if (body == std::string::npos) return false;
    ++body;
    size_t end = current.find(VIM_END, body);
    if (end == std::string::npos || current[end - 1] != '\n') return false;
    result = current.substr(0, body) + words + current.substr(end);
    return true;
}

struct Target {
    std::string path;
    std::string wanted;
};

int usage() {
    std::fputs(
        "usage: zvasm_editor_words write|check EDITORS_DIR\n"
        "  write  rewrites the statement-word lists in EDITORS_DIR from the assembler's word table\n"
        "  check  exits with 1 when a committed list differs from what 'write' would produce\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usage();
    std::string mode = argv[1];
    if (mode != "write" && mode != "check") return usage();
    std::string dir = argv[2];

    std::vector<TableWord> words = table_words();
    for (const TableWord& w : words) {
        if (!plain_word(w.text)) {
            std::fprintf(stderr, "zvasm_editor_words: the word '%.*s' holds a character the patterns cannot take\n",
                         static_cast<int>(w.text.size()), w.text.data());
            return 2;
        }
    }
    std::vector<StemGroup> groups = group_stems(collect_stems(words));

    std::vector<Target> targets;
    std::string vim_path = dir + "/" + std::string(VIM_SYNTAX);
    std::string vim_current;
    std::string vim_wanted;
    if (!read_file(vim_path, vim_current) || !splice_vim(vim_current, vim_words(groups), vim_wanted)) {
        std::fprintf(stderr, "zvasm_editor_words: %s is missing or lacks the lines '%s' and '%s'\n", vim_path.c_str(),
                     std::string(VIM_BEGIN).c_str(), std::string(VIM_END).c_str());
        return 2;
    }
    targets.push_back({vim_path, vim_wanted});
    targets.push_back({dir + "/" + std::string(TM_WORDS), tm_words_file(groups)});

    int stale = 0;
    for (const Target& t : targets) {
        std::string current;
        if (read_file(t.path, current) && current == t.wanted) continue;
        if (mode == "check") {
            std::fprintf(stderr, "out of date: %s\n", t.path.c_str());
            ++stale;
        } else if (!write_file(t.path, t.wanted)) {
            std::fprintf(stderr, "zvasm_editor_words: cannot write %s\n", t.path.c_str());
            return 2;
        } else {
            std::printf("wrote %s\n", t.path.c_str());
        }
    }
    if (stale > 0) {
        std::fputs("The statement-word table has changed: run 'cmake --build build --target editor_words'.\n", stderr);
        return 1;
    }
    return 0;
}
