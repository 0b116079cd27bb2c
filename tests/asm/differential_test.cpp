// Differential check against GNU as: every row of tests/asm/diff/*.tsv is assembled by zvasm
// and by GNU as, both images are disassembled by objdump, and the instructions must agree.
//
//   mode<TAB>zvasm statement<TAB>GNU as statement (intel syntax, noprefix)
//   32	add.l r1,{M}	add {M}, edx
//
// `{M}` stands for every memory form of the operand syntax (all 16- and 32-bit kinds, every
// legal base and index register, all scales, byte/word/dword displacements, each segment
// suffix); `{MB}`, `{MW}`, `{MD}` give the GNU side "byte ptr", "word ptr", "dword ptr" in front.
// All rows of one file and mode go into one zvasm source and one GNU source, separated by an
// int3 byte, so that one objdump run per side splits back into rows. Memory operands in the
// disassembly are compared by meaning (effective segment, registers with scales, displacement
// value), so that equivalent encodings (disp8 or disp32, base and index exchanged) agree, and
// everything else is compared as text. Every row's statement word must be one zvasm knows: a
// misspelt word fails the test and is named, so that no row drops out unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "asm/core/messages.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// ---- the memory forms --------------------------------------------------------------------

struct MemForm {
    std::string zv;   // zvasm operand text
    std::string gnu;  // GNU address, segment included
    bool addr16;      // 16-bit address form
};

// ORDER: logical r0..r7.
constexpr const char* REG32[8] = {"eax", "edx", "ecx", "ebx", "ebp", "esi", "edi", "esp"};
constexpr const char* REG16[8] = {"", "", "", "bx", "bp", "si", "di", ""};
constexpr const char* SEG_NAMES[8] = {"ds", "es", "fs", "gs", "", "", "cs", "ss"};
constexpr int SEG_DIGITS[6] = {0, 1, 2, 3, 6, 7};

