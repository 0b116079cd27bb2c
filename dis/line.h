// One line of the source being written: a fixed buffer with hex and decimal numbers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

// Text past 512 bytes is dropped by add's bounds rather than written past the array; the buffer
// has no terminator, and len is its length.
struct Line {
    char text[512];
    size_t len = 0;
    void add(std::string_view s) {
        size_t n = std::min(s.size(), sizeof text - len);
        std::memcpy(text + len, s.data(), n);
        len += n;
    }
    void add(char c) {
        if (len < sizeof text) text[len++] = c;
    }
    void hex(uint64_t v, int digits) {
        // Exactly `digits` digits, zero-padded, with higher ones cut off: hex(0x1A, 4) gives
        // "001a".
        for (int i = digits - 1; i >= 0; --i) add("0123456789abcdef"[(v >> (4 * i)) & 15u]);
    }
    void dec(int64_t v) {
        char buf[24];
        int n = 0;
        // -(v + 1) + 1 takes the magnitude without negating INT64_MIN, which a plain -v would
        // overflow.
        uint64_t m = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
        do {
            buf[n++] = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m != 0);
        if (v < 0) add('-');
        while (n > 0) add(buf[--n]);
    }
    void pad_to(size_t column) {
        while (len < column) add(' ');
    }
};

// The hex digits v needs, at least one: 0x100 gives 3, and 0 gives 1.
inline int hex_width(uint64_t v) {
    int n = 1;
    while (v >= 16) {
        v >>= 4;
        ++n;
    }
    return n;
}
