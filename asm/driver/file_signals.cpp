// Signal handling for the temporary code file: remove it, then end as the signal would have.
#include "asm/driver/file_signals.h"

#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Every signal whose default action ends the process, SIGKILL and SIGSTOP aside.
constexpr int TERMINATING[] = {
    SIGINT, SIGTERM, SIGABRT, SIGSEGV, SIGFPE,  SIGILL,
#ifndef _WIN32
    SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGBUS, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#endif
};

// The path the handler removes; set and cleared only while the signals are blocked.
std::string watched;
const char* volatile watched_path = nullptr;
bool installed = false;

extern "C" void remove_temp_and_reraise(int sig) {
    const char* p = watched_path;
#ifdef _WIN32
    if (p != nullptr) _unlink(p);
#else
    if (p != nullptr) unlink(p);
#endif
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install_handlers() {
    installed = true;
    for (int sig : TERMINATING) {
#ifdef _WIN32
        if (std::signal(sig, remove_temp_and_reraise) == SIG_IGN) std::signal(sig, SIG_IGN);
#else
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = remove_temp_and_reraise;
        sigemptyset(&act.sa_mask);
        sigaction(sig, &act, nullptr);
#endif
    }
}

}  // namespace

void watch_temp_file(const std::string& path) {
    if (!installed) install_handlers();
    watched = path;
    watched_path = watched.c_str();
}

void unwatch_temp_file() { watched_path = nullptr; }

#ifdef _WIN32
SignalBlock::SignalBlock() { std::memset(saved, 0, sizeof saved); }
SignalBlock::~SignalBlock() {}
#else
static_assert(sizeof(sigset_t) <= 256, "a signal set fits the saved bytes");

SignalBlock::SignalBlock() {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : TERMINATING) sigaddset(&block, sig);
    // The synchronous faults cannot be held back usefully; they stay deliverable.
    for (int sig : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGTRAP, SIGSYS}) sigdelset(&block, sig);
    sigset_t old;
    sigprocmask(SIG_BLOCK, &block, &old);
    std::memcpy(saved, &old, sizeof old);
}

SignalBlock::~SignalBlock() {
    sigset_t old;
    std::memcpy(&old, saved, sizeof old);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}
#endif