std::string hex_text(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

std::string disp_text(int32_t d) {
    if (d == 0) return "";
    return (d < 0 ? "-" : "+") + std::to_string(d < 0 ? -static_cast<int64_t>(d) : d);
}

std::string seg_suffix(int s) { return s < 0 ? "" : "{s" + std::to_string(s) + "}"; }
std::string seg_name(int s) { return SEG_NAMES[s < 0 ? 0 : s]; }

// One form: the zvasm text is written by the caller, the GNU text follows from the meaning.
// base/index are logical registers (-1: none); scale 1, 2, 4 or 8.
MemForm mem32(const std::string& zv_front, int base, int index, int scale, int32_t disp, int seg) {
    std::string zv = zv_front + "(";
    if (base >= 0) zv += "r" + std::to_string(base);
    if (index >= 0) zv += std::string(base >= 0 ? "," : "") + "r" + std::to_string(index);
    if (index >= 0 && scale > 1) zv += "*" + std::to_string(scale);
    zv += ")" + seg_suffix(seg);
    // ESP cannot be an index: as a pair without scale it is written first.
    if (scale == 1 && index == 7) std::swap(base, index);
    std::string g = seg_name(seg) + ":[";
    if (base >= 0) g += REG32[base];
    if (index >= 0) g += std::string(base >= 0 ? "+" : "") + REG32[index] + "*" + std::to_string(scale);
    g += disp_text(disp) + "]";
    return {zv, g, false};
}

MemForm mem16(const std::string& zv_front, int base, int index, int32_t disp, int seg) {
    std::string zv = zv_front + "(r" + std::to_string(base) + ".w";
    if (index >= 0) zv += ",r" + std::to_string(index) + ".w";
    zv += ")" + seg_suffix(seg);
    std::string g = seg_name(seg) + ":[" + REG16[base];
    if (index >= 0) g += std::string("+") + REG16[index];
    g += disp_text(disp) + "]";
    return {zv, g, true};
}

MemForm absolute(const std::string& zv, uint32_t addr, bool addr16, int seg) {
    return {zv + seg_suffix(seg), seg_name(seg) + ":" + hex_text(addr), addr16};
}

// Every memory form, in the given segment mode.
std::vector<MemForm> memory_forms(int mode) {
    std::vector<MemForm> f;
    const int none = -1;
    // absolute addresses: a plain one is 16-bit in seg16 mode, ".l" forces 32 bits
    f.push_back(absolute("$1234", 0x1234, mode == 16, none));
    f.push_back(absolute("$1234.l", 0x1234, false, none));
    f.push_back(absolute("$12345678", 0x12345678, false, none));
    f.push_back(absolute("$fff0.w", 0xfff0, true, none));
    // one register: without, with byte and with dword displacement
    for (int r = 0; r < 8; ++r) {
        f.push_back(mem32("", r, none, 1, 0, none));
        f.push_back(mem32("-5.b", r, none, 1, -5, none));
        f.push_back(mem32("$1234", r, none, 1, 0x1234, none));
    }
    f.push_back(mem32("-$100.l", 3, none, 1, -0x100, none));
    f.push_back(mem32("127.b", 6, none, 1, 127, none));
    f.push_back(mem32("-128.b", 5, none, 1, -128, none));
    // base and index without scale: every legal pair, and displacements on a spread of pairs
    for (int b = 0; b < 8; ++b) {
        for (int i = 0; i < 8; ++i)
            if (!(b == 7 && i == 7)) f.push_back(mem32("", b, i, 1, 0, none));
        for (int i : {(b + 3) % 8, 4, 7}) {
            if (b == 7 && i == 7) continue;
            f.push_back(mem32("5.b", b, i, 1, 5, none));
            f.push_back(mem32("$1000", b, i, 1, 0x1000, none));
        }
    }
    // scaled index: every base, every index, each displacement size
    for (int s : {2, 4, 8}) {
        for (int b = 0; b < 8; ++b) {
            const int i = (b + 5) % 8 == 7 ? 0 : (b + 5) % 8;
            const int i2 = (b + 2) % 8 == 7 ? 1 : (b + 2) % 8;
            f.push_back(mem32("", b, i, s, 0, none));
            f.push_back(mem32("-2.b", b, i2, s, -2, none));
            f.push_back(mem32("$10000", b, i, s, 0x10000, none));
        }
        for (int i = 0; i < 7; ++i) {
            f.push_back(mem32("", 3, i, s, 0, none));
            f.push_back(mem32("$20", none, i, s, 0x20, none));
        }
    }
    f.push_back(mem32("8", 4, none, 1, 8, none));
    f.push_back(mem32("-8.l", 4, none, 1, -8, none));
    // 16-bit forms
    for (int r : {3, 5, 6}) f.push_back(mem16("", r, none, 0, none));
    for (int r = 3; r <= 6; ++r) {
        f.push_back(mem16("-5.b", r, none, -5, none));
        f.push_back(mem16("$1234", r, none, 0x1234, none));
    }
    f.push_back(mem16("-$100.w", 4, none, -0x100, none));
    for (int b : {3, 4}) {
        for (int i : {5, 6}) {
            f.push_back(mem16("", b, i, 0, none));
            f.push_back(mem16("7.b", b, i, 7, none));
            f.push_back(mem16("$1234", b, i, 0x1234, none));
            f.push_back(mem16("-2.w", b, i, -2, none));
        }
    }
    // each segment suffix on the forms whose default segment or normalisation depends on it
    for (int s : SEG_DIGITS) {
        f.push_back(absolute("$1234", 0x1234, mode == 16, s));
        f.push_back(absolute("$12345678", 0x12345678, false, s));
        f.push_back(mem32("", 3, none, 1, 0, s));
        f.push_back(mem32("", 4, none, 1, 0, s));
        f.push_back(mem32("", 7, none, 1, 0, s));
        f.push_back(mem32("$1234", 4, none, 1, 0x1234, s));
        f.push_back(mem32("1.b", 4, none, 1, 1, s));
        f.push_back(mem32("", 3, 5, 1, 0, s));
        f.push_back(mem32("", 4, 3, 1, 0, s));
        f.push_back(mem32("", 3, 4, 1, 0, s));
        f.push_back(mem32("", 7, 4, 1, 0, s));
        f.push_back(mem32("", 4, 7, 1, 0, s));
        f.push_back(mem32("1.b", 4, 3, 1, 1, s));
        f.push_back(mem32("1.b", 3, 4, 1, 1, s));
        f.push_back(mem32("$10", 4, 5, 1, 0x10, s));
        f.push_back(mem32("$10", 5, 4, 1, 0x10, s));
        f.push_back(mem32("", 3, 5, 4, 0, s));
        f.push_back(mem32("", 4, 5, 2, 0, s));
        f.push_back(mem32("$10.l", none, 5, 8, 0x10, s));
        f.push_back(mem16("", 3, none, 0, s));
        f.push_back(mem16("0.b", 4, none, 0, s));
        f.push_back(mem16("", 4, 5, 0, s));
        f.push_back(mem16("$10", 5, none, 0x10, s));
        f.push_back(absolute("$1234.w", 0x1234, true, s));
    }
    return f;
}

// ---- table rows --------------------------------------------------------------------------

struct Row {
    std::string file;
    int line = 0;
    int mode = 32;
    std::string zv;
    std::string gnu;
};

// One statement as both assemblers see it, traced back to its row.
struct Item {
    const Row* row;
    std::string zv;
    std::string gnu;
};

std::vector<Row> read_rows(const fs::path& path) {
    std::vector<Row> rows;
    std::ifstream in(path);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t t1 = line.find('\t');
        size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos) {
            ADD_FAILURE() << path.filename().string() << ":" << n << ": not three tab-separated fields";
            continue;
        }
        Row r;
        r.file = path.filename().string();
        r.line = n;
        r.mode = std::atoi(line.substr(0, t1).c_str());
        r.zv = line.substr(t1 + 1, t2 - t1 - 1);
        r.gnu = line.substr(t2 + 1);
        if (r.mode != 16 && r.mode != 32) {
            ADD_FAILURE() << r.file << ":" << n << ": mode must be 16 or 32";
            continue;
        }
        rows.push_back(r);
    }
    return rows;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

