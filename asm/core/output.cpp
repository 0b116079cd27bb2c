// Code output and listing.
#include "asm/core/output.h"

#include "asm/core/report.h"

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

// The hex digits of the low `bytes` bytes of v, most significant first; returns the end.
char* put_hex(char* out, uint32_t v, int32_t bytes) {
    for (int32_t i = bytes - 1; i >= 0; --i) {
        const char* pair = HEX_PAIRS.pair[(v >> (8 * i)) & 0xFFu];
        out[0] = pair[0];
        out[1] = pair[1];
        out += 2;
    }
    return out;
}

// The header of a listing line: the file offset and the address of its first byte.
void format_header(char* out, const AsmState& a) {
    put_hex(out, static_cast<uint32_t>(file_counter(a)), 4);
    out[8] = ':';
    out[9] = ' ';
    put_hex(out + 10, static_cast<uint32_t>(address_counter(a)), 4);
    out[18] = ':';
    out[19] = ' ';
}

void list_hex32(AsmState& a, uint32_t v) {
    char digits[8];
    put_hex(digits, v, 4);
    list_text(a, digits, 8);
}

// Moves both location counters, as n emitted bytes do.
void advance_counters(AsmState& a, int32_t n) {
    a.sym.values[SYM_ADDRESS_COUNTER] = wrap_add(a.sym.values[SYM_ADDRESS_COUNTER], n);
    a.sym.values[SYM_FILE_COUNTER] = wrap_add(a.sym.values[SYM_FILE_COUNTER], n);
}

// A unit of n bytes takes 2n hex digits and a space; one that would not end before the column
// before the source echo starts a new listing line.
void wrap_listing(AsmState& a, int32_t unit_bytes) {
    if (a.listing_column > LISTING_SOURCE_COLUMN - 2 - 2 * unit_bytes) list_char(a, '\n');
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

// One unit of 1, 2 or 4 bytes in pass 2: its group of hex digits (behind a header on a fresh
// listing line) goes to the listing as one text, its bytes to the code file little-endian; both
// are written straight into the files' buffers where these have room.
void emit_unit(AsmState& a, uint32_t v, int32_t bytes) {
    constexpr size_t MOST = LISTING_HEADER_WIDTH + 9;
    wrap_listing(a, bytes);
    char local[MOST];
    uint8_t* direct = a.list_level >= 0 ? a.lst.room_for(MOST) : nullptr;
    char* const text = direct != nullptr ? reinterpret_cast<char*>(direct) : local;
    char* p = text;
    if (a.listing_column == 0) {
        format_header(p, a);
        p += LISTING_HEADER_WIDTH;
    }
    p = put_hex(p, v, bytes);
    *p++ = ' ';
    const int32_t n = static_cast<int32_t>(p - text);
    if (direct != nullptr) {
        a.lst.len += static_cast<size_t>(n);
        a.listing_column += n;
    } else {
        list_text(a, text, n);
    }
    uint8_t* code = a.blk_pending ? nullptr : a.com.room_for(4);
    if (code == nullptr) {
        // The blk warning comes after the first byte, whose write may fail.
        for (int32_t i = 0; i < bytes; ++i) write_com_byte(a, static_cast<int32_t>(v >> (8 * i)));
        return;
    }
    for (int32_t i = 0; i < bytes; ++i) code[i] = static_cast<uint8_t>(v >> (8 * i));
    a.com.len += static_cast<size_t>(bytes);
}

}  // namespace

void emit_byte(AsmState& a, int32_t value) {
    if (a.pass2) emit_unit(a, static_cast<uint32_t>(value), 1);
    advance_counters(a, 1);
}

void emit_word(AsmState& a, int32_t value) {
    if (a.pass2) emit_unit(a, static_cast<uint32_t>(value), 2);
    advance_counters(a, 2);
}

void emit_dword(AsmState& a, int32_t value) {
    if (a.pass2) emit_unit(a, static_cast<uint32_t>(value), 4);
    advance_counters(a, 4);
}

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
    static constexpr char SPACES[] = "                                        ";
    static_assert(sizeof SPACES - 1 == LISTING_SOURCE_COLUMN);
    // A line of an included file has '+' in the last column before the source text (the bytes
    // of a listing line end by column 38, their last space included).
    const bool included = !a.includers.empty();
    const int32_t fill_to = included ? LISTING_SOURCE_COLUMN - 1 : LISTING_SOURCE_COLUMN;
    if (a.listing_column < fill_to) list_text(a, SPACES, fill_to - a.listing_column);
    if (included) list_char(a, '+');
    bool ends_line = n > 0 && line[n - 1] == '\n';
    list_text(a, line, ends_line ? n - 1 : n);
    if (ends_line) list_char(a, '\n');
}
