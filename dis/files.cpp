// zvdis's files on a real system: the input read whole, the output written through raw,
// checked writes, to a temporary file renamed at the end where the output is a regular file.
#include "dis/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace {

#ifdef _WIN32
using StatBuf = struct _stat64;
int stat_path(const std::string& p, StatBuf* st) { return _stat64(p.c_str(), st); }
int stat_fd(int fd, StatBuf* st) { return _fstat64(fd, st); }
bool is_regular(const StatBuf& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
bool is_directory(const StatBuf& st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
int open_input(const std::string& p) { return _open(p.c_str(), _O_RDONLY | _O_BINARY); }
std::ptrdiff_t read_fd(int fd, uint8_t* buf, size_t n) {
    return _read(fd, buf, static_cast<unsigned>(n > 0x40000000u ? 0x40000000u : n));
}
std::ptrdiff_t write_fd(int fd, const char* p, size_t n) {
    return _write(fd, p, static_cast<unsigned>(n > 0x40000000u ? 0x40000000u : n));
}
int close_fd(int fd) { return _close(fd); }
int remove_path(const std::string& p) { return _unlink(p.c_str()); }
bool rename_over(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
std::string resolve_link(const std::string& name) { return name; }
int open_in_place(const std::string& p) { return _open(p.c_str(), _O_WRONLY | _O_BINARY); }
void make_blocking(int) {}
#else
using StatBuf = struct stat;
int stat_path(const std::string& p, StatBuf* st) { return stat(p.c_str(), st); }
int stat_fd(int fd, StatBuf* st) { return fstat(fd, st); }
bool is_regular(const StatBuf& st) { return S_ISREG(st.st_mode); }
bool is_directory(const StatBuf& st) { return S_ISDIR(st.st_mode); }
// Non-blocking, so that a pipe without a writer does not stop the open.
int open_input(const std::string& p) { return open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
std::ptrdiff_t read_fd(int fd, uint8_t* buf, size_t n) { return ::read(fd, buf, n); }
std::ptrdiff_t write_fd(int fd, const char* p, size_t n) { return ::write(fd, p, n); }
int close_fd(int fd) { return close(fd); }
int remove_path(const std::string& p) { return unlink(p.c_str()); }
bool rename_over(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }
// A symbolic link stays a link: the file it leads to is the one replaced.
std::string resolve_link(const std::string& name) {
    struct stat link {};
    char resolved[PATH_MAX];
    if (lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && realpath(name.c_str(), resolved) != nullptr)
        return resolved;
    return name;
}
int open_in_place(const std::string& p) { return open(p.c_str(), O_WRONLY | O_CLOEXEC); }
// A pipe or device is read with ordinary, waiting reads once it is open.
void make_blocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}
#endif

std::string quoted(const std::string& name) { return "'" + name + "'"; }

std::string with_reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// ---- the input ------------------------------------------------------------------------------

bool read_all(int fd, std::vector<uint8_t>& bytes, int& err) {
    uint8_t buf[1 << 16];
    for (;;) {
        const std::ptrdiff_t got = read_fd(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            err = errno;
            return false;
        }
        if (got == 0) return true;
        if (bytes.size() + static_cast<size_t>(got) > INPUT_MAX) {
            err = EFBIG;
            return false;
        }
        bytes.insert(bytes.end(), buf, buf + got);
    }
}

// ---- the temporary file of the output -----------------------------------------------------------

// Removed by the signal handler when the run is interrupted.
char interrupted_temp[4096];

extern "C" void remove_temp_and_reraise(int sig) {
    if (interrupted_temp[0] != 0) remove_path(interrupted_temp);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void watch_temp(const std::string& path) {
    if (path.size() >= sizeof interrupted_temp) return;
    std::memcpy(interrupted_temp, path.c_str(), path.size() + 1);
    std::signal(SIGINT, remove_temp_and_reraise);
    std::signal(SIGTERM, remove_temp_and_reraise);
#ifndef _WIN32
    std::signal(SIGHUP, remove_temp_and_reraise);
#endif
}

void unwatch_temp() { interrupted_temp[0] = 0; }

// Creates the temporary file beside the target with the target's permissions (a new file's
// where there is none); -1 when the directory takes no new file.
int create_temp(const std::string& target, const StatBuf* existing, std::string& temp) {
#ifdef _WIN32
    (void)existing;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target + ".~" + std::to_string(_getpid()) + "-" + std::to_string(counter++);
        int fd = _open(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
#else
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string pattern = dir + "." + file + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    const int fd = mkstemp(buf.data());
    if (fd < 0) return -1;
    temp = buf.data();
    if (existing != nullptr) {
        // The owner may stay only where the system lets us give the file away.
        if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            // then the file is ours, with the target's permission bits
        }
        fchmod(fd, existing->st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    return fd;
#endif
}

bool write_all(int fd, const char* data, size_t n, int& err) {
    while (n > 0) {
        const std::ptrdiff_t done = write_fd(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            err = done < 0 ? errno : EIO;
            return false;
        }
        data += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

std::string shown(const SourceOut& out) { return out.name.empty() ? "standard output" : quoted(out.name); }

void fail_output(SourceOut& out, const std::string& what, int err) {
    if (out.failed) return;
    out.failed = true;
    out.error = with_reason(what + " " + shown(out), err);
}

}  // namespace

bool read_input(const std::string& name, std::vector<uint8_t>& bytes, std::string& error) {
    const int fd = open_input(name);
    if (fd < 0) {
        error = with_reason("cannot open " + quoted(name), errno);
        return false;
    }
    StatBuf st{};
    int err = 0;
    bool ok = stat_fd(fd, &st) == 0;
    if (!ok) err = errno;
    if (ok && is_directory(st)) {
        ok = false;
        err = EISDIR;
    }
    if (ok && is_regular(st) && static_cast<uint64_t>(st.st_size) > INPUT_MAX) {
        ok = false;
        err = EFBIG;
    }
    if (ok) {
        if (is_regular(st)) bytes.reserve(static_cast<size_t>(st.st_size));
        if (!is_regular(st)) make_blocking(fd);
        ok = read_all(fd, bytes, err);
    }
    close_fd(fd);
    if (!ok) {
        error = err == EFBIG
                    ? "cannot read " + quoted(name) + ": larger than " + std::to_string(INPUT_MAX >> 20) + " MiB"
                    : with_reason("cannot read " + quoted(name), err);
    }
    return ok;
}

bool open_output(const std::string& name, SourceOut& out) {
    out = SourceOut{};
    out.name = name;
    if (name.empty()) {
        out.fd = 1;
        return true;
    }
    out.target = resolve_link(name);
    StatBuf st{};
    const bool exists = stat_path(out.target, &st) == 0;
    if (exists && is_directory(st)) {
        fail_output(out, "cannot create", EISDIR);
        return false;
    }
    if (exists && !is_regular(st)) {
        // A device or a pipe: written in place, as it comes.
        out.fd = open_in_place(out.target);
        if (out.fd < 0) fail_output(out, "cannot open", errno);
        return out.fd >= 0;
    }
    out.fd = create_temp(out.target, exists ? &st : nullptr, out.temp);
    if (out.fd < 0) {
        out.temp.clear();
        fail_output(out, "cannot create", errno);
        return false;
    }
    watch_temp(out.temp);
    return true;
}

void write_output(SourceOut& out, std::string_view data) {
    int err = 0;
    if (!out.failed && !data.empty() && !write_all(out.fd, data.data(), data.size(), err))
        fail_output(out, "cannot write", err);
}

bool finish_output(SourceOut& out) {
    if (out.fd > 2 || (out.fd >= 0 && !out.name.empty())) {
        if (close_fd(out.fd) != 0) fail_output(out, "cannot write", errno);
        out.fd = -1;
    }
    if (!out.temp.empty()) {
        if (!out.failed && !rename_over(out.temp, out.target)) fail_output(out, "cannot replace", errno);
        if (out.failed) remove_path(out.temp);
        out.temp.clear();
        unwatch_temp();
    }
    return !out.failed;
}
