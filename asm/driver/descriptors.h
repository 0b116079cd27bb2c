// The file primitives both programs write their real files with, on POSIX and on Windows: stat,
// raw reads and writes of a descriptor (a write of everything, retried where interrupted), close,
// remove and rename over an existing name.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32
using StatBuf = struct _stat64;
inline int stat_path(const std::string& p, StatBuf* st) { return _stat64(p.c_str(), st); }
inline int stat_fd(int fd, StatBuf* st) { return _fstat64(fd, st); }
inline bool is_regular(const StatBuf& st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
inline bool is_directory(const StatBuf& st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
inline std::ptrdiff_t read_fd(int fd, uint8_t* buf, size_t n) {
    return _read(fd, buf, static_cast<unsigned>(n > 0x40000000u ? 0x40000000u : n));
}
inline std::ptrdiff_t write_fd(int fd, const void* p, size_t n) {
    return _write(fd, p, static_cast<unsigned>(n > 0x40000000u ? 0x40000000u : n));
}
inline int close_fd(int fd) { return _close(fd); }
inline int remove_path(const std::string& p) { return _unlink(p.c_str()); }
inline bool rename_over(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
using StatBuf = struct stat;
inline int stat_path(const std::string& p, StatBuf* st) { return stat(p.c_str(), st); }
inline int stat_fd(int fd, StatBuf* st) { return fstat(fd, st); }
inline bool is_regular(const StatBuf& st) { return S_ISREG(st.st_mode); }
inline bool is_directory(const StatBuf& st) { return S_ISDIR(st.st_mode); }
inline std::ptrdiff_t read_fd(int fd, uint8_t* buf, size_t n) { return ::read(fd, buf, n); }
inline std::ptrdiff_t write_fd(int fd, const void* p, size_t n) { return ::write(fd, p, n); }
inline int close_fd(int fd) { return close(fd); }
inline int remove_path(const std::string& p) { return unlink(p.c_str()); }
inline bool rename_over(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}
#endif

// Writes all n bytes; false with the reason in *err (EIO for a write that takes nothing).
inline bool write_all(int fd, const void* data, size_t n, int* err = nullptr) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const std::ptrdiff_t done = write_fd(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (err != nullptr) *err = done < 0 ? errno : EIO;
            return false;
        }
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}
