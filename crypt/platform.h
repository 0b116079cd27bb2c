// The process's side of the filter: the key text on the command line and hiding it from the
// process list, raw binary reads and writes of standard input and output, the time stamp.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "crypt/filter.h"

// Keeps the process's memory to itself, called first thing: no core dump (the core file size
// limit is 0) and, on Linux, not dumpable, which also keeps other processes of the same user
// from reading its memory through /proc or attaching with ptrace. On Windows: no fault dialog,
// and a fault ends the process at once, before Windows Error Reporting can write a dump.
void platform_protect_memory();

// The key text. POSIX hands the command line over split into arguments: the arguments after
// the program name, in order. Windows keeps it as one string (GetCommandLineA): the text after
// the program name, as a single view.
std::vector<std::string_view> platform_arguments(int argc, char** argv);

// Overwrites the key text in place in every copy of the command line this process holds, so
// the process list no longer shows it: on POSIX the argument strings (/proc/PID/cmdline);
// on Windows also the strings GetCommandLineA and GetCommandLineW return and the C runtime's
// copies of them. Views returned by platform_arguments then see zeros.
void platform_wipe_arguments(int argc, char** argv);

// The processor's cycle counter on x86; elsewhere a 64-bit value that changes from run to run.
uint64_t platform_timestamp();

// Makes standard input and output raw byte streams: binary mode on Windows (no end at 0x1A,
// no CR LF translation); on POSIX a write to a closed pipe fails with an error instead of
// killing the process with SIGPIPE.
void platform_prepare_streams();

// Reads the file descriptor directly, retrying an interrupted call; any other error is
// READ_FAILED.
class FdReader final : public ByteReader {
public:
    explicit FdReader(int fd) : fd_(fd) {}
    size_t read(std::span<uint8_t> into) override;

private:
    int fd_;
};

// Writes the file descriptor directly, continuing after partial writes; fails on an error
// or when the descriptor takes no more bytes.
class FdWriter final : public ByteWriter {
public:
    explicit FdWriter(int fd) : fd_(fd) {}
    bool write(std::span<const uint8_t> bytes) override;

private:
    int fd_;
};
