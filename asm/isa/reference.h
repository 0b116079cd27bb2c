// The instruction reference: for every stem of the statement words a one-line summary, the
// flags it sets, and its operand forms with the Intel form, the opcode and an example. The
// words, sizes and Intel names come from the family rows; zvasm-instructions(7), the hints of
// the diagnostics and the language server's hover read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "asm/isa/words.h"

struct RefForm {
    std::string operands;  // in the language's notation: "#imm,r/m"
    std::string intel;     // the Intel form: "add r/m, imm"
    std::string opcode;    // "80 /0 ib" (byte), "81 /0 iw/id" (word, long)
    std::string example;   // one statement, assembled in seg32 mode
};

struct RefEntry {
    std::string stem;  // "add", "b<cc>"
    Family family;
    std::string summary;             // one line
    std::string flags;               // the flags it changes, "-" for none
    std::string prefix;              // the operand-size prefix rule
    std::vector<std::string> words;  // its statement words, as the word table has them
    std::string intel;               // the Intel mnemonics of its rows
    std::vector<RefForm> forms;
};

// Every stem, in the order of the families and their rows.
const std::vector<RefEntry>& reference_entries();
// The entry of a stem ("add", "beq" finds "b<cc>"), or nullptr.
const RefEntry* reference_entry(std::string_view stem);
// The entry of a statement word, or nullptr.
const RefEntry* reference_for_word(std::string_view word);

// A statement word in brief (the language server's hover): the one-line summary of its stem
// and the word's own Intel mnemonic ("je/jz" for beq.b). False for a text that is no word.
struct WordBrief {
    std::string summary;
    std::string intel;
};
bool word_brief(std::string_view word, WordBrief* out);