bool has_placeholder(const std::string& s) { return s.find("{M") != std::string::npos; }

// Where an address-size prefix goes in a GNU statement: after a lock or repeat prefix, which
// come first in the byte order.
size_t prefix_end(const std::string& g) {
    size_t p = 0;
    for (const char* w : {"lock ", "rep ", "repe ", "repz ", "repne ", "repnz "})
        if (g.compare(p, std::strlen(w), w) == 0) p += std::strlen(w);
    return p;
}

Item expand(const Row& row, const MemForm& f) {
    std::string zv = row.zv;
    for (const char* ph : {"{MB}", "{MW}", "{MD}", "{M}"}) replace_all(zv, ph, f.zv);
    std::string g = row.gnu;
    replace_all(g, "{MB}", "byte ptr " + f.gnu);
    replace_all(g, "{MW}", "word ptr " + f.gnu);
    replace_all(g, "{MD}", "dword ptr " + f.gnu);
    replace_all(g, "{M}", f.gnu);
    if (f.addr16 != (row.mode == 16)) g.insert(prefix_end(g), f.addr16 ? "addr16 " : "addr32 ");
    return {&row, zv, g};
}

// ---- the two assemblers and objdump -----------------------------------------------------

bool tool_present(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

AsmResult zvasm_alone(int mode, const std::string& statement) {
    return assemble("seg" + std::to_string(mode) + "\n " + statement + "\n");
}

// Why zvasm does not know the row's statement word ("Unbekannter Opcode"), or "" when it does.
// The statement is tried alone with a plain memory operand in place of the forms.
std::string unknown_word(const Row& r) {
    std::string sample = r.zv;
    for (const char* ph : {"{MB}", "{MW}", "{MD}", "{M}"}) replace_all(sample, ph, "(r3)");
    const AsmResult result = zvasm_alone(r.mode, sample);
    if (result.report.message != MSG_UNKNOWN_OPCODE) return "";
    return r.file + ":" + std::to_string(r.line) + ": statement word of \"" + r.zv + "\" unknown to zvasm (report " +
           std::to_string(result.report.code) + ")";
}

// Assembles all items with zvasm; an item that stops the run is reported and dropped.
bool zvasm_items(int mode, std::vector<Item>& items, std::string& code, std::vector<std::string>& errors) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string src = "seg" + std::to_string(mode) + "\n";
        for (const Item& it : items) src += " " + it.zv + "\n dc.b $cc\n";
        AsmResult r = assemble(src);
        if (r.report.code == 0) {
            code.assign(r.code.begin(), r.code.end());
            return true;
        }
        const int k = (r.report.line - 2) / 2;
        if (k < 0 || k >= static_cast<int>(items.size())) {
            errors.push_back("zvasm stopped with code " + std::to_string(r.report.code) + " at line " +
                             std::to_string(r.report.line));
            return false;
        }
        const Item& bad = items[k];
        errors.push_back(bad.row->file + ":" + std::to_string(bad.row->line) + ": zvasm stops with code " +
                         std::to_string(r.report.code) + " on \"" + bad.zv + "\"");
        items.erase(items.begin() + k);
    }
    return false;
}

