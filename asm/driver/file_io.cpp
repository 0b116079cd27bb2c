// Real files for the assembler. The code file is written to a temporary file in the directory
// of its name and renamed over the name only when the run ends normally, so that no reader ever
// sees half a program and a failed run leaves none behind. Every write and close is checked.
#include "asm/driver/file_io.h"

#include <algorithm>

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
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include "asm/driver/descriptors.h"
#include "asm/driver/file_signals.h"

namespace {

#ifdef _WIN32
bool is_pipe_or_socket(const StatBuf& st) { return (st.st_mode & _S_IFMT) == _S_IFIFO; }
bool is_writable(const std::string& p) { return _access(p.c_str(), 2) == 0; }
int open_for_read(const std::string& p) { return _open(p.c_str(), _O_RDONLY | _O_BINARY); }
int open_in_place(const std::string& p, bool create) {
    return _open(p.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | (create ? _O_CREAT : 0), _S_IREAD | _S_IWRITE);
}
#else
bool is_pipe_or_socket(const StatBuf& st) { return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode); }
bool is_writable(const std::string& p) { return access(p.c_str(), W_OK) == 0; }
// Without blocking: a FIFO with no writer would otherwise hold the run forever.
int open_for_read(const std::string& p) {
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
// Without blocking for the same reason; the caller refuses a FIFO that is open at its other end.
int open_in_place(const std::string& p, bool create) {
    int fd = open(p.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0), 0666);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
#endif

std::string error_text(int err) { return std::strerror(err); }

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

// Where the name of an output leads: through symbolic links (also dangling ones) to the path
// that is written, whether a file is there, and what it is.
struct OutputPath {
    std::string path;   // the name itself, or the end of its chain of links
    bool link = false;  // the name is a symbolic link
    bool exists = false;
    bool broken = false;  // a loop of links, or a link that cannot be read
    StatBuf st{};
};

#ifndef _WIN32
std::string directory_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string file_part(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the links of the last component one at a time, so that a link to a file that does
// not exist yet still names where the file will be.
OutputPath resolve_output(const std::string& name) {
    OutputPath out;
    out.path = name;
    for (int hops = 0;; ++hops) {
        struct stat l {};
        if (lstat(out.path.c_str(), &l) != 0) break;
        if (!S_ISLNK(l.st_mode)) break;
        out.link = true;
        std::vector<char> target(static_cast<size_t>(l.st_size > 0 ? l.st_size : 255) + 2);
        ssize_t n = readlink(out.path.c_str(), target.data(), target.size());
        if (hops == 40 || n <= 0 || static_cast<size_t>(n) >= target.size()) {
            out.broken = true;
            return out;
        }
        std::string next(target.data(), static_cast<size_t>(n));
        out.path = next[0] == '/' ? next : directory_of(out.path) + next;
    }
    out.exists = stat(out.path.c_str(), &out.st) == 0;
    return out;
}
#else
OutputPath resolve_output(const std::string& name) {
    OutputPath out;
    out.path = name;
    out.exists = stat_path(name, &out.st) == 0;
    return out;
}
#endif

// A file's identity: its device and serial number, or, for a file that does not exist yet, its
// directory's and its name. false where the system gives no serial numbers.
struct FileId {
    unsigned long long dev = 0;
    unsigned long long ino = 0;
    std::string name;  // for a file yet to be created
};

bool identify(const OutputPath& p, FileId& id) {
    StatBuf st{};
    if (p.exists) {
        st = p.st;
    } else {
#ifdef _WIN32
        return false;
#else
        std::string dir = directory_of(p.path);
        if (stat_path(dir.empty() ? "." : dir, &st) != 0) return false;
        id.name = file_part(p.path);
#endif
    }
    if (st.st_ino == 0) return false;
    id.dev = static_cast<unsigned long long>(st.st_dev);
    id.ino = static_cast<unsigned long long>(st.st_ino);
    return true;
}

bool same_id(const FileId& x, const FileId& y) { return x.dev == y.dev && x.ino == y.ino && x.name == y.name; }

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
    // ".NAME.XXXXXX", with NAME cut short where the whole would pass the directory's limit
    // on the length of a file name: every name that is valid itself gets its temporary file.
    const std::string dir = directory_of(target);
    long name_max = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    if (name_max <= 0) name_max = 255;
    std::string file = file_part(target);
    const size_t room = static_cast<size_t>(name_max) > 8 ? static_cast<size_t>(name_max) - 8 : 1;
    if (file.size() > room) file.resize(room);
    std::string pattern = dir + "." + file + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    int fd = mkstemp(buf.data());
    if (fd < 0) return -1;
    temp = buf.data();
    return fd;
#endif
}

// The mode the code file gets: that of the file it replaces, or that of a new file.
void give_mode(int fd, const OutputPath& target) {
#ifdef _WIN32
    (void)fd;
    (void)target;
#else
    mode_t mode;
    if (target.exists) {
        mode = target.st.st_mode & 0777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
#endif
}

bool copy_fd(int from, int to) {
    uint8_t buf[1 << 16];
    if (lseek(from, 0, SEEK_SET) != 0) return false;
    for (;;) {
        ptrdiff_t n = read_fd(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!write_all(to, buf, static_cast<size_t>(n))) return false;
    }
}

// The code file. Three ways to write it:
// - CODE_TEMP: to a temporary file beside the target, renamed over it at the end;
// - CODE_SPILL: where the directory takes no new file but the old file may be written, to an
//   anonymous temporary file, copied into the old file at the end (a failed run leaves the old
//   file as it was);
// - CODE_DIRECT: straight to a device (a character or block device such as /dev/null).
enum CodeWay { CODE_TEMP, CODE_SPILL, CODE_DIRECT };

struct CodeOut : OutStream {
    FileIo* io = nullptr;
    CodeWay way = CODE_TEMP;
    int fd = -1;
    std::FILE* spill = nullptr;
    std::string temp;
    std::string name;  // as the user gave it
    OutputPath target;

    ~CodeOut() override { abandon(); }
    bool write(const uint8_t* data, size_t n) override { return write_all(fd, data, n); }
    bool finish() override;
    void abandon() override;
    bool copy_spill_in_place();
};

bool CodeOut::finish() {
    SignalBlock block;  // the file goes in place whole or not at all
    if (way == CODE_SPILL) return copy_spill_in_place();
    int d = fd;
    fd = -1;
    if (close_fd(d) != 0) return false;
    if (way == CODE_TEMP) {
        if (!rename_over(temp, target.path)) return false;
        temp.clear();
        unwatch_temp_file();
    }
    return true;
}

// Copies the finished program into the old file. Should that fail half way, the file is
// emptied and given back its old time stamps, so that make does not take it for up to date.
bool CodeOut::copy_spill_in_place() {
    std::FILE* s = spill;
    spill = nullptr;
    fd = -1;
    int out = open_in_place(target.path, false);
    bool ok = out >= 0 && copy_fd(fileno(s), out);
    std::fclose(s);
#ifndef _WIN32
    if (out >= 0 && !ok) {
        if (ftruncate(out, 0) == 0) {
            const struct timespec times[2] = {target.st.st_atim, target.st.st_mtim};
            futimens(out, times);
        }
    }
#endif
    if (out >= 0 && close_fd(out) != 0) ok = false;
    return ok;
}

void CodeOut::abandon() {
    if (way == CODE_SPILL) {
        if (spill != nullptr) std::fclose(spill);
        spill = nullptr;
        fd = -1;
        io->remove_stale(name);
        return;
    }
    if (fd >= 0) close_fd(fd);
    fd = -1;
    if (!temp.empty()) {
        SignalBlock block;
        remove_path(temp);
        temp.clear();
        unwatch_temp_file();
        io->remove_stale(name);
    }
}

bool same_as_source(const FileIo& io, const StatBuf& st) {
    // Where the system gives no file serial numbers (0), files cannot be compared this way.
    if (st.st_ino == 0) return false;
    const std::pair<unsigned long long, unsigned long long> id{static_cast<unsigned long long>(st.st_dev),
                                                               static_cast<unsigned long long>(st.st_ino)};
    return std::find(io.sources.begin(), io.sources.end(), id) != io.sources.end();
}

bool is_device(const StatBuf& st) { return !is_regular(st) && !is_directory(st) && !is_pipe_or_socket(st); }

}  // namespace

std::unique_ptr<InStream> FileIo::open_read(const std::string& name) {
    int fd = open_for_read(name);
    if (fd < 0) return nullptr;
    StatBuf st{};
    // Only a regular file reads the same in both passes: not a directory, a pipe or a device.
    if (stat_fd(fd, &st) != 0 || !is_regular(st)) {
        close_fd(fd);
        return nullptr;
    }
    sources.emplace_back(static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    return std::make_unique<FdIn>(fd);
}

std::unique_ptr<OutStream> FileIo::open_write(const std::string& name, OutputKind kind) {
    return kind == OUTPUT_LISTING ? open_listing(name) : open_code(name);
}

// The listing is written in place; never over the source, and never into a FIFO or socket,
// where the run would wait for a reader.
std::unique_ptr<OutStream> FileIo::open_listing(const std::string& name) {
    StatBuf st{};
    if (stat_path(name, &st) == 0 && (same_as_source(*this, st) || is_pipe_or_socket(st))) return nullptr;
#ifdef _WIN32
    std::FILE* f = std::fopen(name.c_str(), "w");  // text mode: CR LF line ends
    if (f == nullptr) return nullptr;
#else
    int fd = open_in_place(name, true);
    if (fd < 0) return nullptr;
    std::FILE* f = nullptr;
    if (stat_fd(fd, &st) != 0 || is_pipe_or_socket(st) || (f = fdopen(fd, "w")) == nullptr) {
        close_fd(fd);
        return nullptr;
    }
#endif
    std::setvbuf(f, nullptr, _IONBF, 0);  // the run writes through its own large buffers
    return std::make_unique<ListingOut>(f);
}

std::unique_ptr<OutStream> FileIo::open_code(const std::string& name) {
    OutputPath t = resolve_output(name);
    if (t.broken) return nullptr;
    if (t.exists && (is_directory(t.st) || is_pipe_or_socket(t.st) || same_as_source(*this, t.st))) return nullptr;
    if (t.exists && is_regular(t.st) && !is_writable(t.path)) return nullptr;
    auto out = std::make_unique<CodeOut>();
    out->io = this;
    out->name = name;
    out->target = t;
    if (t.exists && is_device(t.st)) {
        out->way = CODE_DIRECT;
        out->fd = open_in_place(t.path, false);
        StatBuf st{};
        if (out->fd >= 0 && (stat_fd(out->fd, &st) != 0 || is_pipe_or_socket(st))) return nullptr;
        return out->fd >= 0 ? std::move(out) : nullptr;
    }
    {
        SignalBlock block;  // the temporary file is watched from the moment it exists
        out->fd = create_temp(t.path, out->temp);
        if (out->fd >= 0) watch_temp_file(out->temp);
    }
    if (out->fd >= 0) {
        give_mode(out->fd, t);
        return out;
    }
    out->temp.clear();
    if (!t.exists) return nullptr;
    // A directory that takes no new file, and a writable old file in it.
    out->way = CODE_SPILL;
    out->spill = std::tmpfile();
    if (out->spill == nullptr) return nullptr;
    out->fd = fileno(out->spill);
    return out;
}

// A code file left by an earlier run is removed, so that make does not take the failed program
// for up to date: only a regular file under the name itself. A symbolic link and the file it
// leads to are the user's own arrangement and are left as they are.
void FileIo::remove_stale(const std::string& name) {
    OutputPath t = resolve_output(name);
    if (t.broken || !t.exists || !is_regular(t.st) || same_as_source(*this, t.st)) return;
    if (t.link) {
        notes += "zvasm: " + name + " is a symbolic link; the file it leads to was left as it was " +
                 "and does not hold this run's program\n";
        return;
    }
    if (remove_path(t.path) != 0)
        notes += "zvasm: " + name + ": the code file of an earlier run could not be removed (" + error_text(errno) +
                 "); it does not hold this run's program\n";
}

bool FileIo::same_output(const std::string& first, const std::string& second) {
    FileId x;
    FileId y;
    return identify(resolve_output(first), x) && identify(resolve_output(second), y) && same_id(x, y);
}

std::string FileIo::take_notes() {
    std::string out;
    out.swap(notes);
    return out;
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
