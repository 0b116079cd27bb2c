// zvdis's files on a real system: the input read whole, the output written through raw,
// checked writes, to a temporary file renamed at the end where the output is a regular file.
#include "dis/files.h"

#include "asm/driver/descriptors.h"
#include "asm/driver/file_signals.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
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
int open_input(const std::string& p) { return _open(p.c_str(), _O_RDONLY | _O_BINARY); }
std::string resolve_link(const std::string& name) { return name; }
int open_in_place(const std::string& p) { return _open(p.c_str(), _O_WRONLY | _O_BINARY); }
void make_blocking(int) {}
#else
// Non-blocking, so that a pipe without a writer does not stop the open.
int open_input(const std::string& p) { return open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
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
    SignalBlock block;  // the temporary file is watched from the moment it exists
    out.fd = create_temp(out.target, exists ? &st : nullptr, out.temp);
    if (out.fd < 0) {
        const int err = errno;
        out.temp.clear();
        fail_output(out, "cannot create", err);
        return false;
    }
    watch_temp_file(out.temp);
    return true;
}

void write_output(SourceOut& out, std::string_view data) {
    int err = 0;
    if (!out.failed && !data.empty() && !write_all(out.fd, data.data(), data.size(), &err))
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
        unwatch_temp_file();
    }
    return !out.failed;
}
