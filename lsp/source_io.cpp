// The language server's file seam: unsaved texts over regular files, outputs in memory.
#include "lsp/source_io.h"

#include "asm/core/memory_streams.h"
#include "lsp/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// A source the stream owns: the text, read through the assembler's own text stream.
struct OwnedTextIn : TextInStream {
    std::string owned;
    explicit OwnedTextIn(std::string t) : owned(std::move(t)) { text = owned; }
};

// An output kept in memory (or only counted) up to a limit; past it a write fails, as on a
// full disk, and the run stops there.
struct BoundedOut : OutStream {
    std::string* kept;
    size_t limit;
    size_t written = 0;
    bool* limit_hit;
    BoundedOut(std::string* k, size_t l, bool* hit) : kept(k), limit(l), limit_hit(hit) {}
    bool write(const uint8_t* data, size_t n) override {
        if (written + n > limit) {
            *limit_hit = true;
            return false;
        }
        written += n;
        if (kept) kept->append(reinterpret_cast<const char*>(data), n);
        return true;
    }
    bool finish() override { return true; }
    void abandon() override {}
};

}  // namespace

bool read_regular_file(const std::string& path, size_t max_bytes, std::string& text, bool* too_large) {
    *too_large = false;
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    // Opened without waiting (a FIFO would block an open for reading), then checked.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && static_cast<uint64_t>(st.st_size) > max_bytes) {
        *too_large = true;
        ok = false;
    }
    text.clear();
    if (ok) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);  // a file that shrank while it was read: what was there
    }
    ::close(fd);
    return ok;
}

std::string LspIo::key_of(const std::string& name) const {
    if (name == main_request) return main_key;
    return !name.empty() && name[0] == '/' ? resolve_path("", name) : name;
}

std::unique_ptr<InStream> LspIo::open_read(const std::string& name) {
    const std::string key = key_of(name);
    failed_file = key;
    std::string text;
    if (const std::string* open = (*overlay)(key)) {
        if (open->size() > limits.max_source) {
            source_too_large = true;
            return nullptr;
        }
        text = *open;
    } else {
        bool too_large = false;
        if (!read_regular_file(key, limits.max_source, text, &too_large)) {
            source_too_large = source_too_large || too_large;
            return nullptr;
        }
    }
    failed_file.clear();
    if (files && std::find(files->begin(), files->end(), key) == files->end()) files->push_back(key);
    return std::make_unique<OwnedTextIn>(std::move(text));
}

std::unique_ptr<OutStream> LspIo::open_write(const std::string&, OutputKind kind) {
    if (kind == OUTPUT_CODE) {
        code->clear();
        return std::make_unique<BoundedOut>(code, limits.max_code, &output_limit);
    }
    return std::make_unique<BoundedOut>(nullptr, limits.max_listing, &output_limit);
}
