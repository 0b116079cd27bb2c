// Code output and listing.
#include "asm/core/output.h"

#include "asm/core/report.h"

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Eight hex digits, leading zeros included. Written out rather than with std::to_chars, which
// leaves the zeros to the caller: for the two numbers of every listing header that costs 1% of
// a whole run (callgrind, 200,000-line program with its listing).
void format_hex32(char* out, uint32_t v) {
    for (int i = 0; i < 8; ++i) out[i] = HEX_DIGITS[(v >> (28 - 4 * i)) & 15u];
}

void list_hex32(AsmState& a, uint32_t v) {
    char digits[8];
    format_hex32(digits, v);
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
        format_hex32(header, static_cast<uint32_t>(file_counter(a)));
        header[8] = ':';
        header[9] = ' ';
        format_hex32(header + 10, static_cast<uint32_t>(address_counter(a)));
        header[18] = ':';
        header[19] = ' ';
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
        a.blk_pending = false;
    }
}

void emit_byte(AsmState& a, int32_t value) {
    if (a.pass2) {
        wrap_listing(a, 1);
        list_hex_byte(a, value);
        list_char(a, ' ');
        write_com_byte(a, value);
    }
    advance_counters(a, 1);
}

void emit_word(AsmState& a, int32_t value) {
    if (a.pass2) {
        uint32_t v = static_cast<uint32_t>(value);
        wrap_listing(a, 2);
        list_hex_byte(a, static_cast<int32_t>(v >> 8));
        list_hex_byte(a, value);
        list_char(a, ' ');
        write_com_byte(a, value);
        write_com_byte(a, static_cast<int32_t>(v >> 8));
    }
    advance_counters(a, 2);
}

void emit_dword(AsmState& a, int32_t value) {
    if (a.pass2) {
        uint32_t v = static_cast<uint32_t>(value);
        wrap_listing(a, 4);
        for (int shift = 24; shift >= 0; shift -= 8) list_hex_byte(a, static_cast<int32_t>(v >> shift));
        list_char(a, ' ');
        for (int shift = 0; shift <= 24; shift += 8) write_com_byte(a, static_cast<int32_t>(v >> shift));
    }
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
