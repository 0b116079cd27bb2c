// Assembles single statements in memory: the statement text at an address in a segment mode
// gives the bytes the assembler writes for it, or nothing when it does not assemble. The
// disassembler proves its statements with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct StatementEncoder;

struct StatementEncoderHandle {
    std::unique_ptr<StatementEncoder> impl;
    StatementEncoderHandle();
    ~StatementEncoderHandle();
};

// The bytes of one statement (prefix words allowed, no labels, symbols only as numbers), or
// false when the statement stops with any report (unknown word, bad operand, text left over,
// a prefix word not taken).
bool encode_statement(StatementEncoderHandle& encoder, std::string_view text, uint32_t address, bool seg32,
                      std::string& bytes);