// Assembles all items with GNU as; lines it refuses are reported and dropped.
bool gnu_items(int mode, const fs::path& dir, std::vector<Item>& items, std::string& code,
               std::vector<std::string>& errors) {
    const fs::path src = dir / "g.s", obj = dir / "g.o", bin = dir / "g.bin", err = dir / "g.err";
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string text = ".intel_syntax noprefix\n.code" + std::to_string(mode) + "\n";
        for (const Item& it : items) text += it.gnu + "\nint3\n";
        write_file(src, text);
        std::string cmd = "as --32 -o " + obj.string() + " " + src.string() + " 2>" + err.string();
        if (std::system(cmd.c_str()) == 0) {
            cmd = "objcopy -O binary -j .text " + obj.string() + " " + bin.string();
            if (std::system(cmd.c_str()) != 0) return false;
            code = read_file(bin);
            return true;
        }
        // "g.s:LINE: Error: ..." names the source line; item k is on line 3 + 2k.
        std::istringstream in(read_file(err));
        std::string line;
        std::vector<int> bad;
        while (std::getline(in, line)) {
            size_t c1 = line.find(".s:");
            if (c1 == std::string::npos || line.find("Error") == std::string::npos) continue;
            const int k = (std::atoi(line.c_str() + c1 + 3) - 3) / 2;
            if (k < 0 || k >= static_cast<int>(items.size())) continue;
            errors.push_back(items[k].row->file + ":" + std::to_string(items[k].row->line) + ": GNU as refuses \"" +
                             items[k].gnu + "\": " + line.substr(line.find("Error")));
            bad.push_back(k);
        }
        if (bad.empty()) return false;
        std::sort(bad.begin(), bad.end());
        bad.erase(std::unique(bad.begin(), bad.end()), bad.end());
        for (auto k = bad.rbegin(); k != bad.rend(); ++k) items.erase(items.begin() + *k);
    }
    return false;
}

