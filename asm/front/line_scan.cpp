// The line scanner: finds the end of a line (and its tabs and carriage returns) 16 or 8 bytes
// at a time while it copies the line out of the source buffer.
#include "asm/front/line_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool is_line_special(uint8_t c) { return c == '\n' || c == '\r' || c == '\t'; }

// Nonzero when one of the eight bytes of v is b (exact as a yes or no; which bits are set
// says nothing about the position).
constexpr uint64_t has_byte(uint64_t v, uint8_t b) {
    constexpr uint64_t ONES = 0x0101010101010101u;
    constexpr uint64_t HIGHS = 0x8080808080808080u;
    const uint64_t x = v ^ (ONES * b);
    return (x - ONES) & ~x & HIGHS;
}

// A short line may be taken from the buffer: read without a failure, and 64 characters and
// the byte behind them there (so the look-ahead needs no read).
bool short_line_room(const SourceIn& in) { return !in.failed && in.len - in.pos >= 65; }

void mark_made_space(SourceLine& line, int32_t at) {
    line.made_spaces[static_cast<size_t>(at) >> 6] |= uint64_t{1} << (at & 63);
    line.has_made_spaces = true;
}

}  // namespace

size_t copy_plain_run_portable(const uint8_t* src, size_t n, char* dst) {
    for (size_t i = 0; i < n; i += 8) {
        uint64_t v;
        std::memcpy(&v, src + i, 8);
        std::memcpy(dst + i, &v, 8);
        if ((has_byte(v, '\n') | has_byte(v, '\r') | has_byte(v, '\t')) == 0) continue;
        for (size_t k = i; k < i + 8 && k < n; ++k)
            if (is_line_special(src[k])) return k;
    }
    return n;
}

#if defined(__SSE2__)
size_t copy_plain_run(const uint8_t* src, size_t n, char* dst) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    for (size_t i = 0; i < n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, tab));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (bits != 0) return std::min(n, i + static_cast<size_t>(std::countr_zero(bits)));
    }
    return n;
}

void copy_folded(const char* src, size_t n, char* dst) {
    const __m128i above = _mm_set1_epi8('A' - 1);
    const __m128i below = _mm_set1_epi8('Z' + 1);
    const __m128i gap = _mm_set1_epi8('a' - 'A');
    for (size_t i = 0; i < n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Signed compares: the bytes from 0x80 on are below 'A'.
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, above), _mm_cmplt_epi8(v, below));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(v, _mm_and_si128(upper, gap)));
    }
}

namespace {

// The usual line, copied and marked in one pass: at most 64 characters up to its line feed, no
// tab or carriage return, all in the buffer with a byte behind it (so the look-ahead needs no
// read). False, with nothing taken, for any other line.
bool load_short_line(SourceIn& in, SourceLine& line) {
    if (!short_line_room(in)) return false;
    const uint8_t* p = in.buf.data() + in.pos;
    char* text = line.text.data();
    auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i cr = _mm_set1_epi8('\r');
    uint64_t marks = 0;
    for (int32_t k = 0; k < 64; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(text + k), v);
        const __m128i lf = is(v, '\n');
        // Any byte up to '\r' (tab, carriage return, line feed, rarer ones) ends the scan; only
        // a line feed there makes the line a short one.
        const unsigned special = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, cr), v)));
        const __m128i m =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(lf, is(v, ' ')), _mm_or_si128(is(v, ','), is(v, ';'))),
                         _mm_or_si128(_mm_or_si128(is(v, '('), is(v, ')')), _mm_or_si128(is(v, '\''), is(v, '"'))));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(m));
        if (special == 0) {
            marks |= static_cast<uint64_t>(bits) << k;
            continue;
        }
        const int32_t x = std::countr_zero(special);
        if (p[k + x] != '\n') return false;
        const int32_t n = k + x + 1;
        line.marks = marks | static_cast<uint64_t>(bits & ((2u << x) - 1)) << k;
        line.marked = true;
        line.len = n;
        line.pos = 0;
        line.loaded = true;
        line.fail_pos = -1;
        line.plain_end = n;
        in.pos += static_cast<size_t>(n);
        return true;
    }
    return false;
}

}  // namespace
#else
size_t copy_plain_run(const uint8_t* src, size_t n, char* dst) { return copy_plain_run_portable(src, n, dst); }

