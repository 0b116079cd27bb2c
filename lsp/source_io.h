// The language server's file seam for the assembler: sources are the editor's unsaved texts
// where it has them, else regular files read from disk; the listing and the code file stay in
// memory (bounded), and nothing is ever written to a file.
#pragma once

#include <string>
#include <vector>

#include "asm/core/io.h"
#include "lsp/analysis.h"

struct LspIo : AsmIo {
    const Overlay* overlay = nullptr;
    AnalysisLimits limits;
    std::string main_key;
    std::string main_request;                   // the name the run asks for the main file by
    std::vector<std::string>* files = nullptr;  // every file opened, in order, once each
    std::string* code = nullptr;
    bool output_limit = false;
    bool source_too_large = false;

    std::string failed_file;  // the last source that could not be read

    // The key of a file the run opens by `name`: the main file's, or the path made plain (the
    // assembler joins an include's path to its including file's folder as written).
    std::string key_of(const std::string& name) const;
    std::unique_ptr<InStream> open_read(const std::string& name) override;
    std::unique_ptr<OutStream> open_write(const std::string& name, OutputKind kind) override;
    void remove_stale(const std::string&) override {}
    int read_console_char() override { return -1; }
    void write_console(std::string_view) override {}
    void write_error(std::string_view) override {}
};

// The whole text of a regular file of at most max_bytes; false for anything else (a missing
// file, a directory, a FIFO or device, a file too large: *too_large says which).
bool read_regular_file(const std::string& path, size_t max_bytes, std::string& text, bool* too_large);
