// Streams over memory, for runs that need no files: the one-statement encoder, the tests and
// the fuzz targets. TextInStream reads a text it does not own; StringOutStream appends every
// byte to a string and never fails.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "asm/core/io.h"

struct TextInStream : InStream {
    std::string_view text;
    size_t pos = 0;
    TextInStream() = default;
    explicit TextInStream(std::string_view t) : text(t) {}
    ptrdiff_t read(uint8_t* buf, size_t n) override {
        size_t k = std::min(n, text.size() - pos);
        if (k > 0) std::memcpy(buf, text.data() + pos, k);
        pos += k;
        return static_cast<ptrdiff_t>(k);
    }
};

struct StringOutStream : OutStream {
    std::string* target = nullptr;
    StringOutStream() = default;
    explicit StringOutStream(std::string* t) : target(t) {}
    bool write(const uint8_t* data, size_t n) override {
        target->append(reinterpret_cast<const char*>(data), n);
        return true;
    }
    bool finish() override { return true; }
    void abandon() override {}
};
