// The whole run of zvasm on a file and console seam: the start-up dialogue, both passes and the
// report at the end. The program, the tests and the fuzz targets start a run here.
#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "asm/core/diagnostic.h"
#include "asm/core/io.h"

struct AsmWatch;

// How a run is started: the dialogue reads the base name at the prompt; a name given on the
// command line is used as it is (no prompt, no length limit). Quiet runs print only a failure.
struct RunOptions {
    bool name_given = false;
    std::string name;
    bool quiet = false;
    bool no_warnings = false;  // -w: no warnings on standard error
    // Only pass 1, and no file written: standard output gets a make rule naming every source
    // file the program reads; a failure goes to standard error alone.
    bool list_files = false;
    AsmWatch* watch = nullptr;  // told of the statements and symbols of the run (asm/core/watch.h)
};

// Outcome of one run: the report code and message index, and the line it names.
struct AsmReport {
    int32_t code = 0;
    int32_t message = 0;
    int64_t line = 0;
    // The warnings of pass 2 in the order of their lines, then the error that ended the run;
    // standard error shows them as format_diagnostic writes them.
    std::vector<Diagnostic> diagnostics;
};

// Runs the whole dialogue and both passes on the seam; returns the report.
AsmReport run_assembler(AsmIo& io, const RunOptions& options = RunOptions{});
