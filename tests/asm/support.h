// In-memory assembly for tests: the source, the console input and the output files live in
// memory, and one call gives the code bytes, the listing, the console text and the report.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asm/core/state.h"
#include "asm/driver/run.h"

// A fresh directory under /tmp, removed with everything in it at the end of its scope.
struct TempDir {
    explicit TempDir(const char* prefix = "zvasm-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view text);

// A shell command line run in dir: its exit status, and standard output and error together.
struct ProgramRun {
    int status = -1;
    std::string console;
};
ProgramRun run_shell(const std::string& dir, const std::string& command);

struct AsmResult {
    std::string console;
    std::string errors;  // standard error
    std::string listing;
    std::vector<uint8_t> code;
    bool listing_written = false;
    bool code_written = false;
    AsmReport report;
};

struct MemoryIo : AsmIo {
    std::map<std::string, std::string> files;     // readable files by name
    std::map<std::string, std::string> written;   // files written, by name (a code file while it is
                                                  // written sits under its name + TEMP_SUFFIX)
    std::set<std::string> unwritable;             // names whose creation fails
    std::map<std::string, size_t> capacity;       // a file takes at most this many bytes
    std::set<std::string> failing_finish;         // names whose closing fails
    std::map<std::string, size_t> read_error_at;  // a source whose reading fails after n bytes
    std::map<std::string, size_t> read_chunk;     // a source read at most n bytes at a time
    std::string console_in;
    size_t console_pos = 0;
    std::string console_out;
    std::string error_out;

    static constexpr const char* TEMP_SUFFIX = ".tmp";

    std::unique_ptr<InStream> open_read(const std::string& name) override;
    std::unique_ptr<OutStream> open_write(const std::string& name, OutputKind kind) override;
    void remove_stale(const std::string& name) override;
    int read_console_char() override;
    void write_console(std::string_view text) override { console_out.append(text); }
    void write_error(std::string_view text) override { error_out.append(text); }
};

// Assembles `source` as t.mac, answering the prompt with "t".
AsmResult assemble(std::string_view source);
// Runs with the given files and console input; outputs are looked up by base name.
AsmResult assemble_with(MemoryIo& io, std::string_view base, const RunOptions& options = RunOptions{});

// "81 c2 05" style hex of the code bytes.
std::string hex_bytes(const std::vector<uint8_t>& bytes);
// The report line the assembler prints for a code, message and line.
std::string report_line(int32_t code, std::string_view message, int32_t line);

// A bare run object for unit tests of the operand core: symbols ready, segment mode and pass
// chosen, code bytes collected in memory, listing off.
struct UnitAsm {
    std::unique_ptr<AsmState> a;
    std::string code;
};
std::unique_ptr<UnitAsm> make_unit_asm(bool seg32, bool pass2);
// The code bytes emitted so far, as "81 c2 05".
std::string unit_hex(UnitAsm& u);

// Loads `source` as t.mac and answers the prompt with "t".
void load_source(MemoryIo& io, std::string_view source);

// Two runs of the same source, read in different ways, must end alike in everything they leave:
// report, console, standard error, listing and code.
void expect_same_run(const AsmResult& got, const AsmResult& want);

// A source and how its run must end. A normal end (code 0) compares the code bytes: all of
// them, or only their beginning when `bytes` ends in "..." ("..." alone: not compared).
// Otherwise the report code is compared, and its line and message where given. Every run's
// console must end with its own report line.
struct SourceCase {
    std::string_view name;
    std::string_view source;
    std::string_view bytes = "";
    int32_t code = 0;
    int32_t line = 0;      // 0: not compared
    int32_t message = -1;  // -1: not compared
    int32_t pass = 0;      // the pass the run ended in, 1 or 2; 0: not compared
};

void check_source_cases(std::span<const SourceCase> cases);
// The source with its line feeds, tabs and other control bytes written as escapes, for traces.
std::string printable(std::string_view text);
