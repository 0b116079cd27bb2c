// Real files for the assembler. The code file is written to a temporary file in the directory
// of its name and renamed over the name only when the run ends normally, so that no reader ever
// sees half a program and a failed run leaves none behind. Every write and close is checked.
#include "asm/driver/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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
bool is_regular(const StatBuf& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
bool is_directory(const StatBuf& st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
bool is_writable(const std::string& p) { return _access(p.c_str(), 2) == 0; }
int open_for_read(const std::string& p) { return _open(p.c_str(), _O_RDONLY | _O_BINARY); }
ptrdiff_t read_fd(int fd, uint8_t* buf, size_t n) {
    return _read(fd, buf, static_cast<unsigned>(n > 0x40000000u ? 0x40000000u : n));
}
ptrdiff_t write_fd(int fd, const uint8_t* p, size_t n) {
    return _write(fd, p, static_cast<unsigned>(n > 0x40000000u ? 0x40000000u : n));
}
int close_fd(int fd) { return _close(fd); }
int remove_path(const std::string& p) { return _unlink(p.c_str()); }
bool rename_over(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
using StatBuf = struct stat;
int stat_path(const std::string& p, StatBuf* st) { return stat(p.c_str(), st); }
bool is_regular(const StatBuf& st) { return S_ISREG(st.st_mode); }
bool is_directory(const StatBuf& st) { return S_ISDIR(st.st_mode); }
bool is_writable(const std::string& p) { return access(p.c_str(), W_OK) == 0; }
int open_for_read(const std::string& p) { return open(p.c_str(), O_RDONLY | O_CLOEXEC); }
ptrdiff_t read_fd(int fd, uint8_t* buf, size_t n) { return ::read(fd, buf, n); }
ptrdiff_t write_fd(int fd, const uint8_t* p, size_t n) { return ::write(fd, p, n); }
int close_fd(int fd) { return close(fd); }
int remove_path(const std::string& p) { return unlink(p.c_str()); }
bool rename_over(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }
#endif

// The temporary file of the run, removed by the signal handler if the run is interrupted.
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

// Unbuffered reads of a descriptor; an interrupted call is retried.
struct FdIn : InStream {
    int fd;
    explicit FdIn(int d) : fd(d) {}
    ~FdIn() override { close_fd(fd); }
    ptrdiff_t read(uint8_t* buf, size_t n) override {
        for (;;) {
            ptrdiff_t got = read_fd(fd, buf, n);
            if (got >= 0 || errno != EINTR) return got < 0 ? -1 : got;
        }
    }
};

bool write_all(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        ptrdiff_t done = write_fd(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// The listing: a text file written in place (CR LF line ends where the system uses them).
struct ListingOut : OutStream {
    std::FILE* f;
    explicit ListingOut(std::FILE* file) : f(file) {}
    ~ListingOut() override { abandon(); }
    bool write(const uint8_t* data, size_t n) override { return std::fwrite(data, 1, n, f) == n; }
    bool finish() override {
        std::FILE* g = f;
        f = nullptr;
        bool ok = std::fflush(g) == 0;
        return std::fclose(g) == 0 && ok;
    }
    void abandon() override {
        if (f != nullptr) std::fclose(f);
        f = nullptr;
    }
};

// The code file. With a temporary name the bytes go there and the rename puts them in place;
// without one (a device or pipe given as the code file) they are written in place.
struct CodeOut : OutStream {
    int fd = -1;
    std::string temp;
    std::string target;
    bool target_is_ours = false;  // a regular file we may remove when the run fails

    ~CodeOut() override { abandon(); }
    bool write(const uint8_t* data, size_t n) override { return write_all(fd, data, n); }
    bool finish() override {
        int d = fd;
        fd = -1;
        if (close_fd(d) != 0) return false;
        if (!temp.empty()) {
            if (!rename_over(temp, target)) return false;
            temp.clear();
            unwatch_temp();
        }
        target_is_ours = false;  // the finished file is the run's result: it stays
        return true;
    }
    void abandon() override {
        if (fd >= 0) close_fd(fd);
        fd = -1;
        if (!temp.empty()) remove_path(temp);
        temp.clear();
        unwatch_temp();
        if (target_is_ours) remove_path(target);
        target_is_ours = false;
    }
};

struct CodeTarget {
    std::string path;  // the file the name leads to (through symbolic links)
    bool exists = false;
    StatBuf st{};
};

CodeTarget resolve_target(const std::string& name) {
    CodeTarget t;
    t.path = name;
#ifndef _WIN32
    struct stat link {};
    char resolved[PATH_MAX];
    if (lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && realpath(name.c_str(), resolved) != nullptr)
        t.path = resolved;
#endif
    t.exists = stat_path(t.path, &t.st) == 0;
    return t;
}

bool same_file(const FileIo& io, const StatBuf& st) {
    // Where the system gives no file serial numbers (0), files cannot be compared this way.
    if (!io.have_source || st.st_ino == 0) return false;
    return static_cast<unsigned long long>(st.st_dev) == io.source_dev &&
           static_cast<unsigned long long>(st.st_ino) == io.source_ino;
}

#ifndef _WIN32
std::string directory_of(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string file_part(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
#endif

// Creates the temporary file beside the target; -1 when the directory takes no new file.
int create_temp(const std::string& target, std::string& temp) {
#ifdef _WIN32
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = target + ".~" + std::to_string(_getpid()) + "-" + std::to_string(counter++);
        int fd = _open(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
#else
    std::string pattern = directory_of(target) + "." + file_part(target) + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    int fd = mkstemp(buf.data());
    if (fd < 0) return -1;
    temp = buf.data();
    // mkstemp makes the file private; give it the mode a newly created file would have.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
#endif
}

}  // namespace

std::unique_ptr<InStream> FileIo::open_read(const std::string& name) {
    int fd = open_for_read(name);
    if (fd < 0) return nullptr;
    StatBuf st{};
#ifdef _WIN32
    int stat_result = _fstat64(fd, &st);
#else
    int stat_result = fstat(fd, &st);
#endif
    // Only a regular file reads the same in both passes: not a directory, a pipe or a device.
    if (stat_result != 0 || !is_regular(st)) {
        close_fd(fd);
        return nullptr;
    }
    have_source = true;
    source_dev = static_cast<unsigned long long>(st.st_dev);
    source_ino = static_cast<unsigned long long>(st.st_ino);
    return std::make_unique<FdIn>(fd);
}

std::unique_ptr<OutStream> FileIo::open_write(const std::string& name, OutputKind kind) {
    if (kind == OUTPUT_LISTING) {
        StatBuf st{};
        if (stat_path(name, &st) == 0 && same_file(*this, st)) return nullptr;
        std::FILE* f = std::fopen(name.c_str(), "w");
        if (f == nullptr) return nullptr;
        std::setvbuf(f, nullptr, _IONBF, 0);  // the run writes through its own large buffers
        return std::make_unique<ListingOut>(f);
    }
    CodeTarget t = resolve_target(name);
    if (t.exists && (is_directory(t.st) || same_file(*this, t.st))) return nullptr;
    if (t.exists && is_regular(t.st) && !is_writable(t.path)) return nullptr;
    auto out = std::make_unique<CodeOut>();
    out->target = t.path;
    if (!t.exists || is_regular(t.st)) {
        out->fd = create_temp(t.path, out->temp);
        if (out->fd >= 0) {
            watch_temp(out->temp);
            out->target_is_ours = t.exists;
            return out;
        }
        out->temp.clear();
        if (!t.exists) return nullptr;
        // A directory that takes no new file: the writable file is written in place.
    }
#ifdef _WIN32
    out->fd = _open(t.path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    out->fd = open(t.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
    if (out->fd < 0) return nullptr;
    out->target_is_ours = is_regular(t.st);
    return out;
}

void FileIo::remove_stale(const std::string& name) {
    CodeTarget t = resolve_target(name);
    if (t.exists && is_regular(t.st) && !same_file(*this, t.st) && is_writable(t.path)) remove_path(t.path);
}

int FileIo::read_console_char() {
    int c = std::getchar();
    return c == EOF ? -1 : c;
}

void FileIo::write_console(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void FileIo::flush_console() { std::fflush(stdout); }

void FileIo::write_error(std::string_view text) {
    std::fflush(stdout);  // the report line first, where both streams go to one terminal
    std::fwrite(text.data(), 1, text.size(), stderr);
}
