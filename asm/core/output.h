// Code output and listing: the emitters that advance the location counters, write the code
// file and list the bytes in hex, and the symbol dump at the end of the listing.
#pragma once

#include <array>

#include "asm/core/report.h"
#include "asm/core/state.h"

// Moves both location counters, as n emitted bytes do.
inline void advance_counters(AsmState& a, int32_t n) {
    a.sym.values[SYM_ADDRESS_COUNTER] = wrap_add(a.sym.values[SYM_ADDRESS_COUNTER], n);
    a.sym.values[SYM_FILE_COUNTER] = wrap_add(a.sym.values[SYM_FILE_COUNTER], n);
}

// Pass 2: lists and writes `n` units (values[i] of sizes[i] = 1, 2 or 4 bytes) and moves the
// counters, exactly as n emits one after another.
void emit_units_pass2(AsmState& a, const uint32_t* values, const uint8_t* sizes, int32_t n, int32_t bytes);
// The same for one unit.
void emit_unit_pass2(AsmState& a, uint32_t value, uint8_t size);

// Pass 2: a replayed statement, as its units emitted and then list_source_line would leave it:
// n units given as their sizes and their bytes in the order the code file takes them (at least
// REPLAY_BYTES_MAX readable), and its line of len characters ending in its line feed (64
// readable).
void list_noted_statement(AsmState& a, const uint8_t* sizes, const uint8_t* code, int32_t n, int32_t bytes,
                          const char* line, int32_t len);

// Pass 1 only moves the counters; pass 2 also lists the unit and writes it to the code file.
inline void emit_unit(AsmState& a, uint32_t value, uint8_t size) {
    if (a.pass2) {
        emit_unit_pass2(a, value, size);
        return;
    }
    advance_counters(a, size);
    if (a.replay.fixed) replay_note_units(a.replay, &value, &size, 1, size);
}
inline void emit_byte(AsmState& a, int32_t value) { emit_unit(a, static_cast<uint32_t>(value), 1); }
inline void emit_word(AsmState& a, int32_t value) { emit_unit(a, static_cast<uint32_t>(value), 2); }
inline void emit_dword(AsmState& a, int32_t value) { emit_unit(a, static_cast<uint32_t>(value), 4); }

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

// ---- units gathered and emitted at once ----------------------------------------------------

// The units of a statement (or of a piece of it) as an encoder gathers them; emit_units puts
// them out with the same listing, code bytes and counters as one emit per unit in their order.
// Nothing may read the counters or stop the run while units are gathered: a check stops the
// run through stop_after, which emits the gathered units first, so that a failed run leaves
// the same files.
constexpr int32_t CODE_UNITS_MAX = 16;

struct CodeUnits {
    AsmState& a;
    int32_t n = 0;
    int32_t bytes = 0;
    // Only the first n entries are ever read.
    std::array<uint32_t, CODE_UNITS_MAX> value;
    std::array<uint8_t, CODE_UNITS_MAX> size;

    explicit CodeUnits(AsmState& run) : a(run) {}
};

inline void emit_units(CodeUnits& u) {
    if (u.n == 0) return;
    if (u.a.pass2) {
        emit_units_pass2(u.a, u.value.data(), u.size.data(), u.n, u.bytes);
    } else {
        advance_counters(u.a, u.bytes);
        if (u.a.replay.fixed) replay_note_units(u.a.replay, u.value.data(), u.size.data(), u.n, u.bytes);
    }
    u.n = 0;
    u.bytes = 0;
}

// Emits the gathered units, then stops the run with code.
[[noreturn]] void stop_after(CodeUnits& u, ReportCode code);
// Emits the units of a full CodeUnits (more than an instruction has), making room for more.
void emit_full_units(CodeUnits& u);

inline void put_unit(CodeUnits& u, uint32_t value, uint8_t size) {
    if (u.n == CODE_UNITS_MAX) [[unlikely]]
        emit_full_units(u);
    u.value[static_cast<size_t>(u.n)] = value;
    u.size[static_cast<size_t>(u.n)] = size;
    ++u.n;
    u.bytes += size;
}
inline void put_byte(CodeUnits& u, int32_t value) { put_unit(u, static_cast<uint32_t>(value) & 0xFFu, 1); }
inline void put_word(CodeUnits& u, int32_t value) { put_unit(u, static_cast<uint32_t>(value), 2); }
inline void put_dword(CodeUnits& u, int32_t value) { put_unit(u, static_cast<uint32_t>(value), 4); }

// ---- the listing ---------------------------------------------------------------------------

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
