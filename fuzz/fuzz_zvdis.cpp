// libFuzzer target for zvdis: arbitrary bytes, disassembled in the mode, origin, listing, mode
// switch, symbols and sweep the first byte picks, then assembled in memory: the code must be the
// same bytes, whatever they are, and the source the same as with every instruction decoded alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asm/core/memory_streams.h"
#include "asm/driver/run.h"
#include "dis/source.h"

namespace {

// An in-memory seam for the assembler: only the name "t.mac" can be read, and it gives the
// disassembled source. Every written file lands in `written` under its name. Console input ends at
// once (-1), and console and error text are dropped.
struct SourceIo : AsmIo {
    const std::string& source;
    std::map<std::string, std::string> written;
    explicit SourceIo(const std::string& s) : source(s) {}
    std::unique_ptr<InStream> open_read(const std::string& name) override {
        return name == "t.mac" ? std::make_unique<TextInStream>(source) : nullptr;
    }
    std::unique_ptr<OutStream> open_write(const std::string& name, OutputKind) override {
        return std::make_unique<StringOutStream>(&written[name]);
    }
    void remove_stale(const std::string&) override {}
    int read_console_char() override { return -1; }
    void write_console(std::string_view) override {}
    void write_error(std::string_view) override {}
};

constexpr uint32_t ORIGINS[4] = {0, 0x100, 0x7C00, 0xFFFFFFF0u};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    DisassemblyOptions options;
    options.seg32 = (data[0] & 1) != 0;
    // Bit 0 of the control byte picks the segment size, bit 1 the listing, bits 2 and 3 the
    // origin, bit 4 (clear) symbols and bit 5 the sweep. For example, 0x08 gives (0x08 >> 2) & 3 =
    // 2, so the origin is 0x7C00.
    options.listing = (data[0] & 2) != 0;
    options.origin = ORIGINS[(data[0] >> 2) & 3];
    options.symbols = (data[0] & 16) == 0;
    options.sweep = (data[0] & 32) != 0;
    // Bit 6 adds one mode switch, built from half the input's size and the opposite of the chosen
    // segment size.
    if ((data[0] & 64) != 0) options.modes.push_back(ModeSwitch{static_cast<uint32_t>(size / 2), !options.seg32});
    options.name = "fuzz";
    // The control byte is skipped; the remaining bytes are both the disassembly input and the code
    // the run must give back.
    std::span<const uint8_t> bytes(data + 1, size - 1);
    const std::string source = disassemble_text(bytes, options);
    // The second run turns form caching off and must produce text equal to the first run character
    // for character.
    options.cache_forms = false;
    if (disassemble_text(bytes, options) != source) {
        std::fprintf(stderr, "fuzz_zvdis: the forms wrote another source than decoding each instruction alone\n");
        std::abort();
    }
    SourceIo io(source);
    RunOptions run;
    run.name_given = true;
    // The name "t" makes the run ask for t.mac, which SourceIo serves, and makes t.com the code
    // file read below.
    run.name = "t";
    run.quiet = true;
    AsmReport report = run_assembler(io, run);
    // If the run never wrote t.com, operator[] yields an empty string, which fails the size check
    // for any nonempty input.
    const std::string& code = io.written["t.com"];
    // The check fails on a nonzero report code, a different size or any differing byte; only the
    // first 4000 characters of the source are printed.
    if (report.code != 0 || code.size() != bytes.size() || std::memcmp(code.data(), bytes.data(), bytes.size()) != 0) {
        std::fprintf(stderr, "fuzz_zvdis: the source does not assemble back (report %d, %zu of %zu bytes)\n%s\n",
                     report.code, code.size(), bytes.size(), source.substr(0, 4000).c_str());
        std::abort();
    }
    return 0;
}
