// The statement words against the processor's names: each family row's Intel mnemonic, the
// rows that a given Intel mnemonic leads to, and the register names of both notations. The
// reference, the diagnostics' hints and zvdis' comments read them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "asm/isa/words.h"

// The row behind a statement word: the words it makes and its Intel mnemonic(s).
struct RowInfo {
    const WordSpec* words;
    std::string_view intel;
};
RowInfo row_info(const StatementWord& w);

// The stem a word belongs to in the reference: the row's stem, "b<cc>" or "s<cc>" for the
// condition rows.
std::string word_stem(const StatementWord& w);
// The Intel mnemonic of one word, '/' between alternatives: "add", "je/jz", "cbw/cwde/cwd/cdq".
std::string word_intel(const StatementWord& w);

// The stems whose rows name the Intel mnemonic (lower case; a condition's alias such as "jz"
// too): "int" gives "trap", "jmp" gives "br" and "jmp", "jz" gives "beq".
std::vector<std::string> stems_for_intel(std::string_view intel);
// Every Intel name any row gives, for near-miss search.
std::vector<std::string> all_intel_names();

// A processor register by its Intel name: how this language writes it.
struct RegisterName {
    std::string_view intel;  // "ah", "ax", "eax", "ds"
    std::string_view ours;   // "m0", "r0", "s0"
    std::string_view size;   // the statement size that makes the register this one: ".b", ".w", ".l", ""
};
// The register of that Intel name, or nullptr.
const RegisterName* register_by_intel(std::string_view name);
std::vector<RegisterName> register_names();
