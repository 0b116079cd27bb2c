// Relative branches against GNU as: both encodings are disassembled by objdump and must name
// the same instruction and the same decoded target address. Needs binutils (installed by ./build.sh test).
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support.h"

namespace {

namespace fs = std::filesystem;

// One comparison: this assembler's statement and the GNU as statement for the same branch, in the
// given mode, placed at place and jumping to target.
struct RelRow {
    int mode;          // 16 or 32
    std::string ours;  // statement, "T" stands for the target address
    std::string gnu;   // GNU as intel statement, branching to the label t
    uint32_t place;    // address of the branch
    uint32_t target;
};

// The shell's command -v checks each tool in turn. The chain returns 0 only if all three are
// found.
bool have_binutils() {
    return std::system(
               "command -v as >/dev/null 2>&1 && command -v objdump >/dev/null 2>&1 && "
               "command -v objcopy >/dev/null 2>&1") == 0;
}

// Uses the "$" hexadecimal notation of the assembler's source text; hex(0x40) gives "$40".
std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%x", v);
    return buf;
}

// The instruction text objdump gives for the bytes at `place`, blanks collapsed.
std::string disassemble(const fs::path& bin, int mode, uint32_t place, const fs::path& out) {
    // --start-address makes the first listed instruction the one at place, which skips the fill
    // bytes in front of it.
    std::string cmd = "objdump -D -b binary -M intel -m " + std::string(mode == 16 ? "i8086" : "i386") +
                      " --start-address=" + std::to_string(place) + " " + bin.string() + " > " + out.string();
    if (std::system(cmd.c_str()) != 0) return "objdump failed";
    std::istringstream in(read_file(out));
    std::string line;
    while (std::getline(in, line)) {
        // An instruction line reads "address:\tbytes\ttext". The text after the second tab is
        // kept, and lines without both tabs, such as the headers, are skipped.
        size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        size_t tab = line.find('\t', colon + 2);
        if (tab == std::string::npos) continue;
        std::string text;
        for (char c : line.substr(tab + 1))
            if (c != ' ' || (!text.empty() && text.back() != ' ')) text += c;
        return text;
    }
    return "no instruction";
}

std::vector<RelRow> rows() {
    struct Cond {
        const char* cc;
        const char* jcc;
    };
    static constexpr Cond CONDS[] = {
        {"vs", "jo"}, {"vc", "jno"}, {"cs", "jb"},  {"lo", "jb"},  {"cc", "jae"}, {"hs", "jae"},
        {"eq", "je"}, {"ne", "jne"}, {"ls", "jbe"}, {"hi", "ja"},  {"mi", "js"},  {"pl", "jns"},
        {"ps", "jp"}, {"pc", "jnp"}, {"lt", "jl"},  {"ge", "jge"}, {"le", "jle"}, {"gt", "jg"},
    };
    std::vector<RelRow> r;
    for (const Cond& c : CONDS) {
        std::string b = std::string("b") + c.cc;
        std::string j = c.jcc;
        // Each condition in one mode per width; the widths' prefixes differ by mode.
        bool odd = (&c - CONDS) % 2 != 0;
        // The two-byte short form at 0x40 ends at 0x42. This gives displacements of 0x10 - 0x42 =
        // -0x32 and 0xB0 - 0x42 = +0x6E, both within a signed byte.
        r.push_back({odd ? 16 : 32, b + ".b T", j + " t", 0x40, odd ? 0x10u : 0xB0u});
        if (odd)
            r.push_back({16, b + ".w T", j + " t", 0x40, 0x1234});
        else
            r.push_back({32, b + ".w T", "data16 " + j + " t", 0x1240, 0x100});
        if (odd)
            r.push_back({32, b + ".l T", j + " t", 0x40, 0x9000});
        else
            r.push_back({16, b + ".l T", "data32 " + j + " t", 0x2000, 0x20});
    }
    const RelRow OTHERS[] = {
        {16, "br.b T", "jmp t", 0x100, 0x82},
        {32, "br.b T", "jmp t", 0x100, 0x181},
        {16, "br.w T", "jmp t", 0x40, 0x8000},
        {32, "br.w T", "data16 jmp t", 0x4000, 0x40},
        {16, "br.l T", "data32 jmp t", 0x40, 0x5000},
        {32, "br.l T", "jmp t", 0x5000, 0x40},
        {16, "bsr.w T", "call t", 0x40, 0x40},
        {32, "bsr.w T", "data16 call t", 0x40, 0x3000},
        {16, "bsr.l T", "data32 call t", 0x3000, 0x10},
        {32, "bsr.l T", "call t", 0x40, 0x40},
        {16, "dbf.w r2,T", "loop t", 0x40, 0x20},
        {32, "dbf.w r2,T", "addr16 loop t", 0x40, 0x60},
        {16, "dbf.l r2,T", "addr32 loop t", 0x40, 0x60},
        {32, "dbf.l r2,T", "loop t", 0x40, 0x20},
        {16, "dbeq.w r2,T", "loopne t", 0x40, 0x50},
        {32, "dbeq.w r2,T", "addr16 loopne t", 0x40, 0x30},
        {16, "dbne.l r2,T", "addr32 loope t", 0x40, 0x45},
        {32, "dbne.l r2,T", "loope t", 0x40, 0x43},
        {16, "beqr2w.b T", "jcxz t", 0x40, 0x90},
        {32, "beqr2w.b T", "jcxz t", 0x40, 0x10},
        {16, "beqr2l.b T", "jecxz t", 0x40, 0x10},
        {32, "beqr2l.b T", "jecxz t", 0x40, 0x90},
        {32, "word br.b T", "data16 jmp t", 0x40, 0x60},
        {16, "long br.b T", "data32 jmp t", 0x40, 0x20},
        {32, "word beq.b T", "data16 je t", 0x40, 0x30},
        {16, "long bne.b T", "data32 jne t", 0x40, 0x30},
    };
    // 18 conditions with 3 widths each, plus 26 other rows: the count checked at the end of the
    // test.
    r.insert(r.end(), std::begin(OTHERS), std::end(OTHERS));
    return r;
}

