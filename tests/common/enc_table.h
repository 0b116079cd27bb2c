// The reader of the encoding tables (tests/asm/enc/*.mac), shared by every test that uses them.
//
// An encoding table is a zvasm source whose lines may carry what they assemble to:
//
//   seg32                      ; no expectation: a context line (modes, labels, data, comments)
//   start: add.l #5,r1         ; 81 c2 05 00 00 00
//    add.b #300,r1             ; error 90
//    add.b #256,r0             ; error 12  (a trailing note after the number is allowed)
//
// - The expectation is the text after the line's last ';', and only when text other than
//   spaces stands before that ';' (a line that begins with ';' is a comment).
// - Bytes: two-digit hexadecimal numbers (either case) separated by spaces, and nothing else:
//   the code bytes the line gives when the table is assembled as one program.
// - Error: "error N" (either case), optionally followed by a space and a note: the line,
//   assembled alone after the segment directive in force there, stops the run with code N.
// - Anything else after the last ';' is a comment: the line is context.
// - The segment mode is seg16 at the top and follows every line whose statement is seg16 or
//   seg32.
// - A line end may be LF or CR LF; spaces and tabs around the statement and the expectation do
//   not count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

enum EncExpect : uint8_t {
    ENC_CONTEXT,
    ENC_BYTES,
    ENC_ERROR,
};

struct EncRow {
    int line = 0;           // 1-based line in the file
    std::string text;       // the whole line, without its line end
    std::string statement;  // the text before the expectation's ';', trimmed; the line for a context row
    EncExpect expect = ENC_CONTEXT;
    std::vector<uint8_t> bytes;  // ENC_BYTES
    int error = 0;               // ENC_ERROR
    bool seg32 = false;          // the segment mode in force at this line
};

// Every line of one table, in order.
std::vector<EncRow> read_enc_table(const std::filesystem::path& file);
// The tables of tests/asm/enc under the source tree, sorted by name.
std::vector<std::filesystem::path> enc_table_files(const std::filesystem::path& source_dir);
// The statement without the labels in front of it ("a: b: nop" -> "nop").
std::string enc_bare_statement(std::string_view statement);