// The instruction texts of a flat image, one per instruction.
std::vector<std::string> disassemble(int mode, const fs::path& dir, const std::string& code, const char* name) {
    const fs::path bin = dir / name, out = dir / (std::string(name) + ".txt");
    write_file(bin, code);
    std::string cmd = std::string("objdump -D -b binary -m ") + (mode == 16 ? "i8086" : "i386") +
                      " -M intel --insn-width=16 " + bin.string() + " >" + out.string() + " 2>/dev/null";
    std::vector<std::string> texts;
    if (std::system(cmd.c_str()) != 0) return texts;
    std::istringstream in(read_file(out));
    std::string line;
    while (std::getline(in, line)) {
        size_t t1 = line.find(":\t");
        if (t1 == std::string::npos) continue;
        size_t t2 = line.find('\t', t1 + 2);
        if (t2 == std::string::npos) continue;
        std::string text;
        for (char c : line.substr(t2 + 1)) {
            if (c == ' ' || c == '\t') {
                if (!text.empty() && text.back() != ' ') text.push_back(' ');
            } else {
                text.push_back(c);
            }
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        texts.push_back(text);
    }
    return texts;
}

// ---- comparing memory operands by meaning ------------------------------------------------

bool is_reg16(const std::string& r) { return r == "bx" || r == "bp" || r == "si" || r == "di"; }

// "[ebx+esi*4-0x8]" with its segment ("" when none was printed) -> "ds:[ebx*1+esi*4+0xfffffff8]".
std::string canonical_address(const std::string& seg, const std::string& inside) {
    std::vector<std::string> terms;
    uint32_t disp = 0;
    bool stack_base = false, narrow = false;
    size_t p = 0;
    while (p < inside.size()) {
        bool neg = false;
        if (inside[p] == '+' || inside[p] == '-') neg = inside[p++] == '-';
        size_t q = p;
        while (q < inside.size() && inside[q] != '+' && inside[q] != '-') ++q;
        std::string term = inside.substr(p, q - p);
        p = q;
        if (term.rfind("0x", 0) == 0) {
            uint32_t v = static_cast<uint32_t>(std::strtoul(term.c_str() + 2, nullptr, 16));
            disp += neg ? 0u - v : v;
        } else if (term.find('*') != std::string::npos) {
            narrow = narrow || is_reg16(term.substr(0, term.find('*')));
            terms.push_back(term);
        } else {
            narrow = narrow || is_reg16(term);
            stack_base = stack_base || term == "ebp" || term == "esp" || term == "bp";
            terms.push_back(term + "*1");
        }
    }
    if (narrow) disp &= 0xFFFFu;
    std::sort(terms.begin(), terms.end());
    std::string s = (seg.empty() ? (stack_base ? "ss" : "ds") : seg) + ":[";
    for (size_t i = 0; i < terms.size(); ++i) s += (i ? "+" : "") + terms[i];
    if (disp != 0) s += "+" + hex_text(disp);
    return s + "]";
}

bool is_seg_at(const std::string& s, size_t i) {
    return i + 2 < s.size() && s[i + 1] == 's' && s[i + 2] == ':' &&
           std::string("cdefgs").find(s[i]) != std::string::npos &&
           (i == 0 || !std::isalnum(static_cast<unsigned char>(s[i - 1])));
}

std::string canonical_insn(const std::string& text) {
    // objdump shows a DS prefix on an indirect branch as "notrack" and then prints no segment.
    std::string s = text;
    std::string implied_seg;
    const size_t nt = s.find("notrack ");
    if (nt != std::string::npos) {
        s.erase(nt, 8);
        implied_seg = "ds";
    }
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        std::string seg = s[i] == '[' ? implied_seg : "";
        size_t j = i;
        if (is_seg_at(s, i)) {
            seg = s.substr(i, 2);
            j = i + 3;
        }
        if (j < s.size() && s[j] == '[') {
            size_t close = s.find(']', j);
            if (close == std::string::npos) break;
            out += canonical_address(seg, s.substr(j + 1, close - j - 1));
            i = close + 1;
        } else if (!seg.empty() && s.compare(j, 2, "0x") == 0) {
            size_t end = j + 2;
            while (end < s.size() && std::isxdigit(static_cast<unsigned char>(s[end]))) ++end;
            out += seg + ":" + hex_text(static_cast<uint32_t>(std::strtoul(s.c_str() + j + 2, nullptr, 16)));
            i = end;
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

// The processor takes the legacy prefixes in any order, and GNU as writes the address-size
// prefix before lock: the leading prefix words are compared as a sorted set.
std::string sort_prefix_words(const std::string& s) {
    static const char* const PREFIXES[] = {"lock",  "rep",    "repz",   "repnz",  "repe",
                                           "repne", "addr16", "addr32", "data16", "data32"};
    std::vector<std::string> words;
    size_t p = 0;
    for (;;) {
        size_t sp = s.find(' ', p);
        if (sp == std::string::npos) break;
        std::string w = s.substr(p, sp - p);
        if (std::find(std::begin(PREFIXES), std::end(PREFIXES), w) == std::end(PREFIXES)) break;
        words.push_back(w);
        p = sp + 1;
    }
    std::sort(words.begin(), words.end());
    std::string out;
    for (const std::string& w : words) out += w + " ";
    return out + s.substr(p);
}

// Splits the instruction texts at the int3 separators: one group per item.
std::vector<std::string> split_groups(const std::vector<std::string>& texts) {
    std::vector<std::string> groups;
    std::string cur;
    for (const std::string& t : texts) {
        if (t == "int3") {
            groups.push_back(cur);
            cur.clear();
            continue;
        }
        cur += (cur.empty() ? "" : " ; ") + sort_prefix_words(canonical_insn(t));
    }
    return groups;
}

// ---- the test ----------------------------------------------------------------------------

struct Totals {
    int rows = 0;
    long compared = 0;
    int failures = 0;
    int reported = 0;
    std::map<std::string, int> disagreeing;  // "file:line" -> disagreeing instructions
};

void report_failure(Totals& t, const std::string& what) {
    ++t.failures;
    if (++t.reported <= 200) ADD_FAILURE() << what;
}

// One failure per row: the first disagreeing instruction, then only counted.
void report_disagreement(Totals& t, const Item& it, const std::string& what) {
    const std::string where = it.row->file + ":" + std::to_string(it.row->line);
    if (t.disagreeing[where]++ == 0) {
        report_failure(t, where + ": " + what);
        return;
    }
    ++t.failures;
}

void run_group(int mode, const std::vector<const Row*>& rows, const fs::path& dir, Totals& t) {
    const std::vector<MemForm> forms = memory_forms(mode);
    std::vector<Item> items;
    for (const Row* r : rows) {
        if (!has_placeholder(r->zv)) {
            items.push_back({r, r->zv, r->gnu});
            continue;
        }
        for (const MemForm& f : forms) items.push_back(expand(*r, f));
    }
    std::vector<Item> zv_items = items, gnu_items_kept = items;
    std::string zv_code, gnu_code;
    std::vector<std::string> zv_errors, gnu_errors;
    std::vector<std::string> zv_groups, gnu_groups;
    // GNU as and its objdump run beside the in-process zvasm side.
    auto gnu_side = std::async(std::launch::async, [&] {
        if (!gnu_items(mode, dir, gnu_items_kept, gnu_code, gnu_errors)) return false;
        gnu_groups = split_groups(disassemble(mode, dir, gnu_code, "g2.bin"));
        return true;
    });
    const bool zv_ok = zvasm_items(mode, zv_items, zv_code, zv_errors);
    if (zv_ok) zv_groups = split_groups(disassemble(mode, dir, zv_code, "z.bin"));
    const bool gnu_ok = gnu_side.get();
    for (const std::string& e : zv_errors) report_failure(t, e);
    for (const std::string& e : gnu_errors) report_failure(t, e);
    if (!zv_ok || !gnu_ok) {
        report_failure(t, "group of mode " + std::to_string(mode) + " could not be assembled");
        return;
    }
    // Only items that both sides assembled are compared.
    auto key = [](const Item& it) {
        return it.zv + "\x01" + it.gnu + "\x01" + it.row->file + std::to_string(it.row->line);
    };
    size_t zi = 0, gi = 0;
    while (zi < zv_items.size() && gi < gnu_items_kept.size()) {
        if (key(zv_items[zi]) != key(gnu_items_kept[gi])) {
            // One side dropped this item: skip it on the other.
            if (std::find_if(gnu_items_kept.begin() + gi, gnu_items_kept.end(),
                             [&](const Item& x) { return key(x) == key(zv_items[zi]); }) == gnu_items_kept.end())
                ++zi;
            else
                ++gi;
            continue;
        }
        const Item& it = zv_items[zi];
        if (zi >= zv_groups.size() || gi >= gnu_groups.size()) {
            report_failure(t, it.row->file + ":" + std::to_string(it.row->line) +
                                  ": disassembly lost step (separator swallowed) at \"" + it.zv + "\"");
            return;
        }
        ++t.compared;
        if (zv_groups[zi] != gnu_groups[gi])
            report_disagreement(t, it,
                                "\"" + it.zv + "\" vs \"" + it.gnu + "\"\n  zvasm:  " + zv_groups[zi] +
                                    "\n  GNU as: " + gnu_groups[gi]);
        ++zi;
        ++gi;
    }
}

TEST(Differential, AgreesWithGnuAs) {
    ASSERT_TRUE(tool_present("as") && tool_present("objdump") && tool_present("objcopy"))
        << "GNU as, objcopy or objdump not installed (binutils in .ci/packages)";
    const fs::path diff_dir = fs::path(ZV_SOURCE_DIR) / "tests" / "asm" / "diff";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(diff_dir))
        if (e.path().extension() == ".tsv") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no tests/asm/diff/*.tsv";

    char tmpl[] = "/tmp/zvdiffXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    Totals t;
    for (const fs::path& file : files) {
        const std::vector<Row> rows = read_rows(file);
        for (int mode : {16, 32}) {
            std::vector<const Row*> group;
            for (const Row& r : rows) {
                if (r.mode != mode) continue;
                // A misspelt word fails here instead of dropping the row's coverage.
                if (const std::string why = unknown_word(r); !why.empty()) {
                    report_failure(t, why);
                    continue;
                }
                group.push_back(&r);
            }
            t.rows += static_cast<int>(group.size());
            if (!group.empty()) run_group(mode, group, dir, t);
        }
    }
    fs::remove_all(dir);
    for (const auto& [where, count] : t.disagreeing)
        std::printf("differential: %s disagrees %d times\n", where.c_str(), count);
    std::printf("differential: %d rows, %ld instructions compared, %s\n", t.rows, t.compared,
                t.failures == 0 ? "all agree" : (std::to_string(t.failures) + " failures").c_str());
}

}  // namespace

namespace {

// A row whose statement word zvasm does not know is named with its file and line.
TEST(Differential, RowsWithUnknownWordsAreNamed) {
    struct Case {
        Row row;
        const char* why;  // the beginning of the failure text; "" for a known word
    };
    const Case cases[] = {
        {{"t.tsv", 1, 32, "addd.l r1,{M}", "add dword ptr {M}, edx"}, "t.tsv:1: statement word of \"addd.l r1,{M}\""},
        {{"t.tsv", 2, 32, "add.l r1,{M}", "add dword ptr {M}, edx"}, ""},
        {{"t.tsv", 3, 16, "lock xadd.w r1,{M}", "lock xadd word ptr {M}, dx"}, ""},
        {{"t.tsv", 4, 16, "zzz.b (r3.w)", "nop"}, "t.tsv:4: statement word of \"zzz.b (r3.w)\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.zv);
        const std::string why = unknown_word(c.row);
        EXPECT_TRUE(why.starts_with(c.why)) << why;
        EXPECT_EQ(why.empty(), *c.why == 0) << why;
    }
}

// Memory operands in objdump's text are compared by meaning.
TEST(Differential, CanonicalAddresses) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    const Row rows[] = {
        {"add eax,DWORD PTR [ebp*1+0x8]", "add eax,DWORD PTR ds:[ebp+0x8]", true},
        {"add eax,DWORD PTR [ebp+0x8]", "add eax,DWORD PTR ds:[ebp+0x8]", false},
        {"add eax,DWORD PTR [esi+ebp*1]", "add eax,DWORD PTR ds:[ebp+esi*1+0x0]", true},
        {"add eax,DWORD PTR [ebx-0x4]", "add eax,DWORD PTR [ebx+0xfffffffc]", true},
        {"add ax,WORD PTR [bp+si]", "add ax,WORD PTR ds:[bp+si]", false},
        {"add ax,WORD PTR ss:[bp+si]", "add ax,WORD PTR [bp+si]", true},
        {"add ax,WORD PTR [si-0x1]", "add ax,WORD PTR [si+0xffff]", true},
        {"add eax,DWORD PTR ds:0x10", "add eax,DWORD PTR es:0x10", false},
        {"add eax,0x10", "add eax,0x11", false},
        {"notrack jmp DWORD PTR [ebp+0x0]", "jmp DWORD PTR ds:[ebp+0x0]", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        EXPECT_EQ(canonical_insn(row.a) == canonical_insn(row.b), row.same);
    }
    EXPECT_EQ(sort_prefix_words("lock addr32 add eax,ebx"), sort_prefix_words("addr32 lock add eax,ebx"));
}

}  // namespace
