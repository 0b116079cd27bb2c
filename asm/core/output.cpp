// Code output and listing.
#include "asm/core/output.h"

#include <bit>
#include <cstring>

#include "asm/core/report.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// The two hex digits of every byte value.
struct HexPairs {
    char pair[256][2];
};

constexpr HexPairs make_hex_pairs() {
    HexPairs t{};
    for (int32_t b = 0; b < 256; ++b) {
        t.pair[b][0] = HEX_DIGITS[b >> 4];
        t.pair[b][1] = HEX_DIGITS[b & 15];
    }
    return t;
}

constexpr HexPairs HEX_PAIRS = make_hex_pairs();

// The two hex digits of a byte value at out.
inline void put_hex_pair(char* out, uint32_t byte) { std::memcpy(out, HEX_PAIRS.pair[byte & 0xFFu], 2); }

// The eight hex digits of v, most significant first: each nibble spread to a byte of its own,
// then all eight made digits at once.
inline void put_hex8(char* out, uint32_t v) {
    constexpr uint64_t ONES = 0x0101010101010101u;
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFu;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFu;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Fu;
    const uint64_t letters = ((x + 6 * ONES) >> 4) & ONES;  // 1 in each byte of 10..15
    x += '0' * ONES + letters * ('a' - '0' - 10);
    // The most significant digit is the highest byte of x and goes first.
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    std::memcpy(out, &x, 8);
}

// The header of a listing line: the file offset and the address of its first byte.
[[gnu::always_inline]] inline void format_header(char* out, uint32_t file, uint32_t address) {
    put_hex8(out, file);
    out[8] = ':';
    out[9] = ' ';
    // Without a reservation or a change of address the two counters are the same.
    if (address == file)
        std::memcpy(out + 10, out, 8);
    else
        put_hex8(out + 10, address);
    out[18] = ':';
    out[19] = ' ';
}

void format_header(char* out, const AsmState& a) {
    format_header(out, static_cast<uint32_t>(file_counter(a)), static_cast<uint32_t>(address_counter(a)));
}

void list_hex32(AsmState& a, uint32_t v) {
    char digits[8];
    put_hex8(digits, v);
    list_text(a, digits, 8);
}

// A unit of n bytes takes 2n hex digits and a space; one that would not end before the column
// before the source echo (column > 38 - 2n) starts a new listing line. A unit on a fresh line
// (column 0) or one that starts a new line is put behind a header: true for both.
inline bool needs_header(int32_t column, int32_t unit_bytes) {
    return static_cast<uint32_t>(column - 1) > static_cast<uint32_t>(LISTING_SOURCE_COLUMN - 3 - 2 * unit_bytes);
}

}  // namespace

void list_hex_byte(AsmState& a, int32_t value) {
    if (a.listing_column == 0) {
        char header[LISTING_HEADER_WIDTH];
        format_header(header, a);
        list_text(a, header, LISTING_HEADER_WIDTH);
    }
    uint32_t v = static_cast<uint32_t>(value);
    list_char(a, HEX_DIGITS[(v >> 4) & 15u]);
    list_char(a, HEX_DIGITS[v & 15u]);
}

void write_com_byte(AsmState& a, int32_t value) {
    a.com.put(static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu));
    if (a.blk_pending) {
        print_string(a, "\nACHTUNG: Code generiert nach blk-Anweisung in Zeile ");
        print_decimal(a, a.line_number);
        print_string(a, "\nblk reserviert keinen Speicherplatz\n");
        warn(a,
             "code follows a blk reservation: blk without a fill value reserves no space in the code file, so the "
             "bytes from here on stand lower in the file than their addresses",
             "", "give a fill value to write the bytes instead: blk.b 16,0");
        a.blk_pending = false;
    }
}

