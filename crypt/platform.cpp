// The platform layer on POSIX systems and on Windows (MinGW-w64): command line, key scrub,
// binary standard streams, raw reads and writes, time stamp.
#include "crypt/platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "crypt/key_text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include <corecrt_startup.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

// Zeroes the argument strings after the program name.
template <typename Char>
void wipe_argument_strings(int argc, Char** argv) {
    if (argv == nullptr) return;
    for (int i = 1; i < argc; ++i) {
        volatile Char* p = argv[i];
        for (size_t k = 0; p[k] != Char(0); ++k) p[k] = Char(0);
    }
}

// Zeroes the key text of a command line held as one string: everything after the blank that
// ends the program name, up to the terminating NUL.
template <typename Char>
void wipe_command_line_tail(Char* line) {
    if (line == nullptr) return;
    std::basic_string_view<Char> text(line);
    volatile Char* p = line;
    for (size_t i = command_line_key_start(text); i < text.size(); ++i) p[i] = Char(0);
}

#if defined(_WIN32)
// The C runtime's raw calls take and return int counts.
constexpr size_t RAW_CHUNK = size_t{1} << 30;

long raw_read(int fd, uint8_t* into, size_t size) {
    return _read(fd, into, static_cast<unsigned>(std::min(size, RAW_CHUNK)));
}

long raw_write(int fd, const uint8_t* bytes, size_t size) {
    return _write(fd, bytes, static_cast<unsigned>(std::min(size, RAW_CHUNK)));
}
#else
long raw_read(int fd, uint8_t* into, size_t size) { return static_cast<long>(::read(fd, into, size)); }

long raw_write(int fd, const uint8_t* bytes, size_t size) { return static_cast<long>(::write(fd, bytes, size)); }
#endif

}  // namespace

#if defined(_WIN32)

namespace {

// A fault ends the process here, in its own unhandled-exception filter: the system's default
// filter is what hands a crashing process to Windows Error Reporting and its dumps.
LONG WINAPI end_at_fault(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void platform_protect_memory() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(end_at_fault);
}

std::vector<std::string_view> platform_arguments(int, char**) {
    std::string_view line(GetCommandLineA());
    return {line.substr(command_line_key_start(line))};
}

void platform_wipe_arguments(int argc, char** argv) {
    // The runtime's argv strings are its own copies, parsed from the command line. The MinGW-w64
    // start-up hands main a duplicate of them: msvcrt's own __argv (and __wargv, once made)
    // still hold the strings it parsed.
    wipe_argument_strings(argc, argv);
    wipe_argument_strings(__argc, __argv);
    wipe_argument_strings(__argc, __wargv);
    // GetCommandLineW returns the process parameters' string, which other processes read
    // for their process lists; GetCommandLineA returns a converted copy. The C runtime may
    // hold copies of its own (_acmdln, _wcmdln); wiping the same buffer twice is harmless.
    wipe_command_line_tail(GetCommandLineA());
    wipe_command_line_tail(GetCommandLineW());
    wipe_command_line_tail(_acmdln);
    wipe_command_line_tail(_wcmdln);
}

void platform_prepare_streams() {
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
}

#else

void platform_protect_memory() {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
#if defined(__linux__)
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

std::vector<std::string_view> platform_arguments(int argc, char** argv) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

void platform_wipe_arguments(int argc, char** argv) { wipe_argument_strings(argc, argv); }

void platform_prepare_streams() {
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

#endif

uint64_t platform_timestamp() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    // Nanoseconds of two clocks and an address that moves with address-space randomisation.
    int local = 0;
    auto steady = std::chrono::steady_clock::now().time_since_epoch();
    auto system = std::chrono::system_clock::now().time_since_epoch();
    uint64_t value = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(steady).count());
    value ^= static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(system).count()) << 17;
    return value ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&local));
#endif
}

size_t FdReader::read(std::span<uint8_t> into) {
    for (;;) {
        long n = raw_read(fd_, into.data(), into.size());
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return READ_FAILED;
    }
}

bool FdWriter::write(std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        long n = raw_write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
