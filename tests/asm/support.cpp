// In-memory seam for the assembler tests.
#include "support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "asm/core/memory_streams.h"
#include "asm/core/report.h"
#include "asm/front/symbols.h"

namespace {

struct StringIn : InStream {
    std::string data;
    size_t pos = 0;
    size_t fail_at;
    size_t chunk;
    StringIn(std::string d, size_t f, size_t c) : data(std::move(d)), fail_at(f), chunk(c) {}
    ptrdiff_t read(uint8_t* buf, size_t n) override {
        if (pos >= fail_at) return -1;
        size_t k = std::min({n, chunk, data.size() - pos, fail_at - pos});
        std::memcpy(buf, data.data() + pos, k);
        pos += k;
        return static_cast<ptrdiff_t>(k);
    }
};

// Writes into io.written[name]; a code file goes under a temporary name until it is finished.
struct StringOut : OutStream {
    MemoryIo* io;
    std::string name;
    std::string key;  // where the bytes go while the file is written
    bool code;
    bool done = false;
    StringOut(MemoryIo* m, std::string n, bool c)
        : io(m), name(std::move(n)), key(c ? name + MemoryIo::TEMP_SUFFIX : name), code(c) {
        io->written[key].clear();
    }
    bool write(const uint8_t* data, size_t n) override {
        std::string& target = io->written[key];
        size_t room = n;
        if (auto it = io->capacity.find(name); it != io->capacity.end())
            room = target.size() >= it->second ? 0 : std::min(n, it->second - target.size());
        target.append(reinterpret_cast<const char*>(data), room);
        return room == n;
    }
    bool finish() override {
        if (io->failing_finish.count(name)) return false;
        if (code) {
            io->written[name] = io->written[key];
            io->written.erase(key);
        }
        done = true;
        return true;
    }
    void abandon() override {
        if (done || !code) return;
        io->written.erase(key);
        io->remove_stale(name);
    }
};

}  // namespace

std::unique_ptr<InStream> MemoryIo::open_read(const std::string& name) {
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    auto fail = read_error_at.find(name);
    auto chunk = read_chunk.find(name);
    return std::make_unique<StringIn>(it->second, fail == read_error_at.end() ? SIZE_MAX : fail->second,
                                      chunk == read_chunk.end() ? SIZE_MAX : chunk->second);
}

std::unique_ptr<OutStream> MemoryIo::open_write(const std::string& name, OutputKind kind) {
    if (unwritable.count(name)) return nullptr;
    return std::make_unique<StringOut>(this, name, kind == OUTPUT_CODE);
}

void MemoryIo::remove_stale(const std::string& name) {
    written.erase(name);
    files.erase(name);
}

int MemoryIo::read_console_char() {
    if (console_pos >= console_in.size()) return -1;
    return static_cast<uint8_t>(console_in[console_pos++]);
}

AsmResult assemble_with(MemoryIo& io, std::string_view base, const RunOptions& options) {
    AsmResult r;
    r.report = run_assembler(io, options);
    r.console = io.console_out;
    r.errors = io.error_out;
    std::string b(base);
    if (auto it = io.written.find(b + ".lst"); it != io.written.end()) {
        r.listing = it->second;
        r.listing_written = true;
    }
    if (auto it = io.written.find(b + ".com"); it != io.written.end()) {
        r.code.assign(it->second.begin(), it->second.end());
        r.code_written = true;
    }
    return r;
}

void load_source(MemoryIo& io, std::string_view source) {
    io.files["t.mac"] = std::string(source);
    io.console_in = "t\n";
}

AsmResult assemble(std::string_view source) {
    MemoryIo io;
    load_source(io, source);
    return assemble_with(io, "t");
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

TempDir::TempDir(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
    std::filesystem::permissions(path, std::filesystem::perms::all);  // unprivileged runs work in it too
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may leave a directory it made read-only: open it up again to remove it all.
    for (const auto& e : std::filesystem::recursive_directory_iterator(path, ec))
        if (e.is_directory(ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

ProgramRun run_shell(const std::string& dir, const std::string& command) {
    std::string cmd = "cd '" + dir + "' && { " + command + "; } 2>&1";
    ProgramRun run;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.console.append(buf, n);
    int st = pclose(p);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}

std::string report_line(int32_t code, std::string_view message, int32_t line) {
    return "\n\n" + std::to_string(code) + " : " + std::string(message) + " in Zeile " + std::to_string(line) + "\n";
}

std::unique_ptr<UnitAsm> make_unit_asm(bool seg32, bool pass2) {
    auto u = std::make_unique<UnitAsm>();
    u->a = std::make_unique<AsmState>();
    AsmState& a = *u->a;
    init_symbols(a);
    a.seg32 = seg32;
    a.pass2 = pass2;
    a.list_level = -1;
    a.com.stream = std::make_unique<StringOutStream>(&u->code);
    a.com.buf.resize(256);
    a.com.owner = &a;
    return u;
}

std::string unit_hex(UnitAsm& u) {
    u.a->com.flush();
    return hex_bytes(std::vector<uint8_t>(u.code.begin(), u.code.end()));
}

std::string printable(std::string_view text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

void check_source_cases(std::span<const SourceCase> cases) {
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.name.empty() ? "" : ": ") + printable(c.source.substr(0, 200)));
        AsmResult r = assemble(c.source);
        EXPECT_EQ(r.report.code, c.code) << r.console.substr(r.console.rfind("\n\n") + 2);
        if (c.code == 0) {
            std::string_view want = c.bytes;
            std::string got = hex_bytes(r.code);
            if (want.ends_with("...")) {
                want.remove_suffix(3);
                while (want.ends_with(' ')) want.remove_suffix(1);
                got = got.substr(0, want.size());
            }
            EXPECT_EQ(got, want);
        }
        if (c.line != 0) {
            EXPECT_EQ(r.report.line, c.line);
        }
        if (c.message >= 0) {
            EXPECT_EQ(r.report.message, c.message);
        }
        if (c.pass != 0) {
            EXPECT_EQ(r.console.find(" Pass 2\n") == std::string::npos ? 1 : 2, c.pass);
        }
        ASSERT_GE(r.report.message, 0);
        ASSERT_LT(r.report.message, MSG_COUNT);
        EXPECT_TRUE(r.console.ends_with(report_line(r.report.code, MessageTable[r.report.message], r.report.line)))
            << r.console.substr(r.console.size() > 200 ? r.console.size() - 200 : 0);
    }
}

void expect_same_run(const AsmResult& got, const AsmResult& want) {
    EXPECT_EQ(got.report.code, want.report.code);
    EXPECT_EQ(got.report.line, want.report.line);
    EXPECT_EQ(got.console, want.console);
    EXPECT_EQ(got.errors, want.errors);
    EXPECT_EQ(got.listing, want.listing);
    EXPECT_EQ(got.code, want.code);
}