namespace {

// A unit's hex digits and space at p, its bytes little-endian at code (advanced past them);
// returns the end of the text.
inline char* put_unit_text(char* p, uint8_t*& code, uint32_t v, int32_t size) {
    uint8_t* c = code;
    switch (size) {
    case 1:
        c[0] = static_cast<uint8_t>(v);
        put_hex_pair(p, v);
        p[2] = ' ';
        code = c + 1;
        return p + 3;
    case 2:
        c[0] = static_cast<uint8_t>(v);
        c[1] = static_cast<uint8_t>(v >> 8);
        put_hex_pair(p, v >> 8);
        put_hex_pair(p + 2, v);
        p[4] = ' ';
        code = c + 2;
        return p + 5;
    default:
        c[0] = static_cast<uint8_t>(v);
        c[1] = static_cast<uint8_t>(v >> 8);
        c[2] = static_cast<uint8_t>(v >> 16);
        c[3] = static_cast<uint8_t>(v >> 24);
        put_hex8(p, v);
        p[8] = ' ';
        code = c + 4;
        return p + 9;
    }
}

// Listing characters one unit can take: a line feed, a header, eight digits and a space.
constexpr int32_t UNIT_LISTING_MOST = 1 + LISTING_HEADER_WIDTH + 9;

// One unit of 1, 2 or 4 bytes in pass 2, through the buffers' general paths: its group of hex
// digits (behind a header on a fresh listing line) to the listing, then its bytes to the code
// file little-endian, each of which may flush a full buffer; the blk warning after the first.
void emit_unit_general(AsmState& a, uint32_t v, int32_t bytes) {
    char text[UNIT_LISTING_MOST];
    char* p = text;
    if (needs_header(a.listing_column, bytes)) {
        if (a.listing_column != 0) list_char(a, '\n');
        format_header(p, a);
        p += LISTING_HEADER_WIDTH;
    }
    for (int32_t i = bytes - 1; i >= 0; --i, p += 2) put_hex_pair(p, v >> (8 * i));
    *p++ = ' ';
    list_text(a, text, static_cast<int32_t>(p - text));
    for (int32_t i = 0; i < bytes; ++i) write_com_byte(a, static_cast<int32_t>(v >> (8 * i)));
    advance_counters(a, bytes);
}

[[gnu::always_inline]] inline void emit_units_in_pass2(AsmState& a, const uint32_t* values, const uint8_t* sizes,
                                                       int32_t n, int32_t bytes) {
    // Where both buffers have room for all of it, nothing can flush or fail in between and the
    // units go straight into the buffers; the listing of a statement without one (list_level
    // below 0) goes to a scratch buffer, so that only its columns count.
    const size_t listing_most = static_cast<size_t>(n) * UNIT_LISTING_MOST;
    char scratch[CODE_UNITS_MAX * UNIT_LISTING_MOST];
    const bool listed = a.list_level >= 0;
    uint8_t* direct = listed ? a.lst.room_for(listing_most)
                             : (listing_most <= sizeof scratch ? reinterpret_cast<uint8_t*>(scratch) : nullptr);
    uint8_t* code = a.blk_pending ? nullptr : a.com.room_for(static_cast<size_t>(bytes));
    if (direct == nullptr || code == nullptr) {
        for (int32_t i = 0; i < n; ++i) emit_unit_general(a, values[i], sizes[i]);
        return;
    }
    char* const start = reinterpret_cast<char*>(direct);
    char* p = start;
    int32_t column = a.listing_column;
    const uint32_t file = static_cast<uint32_t>(file_counter(a));
    const uint32_t address = static_cast<uint32_t>(address_counter(a));
    // The common case: all the units end in time on this line (behind a header on a fresh
    // line), so that none wraps and no other header comes.
    const int32_t first = column == 0 ? LISTING_HEADER_WIDTH : column;
    const int32_t end = first + 2 * bytes + n;
    if (end <= LISTING_SOURCE_COLUMN - 1) {
        if (column == 0) {
            format_header(p, file, address);
            p += LISTING_HEADER_WIDTH;
        }
        uint8_t* c = code;
        for (int32_t i = 0; i < n; ++i) p = put_unit_text(p, c, values[i], sizes[i]);
        column = end;
    } else {
        uint32_t at = 0;  // bytes before the unit
        for (int32_t i = 0; i < n; ++i) {
            const int32_t size = sizes[i];
            if (needs_header(column, size)) {
                if (column != 0) *p++ = '\n';
                format_header(p, file + at, address + at);
                p += LISTING_HEADER_WIDTH;
                column = LISTING_HEADER_WIDTH;
            }
            uint8_t* c = code + at;
            p = put_unit_text(p, c, values[i], size);
            column += 2 * size + 1;
            at += static_cast<uint32_t>(size);
        }
    }
    if (listed) a.lst.len += static_cast<size_t>(p - start);
    a.listing_column = column;
    a.com.len += static_cast<size_t>(bytes);
    a.sym.values[SYM_FILE_COUNTER] = static_cast<int32_t>(file + static_cast<uint32_t>(bytes));
    a.sym.values[SYM_ADDRESS_COUNTER] = static_cast<int32_t>(address + static_cast<uint32_t>(bytes));
}

}  // namespace

void emit_units_pass2(AsmState& a, const uint32_t* values, const uint8_t* sizes, int32_t n, int32_t bytes) {
    emit_units_in_pass2(a, values, sizes, n, bytes);
}

void emit_unit_pass2(AsmState& a, uint32_t value, uint8_t size) { emit_units_in_pass2(a, &value, &size, 1, size); }