std::string replace_target(std::string s, const std::string& with) {
    // The target is the last operand of every statement, so the last 'T' is the one replaced.
    size_t at = s.rfind('T');
    return s.substr(0, at) + with + s.substr(at + 1);
}

TEST(BranchDiff, DecodedTargetsMatchGnuAs) {
    // binutils comes with `./build.sh test` (.ci/packages): without it the test fails, never skips.
    ASSERT_TRUE(have_binutils()) << "GNU as, objcopy or objdump not found";
    // A directory named by process id keeps concurrent runs from overwriting each other's files.
    fs::path dir = fs::temp_directory_path() / ("zv_branch_diff_" + std::to_string(getpid()));
    fs::create_directories(dir);
    int compared = 0;
    for (const RelRow& row : rows()) {
        std::string name = std::to_string(row.mode) + ": " + row.ours + " / " + row.gnu + " at " + hex(row.place) +
                           " to " + hex(row.target);
        SCOPED_TRACE(name);
        // blk.b fills place bytes with $90, so the branch starts exactly at address place.
        std::string ours_src = std::string(row.mode == 16 ? "seg16\n" : "seg32\n") + " blk.b " + hex(row.place) +
                               ",$90\n " + replace_target(row.ours, hex(row.target)) + "\n";
        AsmResult r = assemble(ours_src);
        ASSERT_EQ(r.report.code, 0) << r.console;
        {
            std::ofstream out(dir / "ours.bin", std::ios::binary);
            out.write(reinterpret_cast<const char*>(r.code.data()), static_cast<std::streamsize>(r.code.size()));
        }
        std::ostringstream gnu;
        gnu << ".intel_syntax noprefix\n.code" << row.mode << "\n";
        // .org cannot move backwards. A backward target's label is therefore set before the
        // branch, and a forward one after it, with a nop so the image holds a byte at the target.
        if (row.target <= row.place)
            gnu << ".org " << row.target << "\nt:\n.org " << row.place << "\n" << row.gnu << "\n";
        else
            gnu << ".org " << row.place << "\n" << row.gnu << "\n.org " << row.target << "\nt:\n nop\n";
        {
            std::ofstream out(dir / "gnu.s");
            out << gnu.str();
        }
        // --32 is used for both modes, because .code16 in the source selects 16-bit encoding.
        // objcopy keeps only .text as a flat image starting at 0, so its addresses line up with
        // this assembler's image.
        std::string build = "as --32 " + (dir / "gnu.s").string() + " -o " + (dir / "gnu.o").string() + " 2>" +
                            (dir / "as.err").string() + " && objcopy -O binary -j .text " + (dir / "gnu.o").string() +
                            " " + (dir / "gnu.bin").string();
        ASSERT_EQ(std::system(build.c_str()), 0) << read_file(dir / "as.err");
        std::string ours = disassemble(dir / "ours.bin", row.mode, row.place, dir / "ours.txt");
        std::string theirs = disassemble(dir / "gnu.bin", row.mode, row.place, dir / "gnu.txt");
        EXPECT_EQ(ours, theirs);
        char want[16];
        std::snprintf(want, sizeof want, "0x%x", row.target);
        // Equal texts could still share a wrong target, so the decoded target must also appear as
        // 0x-hex in the text.
        EXPECT_NE(ours.find(want), std::string::npos) << ours;
        ++compared;
    }
    fs::remove_all(dir);
    // A failed ASSERT ends the test earlier, so reaching this point with the full count means
    // every row was compared.
    EXPECT_EQ(compared, 18 * 3 + 26);
}

}  // namespace
