// Source reader and statement fields, on the line the scanner holds: the readers take its
// characters in place, plain runs of them in tight loops, the rest one at a time.
#include "asm/front/reader.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "asm/core/output.h"
#include "asm/core/report.h"
#include "asm/front/line_scan.h"
#include "asm/front/sources.h"
#include "asm/front/symbols.h"

namespace {

constexpr int32_t fold(int32_t c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

constexpr bool is_quote(int32_t c) { return c == '\'' || c == '"'; }

// What a character does in an operand outside quotes and parentheses.
enum CharRole : uint8_t {
    ROLE_PLAIN,    // taken, folded to lower case
    ROLE_SPACE,    // taken; the operand is squeezed afterwards
    ROLE_END,      // a line feed, or a comma: the operand ends
    ROLE_COMMENT,  // ';': the rest of the line is a comment
    ROLE_OPEN,     // a quote or '(': taken, and what follows is quoted or in parentheses
};

struct CharTables {
    std::array<uint8_t, 256> fold{};       // the character folded to lower case
    std::array<uint8_t, 256> name_fold{};  // a name character folded, 0 for any other
    std::array<bool, 256> name_start{};    // folded, the character may start a name
    std::array<uint8_t, 256> role{};
    // The character folded where it is plain outside quotes and parentheses (ROLE_PLAIN), and
    // where it is plain inside parentheses (not ')', a line feed or a space); 0 where not, and
    // for a zero byte, which the reader takes one at a time.
    std::array<uint8_t, 256> plain_fold{};
    std::array<uint8_t, 256> paren_fold{};
};

constexpr CharTables make_char_tables() {
    CharTables t;
    for (int32_t c = 0; c < 256; ++c) {
        const int32_t f = fold(c);
        t.fold[c] = static_cast<uint8_t>(f);
        t.name_fold[c] = is_name_char(f) ? static_cast<uint8_t>(f) : 0;
        t.name_start[c] = is_name_start(f);
        t.role[c] = ROLE_PLAIN;
    }
    t.role[' '] = ROLE_SPACE;
    t.role['\n'] = ROLE_END;
    t.role[','] = ROLE_END;
    t.role[';'] = ROLE_COMMENT;
    t.role['\''] = ROLE_OPEN;
    t.role['"'] = ROLE_OPEN;
    t.role['('] = ROLE_OPEN;
    for (int32_t c = 1; c < 256; ++c) {
        t.plain_fold[c] = t.role[c] == ROLE_PLAIN ? t.fold[c] : 0;
        t.paren_fold[c] = c == ')' || c == '\n' || c == ' ' ? 0 : t.fold[c];
    }
    return t;
}

constexpr CharTables CHARS = make_char_tables();

struct PrefixWord {
    std::string_view word;
    int32_t prefix;
};

constexpr PrefixWord PREFIX_WORDS[] = {
    {"rep_r2", PREFIX_REP}, {"repeq_r2", PREFIX_REPEQ}, {"repne_r2", PREFIX_REPNE},
    {"lock", PREFIX_LOCK},  {"word", PREFIX_WORD},      {"long", PREFIX_LONG},
};

// A quick test that lets most words pass without the compares.
constexpr bool may_be_prefix(std::string_view word) {
    return word.size() >= 4 && word.size() <= 8 && (word[0] == 'r' || word[0] == 'l' || word[0] == 'w');
}

constexpr bool all_prefixes_pass() {
    for (const PrefixWord& p : PREFIX_WORDS)
        if (!may_be_prefix(p.word)) return false;
    return true;
}
static_assert(all_prefixes_pass(), "may_be_prefix must let every prefix word through");

[[gnu::noinline]] int32_t search_prefix(std::string_view word) {
    for (const PrefixWord& p : PREFIX_WORDS)
        if (p.word == word) return p.prefix;
    return PREFIX_NONE;
}

// The prefix a word names, PREFIX_NONE for any other; the quick test runs in the caller.
inline int32_t prefix_of(std::string_view word) { return may_be_prefix(word) ? search_prefix(word) : PREFIX_NONE; }

// A space inside an operand may only separate a displacement from a size suffix written
// apart from it ("name .w(r3)").
bool is_detached_suffix(const char* at) {
    if (at[0] != '.' || (at[1] != 'b' && at[1] != 'w' && at[1] != 'l')) return false;
    const char* p = at + 2;
    while (*p == ' ') ++p;
    return *p == 0 || *p == '(' || *p == '{';
}

// At the end of the input: a source that failed while it was read cannot be read as a file, as
// if it could not be opened.
void check_source_end(AsmState& a) {
    if (!a.src.failed) return;
    if (!a.includers.empty()) fatal_error(a, RC_INCLUDE_READ);
    fatal_error(a, a.pass2 ? RC_SOURCE_REREAD : RC_SOURCE_READ);
}

// Taking a character that is not plain: the first of a line (which reads the line), one after
// the line is used up, the end of the source, a character whose look-ahead read failed, or the
// character past the longest line. Out of line: it runs about once per line.
[[gnu::noinline]] int32_t take_edge(AsmState& a) {
    SourceLine& l = a.line;
    if (l.at_end) return '\n';
    if (!l.loaded) {
        load_line(a.src, l);
        if (l.pos < l.plain_end) return static_cast<uint8_t>(l.text[l.pos++]);
    }
    if (l.pos > 0 && l.text[l.pos - 1] == '\n') return '\n';
    if (l.pos == l.fail_pos) check_source_end(a);
    if (l.pos == l.len) {
        l.at_end = true;
        check_source_end(a);
        return '\n';
    }
    // Counted in both passes, so an overlong line is reported before pass 2.
    fatal_error(a, RC_LINE_TOO_LONG);
}

// The next character of the line, a line feed once the line (or the source) is used up.
[[gnu::always_inline]] inline int32_t raw_char(AsmState& a) {
    SourceLine& l = a.line;
    if (l.pos < l.plain_end) return static_cast<uint8_t>(l.text[l.pos++]);
    return take_edge(a);
}

// The character last taken: 0 before a line is read, -1 after the end of the source.
int32_t cur_char(const AsmState& a) {
    const SourceLine& l = a.line;
    if (l.at_end) return -1;
    if (l.pos == 0) return 0;
    return static_cast<uint8_t>(l.text[l.pos - 1]);
}

// The character after the one last taken as it stands in the source: a tab or a carriage
// return is no space here. -1 at the end of the source.
int32_t raw_next(const AsmState& a) {
    const SourceLine& l = a.line;
    if (l.pos >= l.len) return -1;
    const int32_t c = static_cast<uint8_t>(l.text[l.pos]);
    const bool made = l.has_made_spaces && ((l.made_spaces[static_cast<size_t>(l.pos) >> 6] >> (l.pos & 63)) & 1u);
    return made ? '\t' : c;
}

// Takes the spaces in front of the next character that is not one, without taking it.
void pass_spaces(AsmState& a) {
    SourceLine& l = a.line;
    while (l.pos < l.plain_end && l.text[l.pos] == ' ') ++l.pos;
}

// The rest of a comment, taken raw up to and with the line feed (or the end of the source).
void skip_comment(AsmState& a) {
    SourceLine& l = a.line;
    if (l.pos < l.plain_end) l.pos = l.plain_end;
    if (l.pos > 0 && l.text[l.pos - 1] == '\n') return;
    while (take_edge(a) != '\n') {}
}

[[gnu::always_inline]] inline int32_t statement_char(AsmState& a) {
    int32_t c = raw_char(a);
    if (c == ';' && a.quote_state == 0) {
        skip_comment(a);
        return '\n';
    }
    if (c == a.quote_state) {
        a.quote_state = 0;
        return c;
    }
    if (a.quote_state == ')') return fold(c);
    if (a.quote_state != 0) return c;
    if (is_quote(c)) {
        a.quote_state = c;
        return c;
    }
    if (c == '(') {
        a.quote_state = ')';
        return c;
    }
    if (c == ',') return '\n';
    return fold(c);
}

void consume_spaces(AsmState& a) {
    while (raw_next(a) == ' ') statement_char(a);
}

// Takes the plain name characters that follow (outside quotes and parentheses) into w.
int32_t take_name_chars(AsmState& a, char* w, int32_t n) {
    SourceLine& l = a.line;
    if (a.quote_state != 0) return n;
    // The line holds at most SOURCE_LINE_MAX plain characters: w (TEXT_BUF) cannot overflow.
    int32_t i = l.pos;
    while (i < l.plain_end) {
        const uint8_t f = CHARS.name_fold[static_cast<uint8_t>(l.text[i])];
        if (f == 0) break;
        w[n++] = static_cast<char>(f);
        ++i;
    }
    l.pos = i;
    return n;
}

// The end of an operand text taken one character at a time (from where the line stops being
// plain): n characters are in buf already.
int32_t finish_operand_text(AsmState& a, char* buf, int32_t n, bool* spaces) {
    int32_t c = statement_char(a);
    if (n == 0)
        while (c == ' ') c = statement_char(a);
    while (c != '\n') {
        // A line holds at most SOURCE_LINE_MAX characters, so this bound is never reached.
        if (n < TEXT_BUF - 2) buf[n++] = static_cast<char>(c);
        if (c == ' ') *spaces = true;
        c = statement_char(a);
    }
    return n;
}

// The operand text on the plain part of the line; -1 where that part ends before the operand
// does (the caller goes on a character at a time from there).
int32_t take_operand_text(AsmState& a, char* buf, bool* spaces) {
    SourceLine& l = a.line;
    const char* t = l.text.data();
    const int32_t e = l.plain_end;
    int32_t i = l.pos;
    int32_t q = a.quote_state;
    int32_t n = 0;
    while (i < e && t[i] == ' ') ++i;
    for (;;) {
        // Runs of ordinary characters in tight loops; the others one at a time below.
        if (q == 0) {
            for (uint8_t f; i < e && (f = CHARS.plain_fold[static_cast<uint8_t>(t[i])]) != 0; ++i)
                buf[n++] = static_cast<char>(f);
        } else if (q == ')') {
            for (uint8_t f; i < e && (f = CHARS.paren_fold[static_cast<uint8_t>(t[i])]) != 0; ++i)
                buf[n++] = static_cast<char>(f);
        }
        if (i == e) {
            l.pos = i;
            a.quote_state = q;
            return -1 - n;
        }
        const uint8_t c = static_cast<uint8_t>(t[i++]);
        if (q == 0) {
            const uint8_t role = CHARS.role[c];
            if (role == ROLE_PLAIN) {
                buf[n++] = static_cast<char>(CHARS.fold[c]);
                continue;
            }
            if (role == ROLE_END) break;
            if (role == ROLE_COMMENT) {
                l.pos = i;
                a.quote_state = 0;
                skip_comment(a);
                return n;
            }
            if (role == ROLE_SPACE) *spaces = true;
            if (role == ROLE_OPEN) q = c == '(' ? ')' : c;
            buf[n++] = static_cast<char>(c);
            continue;
        }
        if (c == q) {
            q = 0;
        } else if (c == '\n') {
            break;
        } else if (q == ')') {
            buf[n++] = static_cast<char>(CHARS.fold[c]);
            *spaces |= c == ' ';
            continue;
        }
        *spaces |= c == ' ';
        buf[n++] = static_cast<char>(c);
    }
    l.pos = i;
    a.quote_state = q;
    return n;
}

// The operand text of a marked line (see SourceLine::marks), found on its marks and copied in
// blocks: what take_operand_text would take, and where it would leave the line. -1 (nothing
// taken) where the line is not marked or is used up, a quote is open or comes, or a parenthesis
// stays open to the line's end.
int32_t take_marked_operand(AsmState& a, char* buf, bool* spaces) {
    SourceLine& l = a.line;
    int32_t i = l.pos;
    if (!l.marked || a.quote_state != 0 || i >= l.len) return -1;
    const char* t = l.text.data();
    while (t[i] == ' ') ++i;  // the line feed stops it
    const int32_t begin = i;
    // Every search finds a mark: the line feed at len - 1 (< 64) is one.
    bool in_parens = false;
    bool spaced = false;
    for (bool open = true; open;) {
        const int32_t x = std::countr_zero(l.marks & (~uint64_t{0} << i));
        i = x + 1;
        switch (t[x]) {
        case ' ': spaced = true; break;
        case '(': in_parens = true; break;
        case ')': in_parens = false; break;
        case '\'':
        case '"':
            if (!in_parens) return -1;
            break;
        case '\n':
            if (in_parens) return -1;
            l.pos = i;
            open = false;
            break;
        default:  // ',' or ';'
            if (in_parens) break;
            // A comment is taken to the line's end with its line feed.
            l.pos = t[x] == ';' ? l.len : i;
            open = false;
        }
    }
    const int32_t n = i - 1 - begin;
    copy_folded(t + begin, static_cast<size_t>(n), buf);
    *spaces = spaced;
    return n;
}

}  // namespace

int32_t read_raw_char(AsmState& a) { return raw_char(a); }

int32_t read_char(AsmState& a) { return statement_char(a); }

void squeeze_operand(AsmState& a, char* buf) {
    int32_t out = 0;
    int32_t quote = 0;
    bool after_space = false;
    for (int32_t in = 0; buf[in] != 0; ++in) {
        int32_t c = static_cast<uint8_t>(buf[in]);
        if (quote != 0) {
            if (c == quote) quote = 0;
            buf[out++] = static_cast<char>(c);
            continue;
        }
        if (c == ' ') {
            after_space = true;
            continue;
        }
        if (after_space && is_name_char(c) && out > 0 && is_name_char(static_cast<uint8_t>(buf[out - 1])) &&
            !is_detached_suffix(buf + in))
            fatal_error(a, RC_BAD_SPACE);
        after_space = false;
        if (is_quote(c)) quote = c;
        buf[out++] = static_cast<char>(c);
    }
    buf[out] = 0;
    buf[out + 1] = 0;
}

namespace {

// The operand text in buf squeezed; its new length.
[[gnu::noinline]] int32_t squeeze_operand_text(AsmState& a, char* buf) {
    squeeze_operand(a, buf);
    return static_cast<int32_t>(std::strlen(buf));
}

// The end of an operand text of n characters taken from line position begin: its two zero
// bytes, its place noted, and the squeeze where it holds a space (without one the squeeze would
// leave it as it is); its length.
inline int32_t end_operand_text(AsmState& a, char* buf, int32_t n, int32_t begin, bool spaces) {
    buf[n] = 0;
    buf[n + 1] = 0;
    note_operand(a, begin);
    return n > 0 && spaces ? squeeze_operand_text(a, buf) : n;
}

// read_operand_text on any line the marks do not serve.
[[gnu::noinline]] int32_t read_operand_text_general(AsmState& a, char* buf) {
    const int32_t begin = a.line.pos;
    bool spaces = false;
    int32_t n = take_operand_text(a, buf, &spaces);
    if (n < 0) n = finish_operand_text(a, buf, -1 - n, &spaces);
    return end_operand_text(a, buf, n, begin, spaces);
}

}  // namespace

int32_t read_operand_text(AsmState& a, char* buf) {
    const int32_t begin = a.line.pos;
    bool spaces = false;
    int32_t n = take_marked_operand(a, buf, &spaces);
    if (n < 0) return read_operand_text_general(a, buf);
    return end_operand_text(a, buf, n, begin, spaces);
}

void reader_start_source(AsmState& a) {
    a.src.pos = a.src.len = 0;
    a.src.failed = false;
    SourceLine& l = a.line;
    l.loaded = false;
    l.marked = false;
    l.at_end = false;
    l.plain_end = 0;
    a.src.peek();  // the first read: a failure shows in a.src.failed
}

void reader_start_pass(AsmState& a) {
    SourceLine& l = a.line;
    l.pos = 0;
    l.plain_end = 0;
    l.loaded = false;
    l.marked = false;
}

namespace {

// The statement word of the usual line, read in place: outside quotes, on a line without tabs
// or carriage returns made spaces, spaces, a name that is no prefix word and then the line end
// or spaces not followed by ':' or '='. Takes what the reading character by character would
// take; false (nothing taken) for any other line, which that reading then reads.
bool read_plain_statement_word(AsmState& a, char* w) {
    SourceLine& l = a.line;
    if (a.quote_state != 0) return false;
    if (!l.loaded) {
        if (l.at_end) return false;
        load_line(a.src, l);
    }
    if (l.has_made_spaces) return false;
    const char* t = l.text.data();
    const int32_t e = l.plain_end;
    int32_t i = l.pos;
    while (i < e && t[i] == ' ') ++i;
    if (i == e || !CHARS.name_start[static_cast<uint8_t>(t[i])]) return false;
    int32_t n = 0;
    if (l.marked) {
        // The line feed at its end stops the name.
        for (uint8_t f; (f = CHARS.name_fold[static_cast<uint8_t>(t[i])]) != 0; ++i) w[n++] = static_cast<char>(f);
    } else {
        for (uint8_t f; i < e && (f = CHARS.name_fold[static_cast<uint8_t>(t[i])]) != 0; ++i)
            w[n++] = static_cast<char>(f);
    }
    if (i == e) return false;
    if (t[i] == '\n') {
        w[n] = 0;
        l.pos = i + 1;
        return true;
    }
    if (t[i] != ' ') return false;
    int32_t j = i + 1;
    while (j < e && t[j] == ' ') ++j;
    if (j == e || t[j] == ':' || t[j] == '=') return false;
    const std::string_view word(w, static_cast<size_t>(n));
    if (prefix_of(word) != PREFIX_NONE) return false;
    w[n] = 0;
    l.pos = j;
    return true;
}

}  // namespace

int32_t read_statement_word(AsmState& a, bool define_labels) {
    char* w = a.word.data();
    a.pending_prefix = PREFIX_NONE;
    enter_include(a);
    a.line.plain_word = read_plain_statement_word(a, w);
    if (a.line.plain_word) return 1;
    for (;;) {
        w[0] = 0;
        int32_t c = statement_char(a);
        while (c == ' ') {
            pass_spaces(a);
            c = statement_char(a);
        }
        if (a.line.at_end) {
            // The end of an included file goes on after the include; that of the main file ends
            // the pass. A prefix word at the end of a file is dropped either way.
            if (!leave_include(a)) return 0;
            a.pending_prefix = PREFIX_NONE;
            continue;
        }
        if (c == '\n') return 1;
        if (!is_name_start(c)) note_column(a), fatal_error(a, RC_BAD_STATEMENT_START);
        int32_t n = 0;
        while (is_name_char(c)) {
            if (n < TEXT_BUF - 3) w[n++] = static_cast<char>(c);
            n = take_name_chars(a, w, n);
            c = statement_char(a);
        }
        if (c == ' ') {
            consume_spaces(a);
            if (raw_next(a) == ':' || raw_next(a) == '=') c = statement_char(a);
        }
        if (c == '=') {
            consume_spaces(a);
            w[n] = w[0];
            w[n + 1] = 0;
            if (raw_next(a) == '=') {
                statement_char(a);
                w[0] = ':';
            } else {
                w[0] = '=';
            }
            return 1;
        }
        w[n] = 0;
        if (c == '\n') return 1;
        if (c != ' ') {
            if (c != ':') note_column(a), fatal_error(a, RC_BAD_AFTER_NAME);
            consume_spaces(a);
            int32_t kind = SYM_BLOCK;
            if (raw_next(a) == ':') {
                statement_char(a);
                kind = SYM_GLOBAL;
            }
            if (define_labels) {
                if (w[0] == '_') kind = SYM_LOCAL;
                define_symbol(a, std::string_view(w, static_cast<size_t>(n)), address_counter(a), kind);
            }
            continue;
        }
        if (a.pending_prefix != PREFIX_NONE) return 1;
        int32_t prefix = prefix_of(std::string_view(w, static_cast<size_t>(n)));
        if (prefix == PREFIX_NONE) return 1;
        a.pending_prefix = prefix;
    }
}

void skip_line(AsmState& a) {
    const int32_t cur = cur_char(a);
    if (cur == '\n' || cur == -1) return;
    for (;;) {
        const int32_t c = raw_char(a);
        if (c == '\n') return;
        if (c == ';' && a.quote_state == 0) {
            skip_comment(a);
            return;
        }
        if (c == a.quote_state) {
            a.quote_state = 0;
        } else if (a.quote_state == 0) {
            if (is_quote(c))
                a.quote_state = c;
            else if (c == '(')
                a.quote_state = ')';
        }
    }
}

void end_statement(AsmState& a) {
    SourceLine& l = a.line;
    int32_t cur = cur_char(a);
    if (cur != '\n' && cur != -1) {
        pass_spaces(a);
        while (statement_char(a) == ' ') {}
        cur = cur_char(a);
        if (cur != '\n' && cur != -1) note_column(a), fatal_error(a, RC_TEXT_LEFT_ON_LINE);
    }
    if (a.place.warnings_open != 0) complete_warnings(a);
    if (a.pass2) list_source_line(a, l.text.data(), l.pos);
    // The next line may be read (after the end of the source nothing more is).
    l.loaded = false;
    l.marked = false;
    l.pos = 0;
    l.plain_end = 0;
    ++a.line_number;
}

std::string current_line_text(AsmState& a) {
    const SourceLine& l = a.line;
    if (l.pos == 0) return std::string();  // between lines: none is being read
    // The whole line is held (its first SOURCE_LINE_MAX characters at least).
    int32_t n = l.len < SOURCE_LINE_MAX ? l.len : SOURCE_LINE_MAX;
    if (n > 0 && l.text[static_cast<size_t>(n) - 1] == '\n') --n;
    return std::string(l.text.data(), static_cast<size_t>(n));
}
