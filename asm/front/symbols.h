// Symbol table with its three label scopes (label blocks, '_' locals, globals) and '@' names.
#pragma once

#include <string_view>

#include "asm/core/state.h"

constexpr bool is_name_char(int32_t c) {
    return c == '.' || c == '_' || c == '@' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

constexpr bool is_name_start(int32_t c) { return c == '.' || c == '_' || c == '@' || (c >= 'a' && c <= 'z'); }

// Empties the table and enters "@" and "@@" (the two location counters).
void init_symbols(AsmState& a);
// A new pass keeps the entries and starts the label scopes again from the first user entry.
void symbols_start_pass(AsmState& a);
int32_t find_symbol(const AsmState& a, std::string_view name);
void define_symbol(AsmState& a, std::string_view name, int32_t value, int32_t kind);
// Opens a new label block: a separator entry in pass 1, found again in pass 2.
void label_block(AsmState& a);
inline std::string_view symbol_name(const AsmState& a, int32_t index) {
    return std::string_view(&a.sym.name_store[a.sym.names[index]]);
}
