// Running a program as a child process for end-to-end tests: feeding its standard input in
// chosen pieces, collecting its standard output, and its exit status.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum StdoutKind {
    STDOUT_PIPE,         // collected by the test
    STDOUT_CLOSED,       // file descriptor 1 not open in the child
    STDOUT_BROKEN_PIPE,  // a pipe whose reading end is already closed
};

enum StdinKind {
    STDIN_PIPE,        // fed by the test
    STDIN_CLOSED,      // file descriptor 0 not open in the child
    STDIN_DIRECTORY,   // a directory opened for reading: every read fails
    STDIN_WRITE_ONLY,  // /dev/null opened for writing only: every read fails
};

// How the child starts, besides its standard streams.
struct ChildSetup {
    const char* directory = nullptr;  // its working directory, when given
    bool unlimited_core = false;      // core file size limit raised as far as the hard limit allows
    uid_t user = 0;                   // when nonzero and the test runs as root: the child's user
    gid_t group = 0;                  // and group
};

struct ChildProcess {
    pid_t pid = -1;
    int stdin_fd = -1;   // the test's end of the child's standard input
    int stdout_fd = -1;  // the test's end of the child's standard output, or -1
};

struct ProcessResult {
    int exit_status = -1;  // -1 when the child was killed by a signal
    int signal = 0;
    bool core_dumped = false;
    std::vector<uint8_t> output;
};

ChildProcess spawn_process(const std::vector<std::string>& argv, StdoutKind stdout_kind = STDOUT_PIPE,
                           StdinKind stdin_kind = STDIN_PIPE, const ChildSetup& setup = {});

// Reads what the child has written so far until at least `count` bytes are there (or its
// output ends) without closing its input.
std::vector<uint8_t> read_output(ChildProcess& child, size_t count);

// Feeds `input` in pieces whose sizes cycle through `chunks` (pausing briefly after each piece
// so that the child sees short reads), closes the input, collects all output, and waits.
ProcessResult finish_process(ChildProcess& child, std::span<const uint8_t> input, std::span<const size_t> chunks = {},
                             std::vector<uint8_t> output_so_far = {});

ProcessResult run_process(const std::vector<std::string>& argv, std::span<const uint8_t> input,
                          StdoutKind stdout_kind = STDOUT_PIPE, std::span<const size_t> chunks = {},
                          StdinKind stdin_kind = STDIN_PIPE);
