// One assembly of a program in memory, from its main file, with what the editor features need:
// the report, the statements with their addresses and bytes, every symbol definition and every
// name a value used, per file and line. The assembler's own run does the work; an observer
// (asm/core/watch.h) records it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "asm/driver/run.h"

// The texts the editor holds: a file's unsaved text in place of the disk's, or nullptr.
using Overlay = std::function<const std::string*(const std::string& key)>;

struct AnalysisLimits {
    size_t max_source = size_t{8} << 20;  // bytes of one source file
    size_t max_code = size_t{16} << 20;   // bytes of the code file
    size_t max_listing = size_t{64} << 20;
};

// A place in a file of the program: the file's index in Analysis::files, a line from 1.
struct SourcePlace {
    int32_t file = -1;
    int64_t line = 0;
};

// A definition met in the run: a label, an equate, an '@' name, or a label_block separator
// (an empty name).
struct DefinitionSite {
    int32_t entry;  // the symbol table entry
    SourcePlace place;
    int32_t value;
    int8_t kind;  // the entry's kind after the definition (negative: value not known)
    std::string name;
};

// A name a value used, and the definition it found (an index into the same pass's or the
// other pass's definitions; -1 for none).
struct UseSite {
    SourcePlace place;
    int32_t entry;  // -1: no visible entry
    int8_t def_pass;
    int32_t def;
    std::string name;
};

// A statement that wrote bytes or moved the address.
struct StatementSite {
    SourcePlace place;
    int32_t address;
    int32_t offset;  // code file offset of its first byte
    int32_t bytes;   // bytes written to the code file
    int32_t moved;   // how far it moved the address
    bool seg32;
};

// The label scopes in force from a statement on: the first entry of the label block and of
// the local scope.
struct ScopeSite {
    SourcePlace place;
    int32_t block_start;
    int32_t local_start;
};

struct PassRecord {
    std::vector<StatementSite> statements;
    std::vector<DefinitionSite> definitions;
    std::vector<UseSite> uses;
    std::vector<ScopeSite> scopes;
    std::vector<int64_t> last_line;  // per file: the last line the pass completed
};

struct Analysis {
    std::string main;                // key of the main file
    std::vector<std::string> files;  // keys of the files read; 0 is the main file
    PassRecord pass[2];
    bool reached_pass2 = false;
    AsmReport report;
    SourcePlace report_place;  // where the run stopped (the normal end: past the last line)
    // The include statements that led to the file the run stopped in, outermost first.
    std::vector<SourcePlace> stop_includes;
    // Per diagnostic of the report (its warnings, then its error): the file it is about, an
    // index into files, or -1 for a file the run did not read as a source (the listing, say).
    std::vector<int32_t> diagnostic_files;
    std::string unreadable_file;  // the source file that could not be read, if that stopped the run
    std::string code;             // the code file of pass 2, up to the limit
    std::vector<SourcePlace> blk_warnings;
    SourcePlace missing_place;  // the last name a value used that found no entry
    std::string missing_name;
    AnalysisLimits limits;
    bool output_limit = false;      // the run stopped at the limit of its outputs
    bool source_too_large = false;  // a source file was over the limit and not read
    double milliseconds = 0;
    // Per pass: the uses and the definitions of each line, by place_key.
    std::unordered_map<uint64_t, std::vector<int32_t>> uses_at[2];
    std::unordered_map<uint64_t, std::vector<int32_t>> definitions_at[2];
};

inline uint64_t place_key(SourcePlace p) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.file)) << 40) ^ static_cast<uint64_t>(p.line);
}

Analysis analyse_program(const std::string& main_key, const Overlay& overlay, const AnalysisLimits& limits);

// The index of a file in the analysis, or -1.
int32_t file_index(const Analysis& an, const std::string& key);
// Which pass describes a line: pass 2 where it got that far, else pass 1.
int pass_for(const Analysis& an, SourcePlace place);
inline const PassRecord& record_for(const Analysis& an, SourcePlace place) { return an.pass[pass_for(an, place)]; }
// The definition a use found, or nullptr.
const DefinitionSite* definition_of(const Analysis& an, const UseSite& use);