namespace {

constexpr char SOURCE_FILL[] = "                                        ";
static_assert(sizeof SOURCE_FILL - 1 == LISTING_SOURCE_COLUMN);

// The source column a listing line's echo starts at: a line of an included file has '+' in the
// last column before it (the bytes of a listing line end by column 38, their last space included).
inline int32_t source_fill_to(bool included) { return included ? LISTING_SOURCE_COLUMN - 1 : LISTING_SOURCE_COLUMN; }

// The spaces from column to the source column, and the '+' of an included line, at p (all the
// spaces copied at once, as many as the fill takes counted); the end of the fill.
inline char* put_source_fill(char* p, int32_t column, bool included) {
    const int32_t fill_to = source_fill_to(included);
    std::memcpy(p, SOURCE_FILL, LISTING_SOURCE_COLUMN);
    p += column < fill_to ? fill_to - column : 0;
    if (included) *p++ = '+';
    return p;
}

// The two hex digits of each of the n bytes at code, in their order, at out (whole blocks: up
// to 15 bytes behind code + n are read and 31 characters behind out + 2n written).
void put_hex_bytes(char* out, const uint8_t* code, int32_t n) {
#if defined(__SSE2__)
    const __m128i low4 = _mm_set1_epi8(0x0f);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero_char = _mm_set1_epi8('0');
    const __m128i to_letter = _mm_set1_epi8('a' - '0' - 10);
    auto digits = [&](__m128i d) {
        return _mm_add_epi8(_mm_add_epi8(d, zero_char), _mm_and_si128(_mm_cmpgt_epi8(d, nine), to_letter));
    };
    for (int32_t i = 0; i < n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(code + i));
        const __m128i high = digits(_mm_and_si128(_mm_srli_epi16(v, 4), low4));
        const __m128i low = digits(_mm_and_si128(v, low4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(high, low));
    }
#else
    for (int32_t i = 0; i < n; ++i) put_hex_pair(out + 2 * i, code[i]);
#endif
}

// A unit's group of hex digits from the digits of its bytes in code order (hex): the byte
// pairs reversed, most significant byte first. The moves act on whole pairs, alike on any host.
inline void put_unit_digits(char* p, const char* hex, int32_t size) {
    if (size == 1) {
        std::memcpy(p, hex, 2);
    } else if (size == 2) {
        uint32_t x;
        std::memcpy(&x, hex, 4);
        x = std::rotr(x, 16);
        std::memcpy(p, &x, 4);
    } else {
        uint64_t x;
        std::memcpy(&x, hex, 8);
        x = std::rotr(x, 32);
        x = ((x >> 16) & 0x0000FFFF0000FFFFu) | ((x & 0x0000FFFF0000FFFFu) << 16);
        std::memcpy(p, &x, 8);
    }
}

}  // namespace

void list_noted_statement(AsmState& a, const uint8_t* sizes, const uint8_t* code, int32_t n, int32_t bytes,
                          const char* line, int32_t len) {
    // The usual case: a fresh listing line, the listing on, room in both buffers for the most
    // the statement can take (its line is copied in whole 16-byte blocks).
    constexpr size_t ECHO_MOST = LISTING_SOURCE_COLUMN + 2 + 64;
    uint8_t* text = nullptr;
    uint8_t* out = nullptr;
    if (a.listing_column == 0 && a.list_level >= 0 && !a.blk_pending &&
        (text = a.lst.room_for(static_cast<size_t>(n) * UNIT_LISTING_MOST + ECHO_MOST)) != nullptr)
        out = a.com.room_for(REPLAY_BYTES_MAX);
    if (out == nullptr) {
        std::array<uint32_t, REPLAY_UNITS_MAX> values;
        const uint8_t* c = code;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t v = 0;
            for (int32_t k = sizes[i] - 1; k >= 0; --k) v = v << 8 | c[k];
            values[static_cast<size_t>(i)] = v;
            c += sizes[i];
        }
        emit_units_pass2(a, values.data(), sizes, n, bytes);
        list_source_line(a, line, len);
        return;
    }
    const uint32_t file = static_cast<uint32_t>(file_counter(a));
    const uint32_t address = static_cast<uint32_t>(address_counter(a));
    char hex[2 * REPLAY_BYTES_MAX];
    put_hex_bytes(hex, code, bytes);
    char* const start = reinterpret_cast<char*>(text);
    char* p = start;
    int32_t column = 0;
    int32_t at = 0;  // bytes before the unit
    for (int32_t i = 0; i < n; ++i) {
        const int32_t size = sizes[i];
        if (needs_header(column, size)) {
            if (column != 0) *p++ = '\n';
            format_header(p, file + static_cast<uint32_t>(at), address + static_cast<uint32_t>(at));
            p += LISTING_HEADER_WIDTH;
            column = LISTING_HEADER_WIDTH;
        }
        put_unit_digits(p, hex + 2 * at, size);
        p += 2 * size;
        *p++ = ' ';
        column += 2 * size + 1;
        at += size;
    }
    // The bytes in 16-byte blocks (the note holds REPLAY_BYTES_MAX readable bytes).
    for (int32_t i = 0; i < bytes; i += 16) std::memcpy(out + i, code + i, 16);
    // The echo, as list_source_line writes it.
    p = put_source_fill(p, column, !a.includers.empty());
    for (int32_t i = 0; i < len; i += 16) std::memcpy(p + i, line + i, 16);
    p += len;
    a.lst.len += static_cast<size_t>(p - start);
    a.listing_column = 0;
    a.com.len += static_cast<size_t>(bytes);
    a.sym.values[SYM_FILE_COUNTER] = static_cast<int32_t>(file + static_cast<uint32_t>(bytes));
    a.sym.values[SYM_ADDRESS_COUNTER] = static_cast<int32_t>(address + static_cast<uint32_t>(bytes));
}

