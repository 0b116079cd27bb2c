// The observer of an assembly, for tools that show what the assembler computed (the language
// server): it hears of each statement, each symbol definition and each symbol a value names.
// A run without one (AsmState::watch null) pays one pointer test per statement, definition and
// lookup; the observer only reads the run and changes nothing it prints or writes.
#pragma once

#include <cstdint>
#include <string_view>

struct AsmState;

struct AsmWatch {
    virtual ~AsmWatch() = default;
    // A statement is complete, in either pass: a.line_number is one past its line and the
    // counters are those after it. It began where the one before ended (both counters are 0
    // when a pass starts), and nothing moves them between two statements.
    virtual void statement(const AsmState& a) = 0;
    // The symbol table entry `index` was defined or defined again (a label, an equate, an '@'
    // name), or is the separator of a label_block (kind 0), on the line being read.
    virtual void defined(const AsmState& a, int32_t index) = 0;
    // The reader goes on in another file (one it includes, or the one it returns to), by the
    // name the file was opened with. Lines and counts after this belong to that file.
    virtual void file_changed(const AsmState& a, std::string_view name) {
        (void)a;
        (void)name;
    }
    // A value names a symbol: the entry found, or -1 when none is visible.
    virtual void used(const AsmState& a, std::string_view name, int32_t index) = 0;
};
