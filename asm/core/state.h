// The run object of one assembly: every piece of state the passes share, the symbol table and
// the statement buffers, with the buffered streams of its files. One AsmState per assembly.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asm/core/diagnostic.h"
#include "asm/core/io.h"
#include "asm/core/replay.h"
#include "asm/core/sizes.h"

struct AsmWatch;

// ---- shared constants ---------------------------------------------------------------------

enum PendingPrefix : int32_t {
    PREFIX_NONE = 0,
    PREFIX_REP = 1,
    PREFIX_REPEQ = 2,
    PREFIX_REPNE = 3,
    PREFIX_LOCK = 4,
    PREFIX_WORD = 5,
    PREFIX_LONG = 6,
};

enum CondState : int32_t {
    COND_ELSE_SKIP = -3,
    COND_INNER_SKIP = -2,
    COND_FALSE = -1,
    COND_NONE = 0,
    COND_TRUE = 1,
    COND_ELSE_TAKEN = 2,
};

enum SymbolKind : int8_t {
    SYM_SEPARATOR = 0,
    SYM_LOCAL = 1,
    SYM_BLOCK = 2,
    SYM_GLOBAL = 3,
    SYM_ANON = 4,
};

// A name whose value is not known yet (an equate of a value defined further on) carries its
// kind negated until it is defined again with the value.
constexpr int32_t value_not_known(int32_t kind) { return -kind; }
constexpr bool has_known_value(int32_t kind) { return kind > 0; }

constexpr int32_t SOURCE_LINE_MAX = 160;           // characters of one source line, line feed included
constexpr int32_t TEXT_BUF = SOURCE_LINE_MAX + 8;  // word and operand buffers, with room for terminators
constexpr int32_t SYM_MAX_INDEX = 5000;
constexpr int32_t NAME_STORE_SIZE = 40000;
constexpr int32_t COND_MAX_DEPTH = 11;

// The symbol table's first entries: the two location counters, then the user's names.
constexpr int32_t SYM_ADDRESS_COUNTER = 0;  // "@", the address of the next byte
constexpr int32_t SYM_FILE_COUNTER = 1;     // "@@", the code file offset of the next byte
constexpr int32_t FIRST_USER_SYMBOL = 2;

// Listing columns: the header (file offset and address) takes 20 characters, the emitted units
// start there, the source line starts at column 40.
constexpr int32_t LISTING_HEADER_WIDTH = 20;
constexpr int32_t LISTING_SOURCE_COLUMN = 40;

// ---- symbol table ----------------------------------------------------------------------------

// All entries that carry one spelling, in ascending index order, so that the scoped
// searches can jump to the first candidate instead of scanning the table.
struct SymbolName {
    uint32_t name_off = 0;
    uint32_t len = 0;
    uint32_t hash = 0;
    int32_t first_global = -1;  // lowest entry of kind 3 or 4, -1 if none
    std::vector<int32_t> entries;
};

struct SymbolTable {
    std::array<uint32_t, SYM_MAX_INDEX + 2> names{};  // offsets into name_store
    std::array<int32_t, SYM_MAX_INDEX + 2> values{};
    std::array<int8_t, SYM_MAX_INDEX + 2> kinds{};
    std::array<int32_t, SYM_MAX_INDEX + 2> name_id{};  // index into spellings, -1 for separators
    int32_t last_index = -1;
    std::array<char, NAME_STORE_SIZE> name_store{};
    int32_t block_start = FIRST_USER_SYMBOL;
    int32_t local_start = FIRST_USER_SYMBOL;

    // Lookup index: spellings by hash (open addressing), separators and scope stoppers in order.
    std::vector<SymbolName> spellings;
    std::vector<int32_t> slots;       // spelling index + 1, 0 = empty
    std::vector<int32_t> separators;  // entries of kind 0, ascending
    std::vector<int32_t> stoppers;    // separators and kind-2/3 names not beginning with '.'
};

// ---- the line being read ---------------------------------------------------------------------

// Characters of a line held at once: SOURCE_LINE_MAX, and one more, which the look-ahead may see
// but whose consumption stops the run.
constexpr int32_t LINE_HELD = SOURCE_LINE_MAX + 1;