void copy_folded(const char* src, size_t n, char* dst) {
    for (size_t i = 0; i < n; ++i)
        dst[i] = src[i] >= 'A' && src[i] <= 'Z' ? static_cast<char>(src[i] - 'A' + 'a') : src[i];
}

namespace {

// Without the 16-byte compares every line takes the general way.
bool load_short_line(SourceIn&, SourceLine&) { return false; }

}  // namespace
#endif

namespace {

// load_line for any line load_short_line does not take.
[[gnu::noinline]] void load_any_line(SourceIn& in, SourceLine& line) {
    line.marked = false;
    char* text = line.text.data();
    int32_t n = 0;
    bool source_ended = false;
    bool line_fed = false;
    while (n < LINE_HELD && !line_fed) {
        if (in.pos == in.len && !in.refill()) {
            source_ended = true;
            break;
        }
        const uint8_t* p = in.buf.data() + in.pos;
        const size_t avail = std::min(in.len - in.pos, static_cast<size_t>(LINE_HELD - n));
        const size_t k = copy_plain_run(p, avail, text + n);
        n += static_cast<int32_t>(k);
        in.pos += k;
        if (k == avail) continue;
        const uint8_t c = p[k];
        ++in.pos;
        // A carriage return looks at the byte behind it (which may need the next read).
        if (c == '\t' || (c == '\r' && in.peek() == '\n')) {
            mark_made_space(line, n);
            text[n++] = ' ';
        } else {
            text[n++] = '\n';  // a line feed, or a lone carriage return
            line_fed = true;
        }
    }
    line.len = n;
    line.pos = 0;
    line.loaded = true;
    // Taking the last character held reads the byte behind it: where that read fails, taking
    // the character stops the run.
    // The first failed read ends the scan, so a failure is always behind the last character.
    if (!source_ended && !in.failed) in.peek();
    line.fail_pos = in.failed && n > 0 ? n - 1 : -1;
    line.plain_end = std::min(n, SOURCE_LINE_MAX);
    if (line.fail_pos >= 0) line.plain_end = std::min(line.plain_end, line.fail_pos);
}

}  // namespace

void load_line(SourceIn& in, SourceLine& line) {
    if (line.has_made_spaces) {
        line.made_spaces = {};
        line.has_made_spaces = false;
    }
    if (!load_short_line(in, line)) load_any_line(in, line);
}

bool find_short_line(const SourceIn& in, const uint8_t** line, int32_t* n) {
    if (!short_line_room(in)) return false;
    const uint8_t* p = in.buf.data() + in.pos;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (int32_t k = 0; k < 64; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        if (bits == 0) continue;
        *line = p;
        *n = k + std::countr_zero(bits) + 1;
        return true;
    }
    return false;
#else
    const void* end = std::memchr(p, '\n', 64);
    if (end == nullptr) return false;
    *line = p;
    *n = static_cast<int32_t>(static_cast<const uint8_t*>(end) - p) + 1;
    return true;
#endif
}

uint64_t line_hash(const uint8_t* p, int32_t n, uint64_t salt) {
    constexpr uint64_t K = 0x9E3779B97F4A7C15u;
    // Each word goes through a bijection of the state (xor, then a multiply by an odd number),
    // so that lines of one length that differ in one word never meet; the end mixes the high
    // bits down.
    uint64_t h = (salt + static_cast<uint64_t>(n)) * K;
    int32_t i = 0;
    uint64_t w;
    for (; i + 8 < n; i += 8) {
        std::memcpy(&w, p + i, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        h = (h ^ w) * K;
    }
    // The last 1 to 8 bytes, in reading order the lowest first on any host.
    std::memcpy(&w, p + i, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    w &= ~uint64_t{0} >> (8 * (8 - (n - i)));
    h = (h ^ w) * K;
    h ^= h >> 32;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 29;
    return h | 1u;
}
