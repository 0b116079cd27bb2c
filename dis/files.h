// zvdis's files: the binary read whole (a pipe or device without blocking at the open), and the
// source written to standard output or beside its name and renamed over it at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The largest binary zvdis reads: its addresses are 32-bit, and the work grows with it.
constexpr uint64_t INPUT_MAX = uint64_t{1} << 30;

// Reads the file whole; false with a one-line error.
bool read_input(const std::string& name, std::vector<uint8_t>& bytes, std::string& error);

// Where the source goes. A regular file (or a new one) is written to a temporary file in the
// same directory (the directory of a symbolic link's target) and renamed over it when every
// byte is written, so that a failed run leaves the file as it was; standard output, a device or
// a pipe is written in place.
struct SourceOut {
    int fd = -1;
    std::string name;    // as given, for messages; empty: standard output
    std::string target;  // the file the rename replaces
    std::string temp;    // empty when written in place
    bool failed = false;
    std::string error;  // the first failure, one line
};

bool open_output(const std::string& name, SourceOut& out);
// Writes all of `data`; after a failure nothing more is written.
void write_output(SourceOut& out, std::string_view data);
// Closes the file and puts it in place; false when any write, the close or the rename failed.
bool finish_output(SourceOut& out);
