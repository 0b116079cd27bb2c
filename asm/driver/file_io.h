// The assembler's files and console on a real system: sources that are regular files, the
// listing written in place, and the code file written beside its name and renamed at the end.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "asm/core/io.h"

struct FileIo : AsmIo {
    std::unique_ptr<InStream> open_read(const std::string& name) override;
    std::unique_ptr<OutStream> open_write(const std::string& name, OutputKind kind) override;
    void remove_stale(const std::string& name) override;
    bool same_output(const std::string& first, const std::string& second) override;
    std::string take_notes() override;
    int read_console_char() override;
    void write_console(std::string_view text) override;
    void flush_console() override;
    void write_error(std::string_view text) override;

    // The source files opened (the main file and those it includes), so that no output can be
    // written over one of them through another name: each by its device and serial number.
    std::vector<std::pair<unsigned long long, unsigned long long>> sources;
    // What the cleanup of a failed run has to tell: old files it had to leave in place.
    std::string notes;

private:
    std::unique_ptr<OutStream> open_listing(const std::string& name);
    std::unique_ptr<OutStream> open_code(const std::string& name);
};