void stop_after(CodeUnits& u, ReportCode code) {
    emit_units(u);
    fatal_error(u.a, code);
}

void emit_full_units(CodeUnits& u) { emit_units(u); }

void emit_repeated(AsmState& a, int32_t unit, int32_t value, int32_t count) {
    if (count <= 0) return;
    if (!a.pass2) {
        // Pass 1 writes nothing: a fill only moves the counters, in one step however long.
        advance_counters(a, wrap_mul(count, unit));
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (unit == 1)
            emit_byte(a, value);
        else if (unit == 2)
            emit_word(a, value);
        else
            emit_dword(a, value);
    }
}

// The symbol list after the listing: entries of a name padded with '.' to 15 characters and its
// value, three spaces apart, a new line for an entry that would start beyond column 64.
constexpr int32_t SYMBOL_NAME_WIDTH = 15;
constexpr int32_t SYMBOL_LINE_LAST_START = 64;

void dump_symbols(AsmState& a) {
    const SymbolTable& t = a.sym;
    list_char(a, '\n');
    a.listing_column = SYMBOL_LINE_LAST_START + 1;  // the first entry starts a line
    for (int32_t i = 0; i <= t.last_index; ++i) {
        if (!has_known_value(t.kinds[i]) || t.kinds[i] == SYM_LOCAL) continue;
        const char* name = &t.name_store[t.names[i]];
        if (name[0] == '@') continue;
        if (a.listing_column > SYMBOL_LINE_LAST_START) {
            list_char(a, '\n');
        } else {
            for (int k = 0; k < 3; ++k) list_char(a, ' ');
        }
        int32_t len = 0;
        for (; name[len] != 0; ++len) list_char(a, static_cast<uint8_t>(name[len]));
        for (; len < SYMBOL_NAME_WIDTH; ++len) list_char(a, '.');
        list_char(a, ' ');
        list_hex32(a, static_cast<uint32_t>(t.values[i]));
    }
}

void output_start_pass(AsmState& a) {
    a.sym.values[SYM_ADDRESS_COUNTER] = 0;
    a.sym.values[SYM_FILE_COUNTER] = 0;
    a.list_level = 0;
    a.listing_column = 0;
    a.blk_pending = false;
}

void list_source_line(AsmState& a, const char* line, int32_t n) {
    const bool included = !a.includers.empty();
    const bool ends_line = n > 0 && line[n - 1] == '\n';
    const int32_t text = ends_line ? n - 1 : n;
    // Straight into the buffer where it has room.
    uint8_t* direct =
        a.list_level >= 0 ? a.lst.room_for(static_cast<size_t>(LISTING_SOURCE_COLUMN + 2 + text)) : nullptr;
    if (direct != nullptr) {
        char* const start = reinterpret_cast<char*>(direct);
        char* p = put_source_fill(start, a.listing_column, included);
        std::memcpy(p, line, static_cast<size_t>(text));
        p += text;
        if (ends_line) *p++ = '\n';
        a.lst.len += static_cast<size_t>(p - start);
        a.listing_column = ends_line ? 0 : a.listing_column + static_cast<int32_t>(p - start);
        return;
    }
    const int32_t fill_to = source_fill_to(included);
    if (a.listing_column < fill_to) list_text(a, SOURCE_FILL, fill_to - a.listing_column);
    if (included) list_char(a, '+');
    list_text(a, line, text);
    if (ends_line) list_char(a, '\n');
}
