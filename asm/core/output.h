// Code output and listing: the emitters that advance the location counters, write the code
// file and list the bytes in hex, and the symbol dump at the end of the listing.
#pragma once

#include "asm/core/state.h"

void emit_byte(AsmState& a, int32_t value);
void emit_word(AsmState& a, int32_t value);
void emit_dword(AsmState& a, int32_t value);
// count units of 1, 2 or 4 bytes holding value (nothing when count <= 0).
void emit_repeated(AsmState& a, int32_t unit, int32_t value, int32_t count);
void write_com_byte(AsmState& a, int32_t value);
void list_hex_byte(AsmState& a, int32_t value);
void dump_symbols(AsmState& a);
// Pass 2 starts with both counters at 0 and the listing switched on at column 0.
void output_start_pass(AsmState& a);
// The source line of a statement: the listing line filled to the source column, then the line
// as read (n characters, a line feed only at the end).
void list_source_line(AsmState& a, const char* line, int32_t n);

// One character into the listing: written while list_level >= 0, counted always.
inline void list_char(AsmState& a, int32_t c) {
    if (a.list_level >= 0) a.lst.put(static_cast<uint8_t>(c));
    if (c == '\n')
        a.listing_column = 0;
    else
        ++a.listing_column;
}

// A run of characters without line feeds into the listing.
inline void list_text(AsmState& a, const char* text, int32_t n) {
    if (a.list_level >= 0) a.lst.put_n(text, static_cast<size_t>(n));
    a.listing_column += n;
}

// Moves only the address, as a reservation does.
inline void advance_address(AsmState& a, int32_t n) {
    a.sym.values[SYM_ADDRESS_COUNTER] = wrap_add(a.sym.values[SYM_ADDRESS_COUNTER], n);
}
