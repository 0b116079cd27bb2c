// One assembly in memory with an observer that records statements, definitions and uses.
#include "lsp/analysis.h"

#include <algorithm>
#include <chrono>

#include "asm/core/state.h"
#include "asm/core/watch.h"
#include "lsp/source_io.h"

namespace {

// A definition is found by the pass whose record holds it and its index in that record's
// definitions; -1 marks no definition.
struct DefinitionRef {
    int8_t pass = -1;
    int32_t index = -1;
};

// Records the run. The lines belong to the main file until the reader says it reads another
// one (file_changed).
struct Recorder : AsmWatch {
    Analysis& out;
    const LspIo& io;
    int32_t file = 0;
    std::vector<SourcePlace> includes;  // the include statements the file being read is under
    int pass = 0;
    // These hold the counter values after the previous statement, so their differences show what
    // the next statement produced.
    int32_t address = 0;  // the counters where the next statement begins
    int32_t offset = 0;
    bool blk_pending = false;
    // This is indexed by symbol number and is not cleared when pass 2 starts, so a pass-2 use
    // before the symbol's pass-2 definition still points into pass 1.
    std::vector<DefinitionRef> current;  // per entry: its most recent definition

    Recorder(Analysis& a, const LspIo& i) : out(a), io(i), current(SYM_MAX_INDEX + 2) {}

    PassRecord& record() { return out.pass[pass]; }

    // The first call of pass 2 starts its record: the counters and the file start again.
    void follow_pass(const AsmState& a) {
        // The switch happens once, on the first callback that sees pass2. Every callback calls
        // this first, so record() always targets the pass being run.
        if (a.pass2 && pass == 0) {
            pass = 1;
            out.reached_pass2 = true;
            address = offset = 0;
            file = 0;
            includes.clear();
            blk_pending = false;
        }
    }

    void note_line(int64_t line) {
        std::vector<int64_t>& last = record().last_line;
        // The vector grows with zeros for newly seen files and keeps the highest line reached per
        // file; pass_for reads it.
        if (last.size() <= static_cast<size_t>(file)) last.resize(static_cast<size_t>(file) + 1, 0);
        last[static_cast<size_t>(file)] = std::max(last[static_cast<size_t>(file)], line);
    }

    void statement(const AsmState& a) override {
        follow_pass(a);
        const SourcePlace place{file, a.line_number - 1};
        // For example, counters at 0x100/0 before and 0x103/3 after give bytes 3 and moved 3; a
        // reservation that moves only the address gives bytes 0. A statement with neither is not
        // recorded.
        const int32_t bytes = file_counter(a) - offset;
        const int32_t moved = address_counter(a) - address;
        if (bytes != 0 || moved != 0) record().statements.push_back({place, address, offset, bytes, moved, a.seg32});
        // The blk warning: the first byte written after a reservation clears the flag.
        if (pass == 1 && blk_pending && !a.blk_pending && bytes > 0) out.blk_warnings.push_back(place);
        blk_pending = a.blk_pending;
        std::vector<ScopeSite>& scopes = record().scopes;
        // A new scope site is added only when the block start, the local start or the file differs
        // from the last one, so a run of statements in one scope shares a single site.
        if (scopes.empty() || scopes.back().block_start != a.sym.block_start ||
            scopes.back().local_start != a.sym.local_start || scopes.back().place.file != file)
            scopes.push_back({place, a.sym.block_start, a.sym.local_start});
        note_line(place.line);
        address = address_counter(a);
        offset = file_counter(a);
    }

    void file_changed(const AsmState& a, std::string_view name) override {
        follow_pass(a);
        // Entering a file: the include statement is the line before the one its file waits at.
        const size_t depth = a.includers.size();
        // On a deeper includer stack, the place of the include line in the current file is pushed;
        // the resize drops entries when reading returns to a shallower file.
        if (depth > includes.size()) includes.push_back(SourcePlace{file, a.includers.back().line_number - 1});
        includes.resize(depth);
        const std::string key = io.key_of(std::string(name));
        // Indices follow first-seen order and persist across passes, so pass 2 reuses the indices
        // assigned in pass 1.
        file = file_index(out, key);
        if (file < 0) {
            out.files.push_back(key);
            file = static_cast<int32_t>(out.files.size()) - 1;
        }
    }