// One source line as the reader sees it: tabs, and a carriage return before a line feed, as
// spaces; a lone carriage return as the line feed that ends the line. Its characters are taken
// one after another; those taken so far are the line's echo in the listing.
struct SourceLine {
    // text[0, len): the line, its line feed included when one ends it within LINE_HELD
    // characters; behind it SCAN_PAD bytes for block copies.
    std::array<char, LINE_HELD + SCAN_PAD> text{};
    int32_t len = 0;
    int32_t pos = 0;        // characters taken
    int32_t plain_end = 0;  // taking text[pos] is plain while pos < plain_end
    int32_t fail_pos = -1;  // taking this character meets a failed read (its look-ahead), or -1
    bool loaded = false;    // false: the next character taken reads the next line
    bool at_end = false;    // the end of the source was taken
    bool has_made_spaces = false;
    std::array<uint64_t, 3> made_spaces{};  // bit i: text[i] is a space made of a tab or carriage return
    // For the readers' fast path: bit i set where text[i] is a space, ',', ';', '(', ')', a
    // quote or the line feed. Valid only when `marked`: the scanner sets it for a line of at
    // most 64 characters ending in its line feed, without tabs or carriage returns, read
    // without a failure.
    bool marked = false;
    uint64_t marks = 0;
    // The statement word was read the usual way (read_plain_statement_word): no label, prefix
    // word or equate stands before it.
    bool plain_word = false;
};

// ---- the files being read -------------------------------------------------------------------

// Files included into one another at most this deep (the main file is depth 0).
constexpr int32_t INCLUDE_MAX_DEPTH = 16;
// Bytes of a source file read at once.
constexpr size_t SOURCE_BUFFER_SIZE = size_t{1} << 16;

// A source file as the reader reads it: its stream, the line it holds and its own line count.
// The file an include interrupts waits as one of these until the included file ends.
struct SourceFile {
    std::string name;  // the name it was opened by
    SourceIn src;
    SourceLine line;
    int64_t line_number = 1;
};

// ---- the run ---------------------------------------------------------------------------------

struct AsmState {
    AsmIo* io = nullptr;
    AsmWatch* watch = nullptr;  // an observer of the run (asm/core/watch.h), or none
    bool quiet = false;
    bool warnings_off = false;

    bool pass2 = false;
    int64_t line_number = 1;  // never wraps, for any file that can be read
    SourceIn src;
    OutBuf lst;
    OutBuf com;

    int32_t cond_state = COND_NONE;
    std::array<int8_t, COND_MAX_DEPTH> cond_stack{};
    int32_t cond_depth = 0;

    SourceLine line;
    std::string source_name;               // the file being read (base_name + ".mac" at depth 0)
    std::vector<SourceFile> includers;     // the files the one being read is included from, outermost first
    std::unique_ptr<InStream> include_in;  // a file an include opened, read from the next statement on
    std::string include_name;
    std::vector<std::string> files_read;  // every source file read, in the order first read
    int32_t quote_state = 0;
    int32_t pending_prefix = PREFIX_NONE;

    int32_t listing_column = 0;
    int32_t list_level = 0;
    bool blk_pending = false;
    bool seg32 = false;

    SymbolTable sym;

    std::array<char, TEXT_BUF> word{};
    std::array<char, TEXT_BUF> operand{};
    std::string base_name;  // the outputs are base_name + ".lst" and ".com"

    ReplayLog replay;  // what pass 1 noted for pass 2 to replay

    StopPlace place;                   // where on its line the statement's checks stopped
    std::vector<Diagnostic> warnings;  // of pass 2, in the order of the lines
};

// The two location counters are the values of the symbols "@" and "@@".
inline int32_t address_counter(const AsmState& a) { return a.sym.values[SYM_ADDRESS_COUNTER]; }
inline int32_t file_counter(const AsmState& a) { return a.sym.values[SYM_FILE_COUNTER]; }

// Two's-complement wrap-around arithmetic, never undefined behaviour.
inline int32_t wrap_add(int32_t x, int32_t y) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
}
inline int32_t wrap_sub(int32_t x, int32_t y) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
}
inline int32_t wrap_mul(int32_t x, int32_t y) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(y));
}