    void defined(const AsmState& a, int32_t index) override {
        if (index < FIRST_USER_SYMBOL || index > a.sym.last_index) return;  // "@", "@@"
        follow_pass(a);
        const int8_t kind = a.sym.kinds[index];
        // Separators get an empty name; other names are read from name_store up to the terminating
        // NUL.
        std::string name = kind == SYM_SEPARATOR ? std::string() : std::string(&a.sym.name_store[a.sym.names[index]]);
        record().definitions.push_back({index, SourcePlace{file, a.line_number}, a.sym.values[index], kind, name});
        current[static_cast<size_t>(index)] =
            DefinitionRef{static_cast<int8_t>(pass), static_cast<int32_t>(record().definitions.size()) - 1};
    }

    void used(const AsmState& a, std::string_view name, int32_t index) override {
        follow_pass(a);
        const SourcePlace place{file, a.line_number};
        // A negative index means the name did not resolve and leaves the reference at -1/-1. The
        // last unresolved use overwrites missing_place and missing_name.
        DefinitionRef def = index >= 0 ? current[static_cast<size_t>(index)] : DefinitionRef{};
        record().uses.push_back({place, index, def.pass, def.index, std::string(name)});
        if (index < 0) {
            out.missing_place = place;
            out.missing_name = std::string(name);
        }
    }
};

}  // namespace

Analysis analyse_program(const std::string& main_key, const Overlay& overlay, const AnalysisLimits& limits) {
    const auto started = std::chrono::steady_clock::now();
    Analysis an;
    an.main = main_key;
    an.files.push_back(main_key);
    an.limits = limits;
    LspIo io;
    io.overlay = &overlay;
    io.limits = limits;
    io.main_key = main_key;
    // The run reads NAME.mac for a NAME without ".mac": a main file of another name is asked
    // for with ".mac" added.
    io.main_request = main_key.ends_with(".mac") ? main_key : main_key + ".mac";
    io.files = &an.files;
    io.code = &an.code;
    Recorder recorder(an, io);
    RunOptions options;
    options.name_given = true;
    options.name = main_key;
    options.quiet = true;
    options.watch = &recorder;
    an.report = run_assembler(io, options);
    // The report line is placed in whichever file the recorder was reading when the run stopped.
    an.report_place = SourcePlace{recorder.file, an.report.line};
    an.stop_includes = recorder.includes;
    for (const Diagnostic& d : an.report.diagnostics)
        an.diagnostic_files.push_back(d.line > 0 ? file_index(an, io.key_of(d.file)) : -1);
    if (an.report.code != 0) an.unreadable_file = io.failed_file;
    an.output_limit = io.output_limit;
    an.source_too_large = io.source_too_large;
    // These map each place to the indices of the uses and definitions there, in recording order,
    // so several entries on one line are all kept.
    for (int pass = 0; pass < 2; ++pass) {
        const PassRecord& r = an.pass[pass];
        for (size_t i = 0; i < r.uses.size(); ++i)
            an.uses_at[pass][place_key(r.uses[i].place)].push_back(static_cast<int32_t>(i));
        for (size_t i = 0; i < r.definitions.size(); ++i)
            an.definitions_at[pass][place_key(r.definitions[i].place)].push_back(static_cast<int32_t>(i));
    }
    an.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    return an;
}

int32_t file_index(const Analysis& an, const std::string& key) {
    auto it = std::find(an.files.begin(), an.files.end(), key);
    return it == an.files.end() ? -1 : static_cast<int32_t>(it - an.files.begin());
}

int pass_for(const Analysis& an, SourcePlace place) {
    const std::vector<int64_t>& last = an.pass[1].last_line;
    bool done_in_pass2 = an.reached_pass2 && static_cast<size_t>(place.file) < last.size() &&
                         place.line <= last[static_cast<size_t>(place.file)];
    return done_in_pass2 ? 1 : 0;
}

const DefinitionSite* definition_of(const Analysis& an, const UseSite& use) {
    // This returns null for a use with no definition and for an index past the end of that pass's
    // definitions.
    if (use.def < 0 || use.def_pass < 0) return nullptr;
    const std::vector<DefinitionSite>& defs = an.pass[use.def_pass].definitions;
    return static_cast<size_t>(use.def) < defs.size() ? &defs[static_cast<size_t>(use.def)] : nullptr;
}
