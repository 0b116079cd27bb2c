// Decoding one instruction into a statement of the source language, on the assembler's own
// family tables: the statement the assembler would read to write these bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t DECODED_TEXT_MAX = 160;
constexpr size_t INSTRUCTION_MAX = 15;  // the processor's limit for one instruction

struct Decoded {
    uint8_t length = 0;                       // bytes, prefixes included
    std::array<char, DECODED_TEXT_MAX> text;  // only text_len characters are written and read
    uint8_t text_len = 0;
    // A relative branch: the target, and where its text stands in `text` (a number that the
    // output replaces by a label or by an expression relative to @).
    bool relative = false;
    uint32_t target = 0;
    uint8_t target_pos = 0;
    uint8_t target_len = 0;
    uint32_t target_at = 0;  // the value of @ while the target is evaluated
    // The bytes that hold values (displacements, immediates, addresses): the form of the
    // instruction is the rest, which decides whether the statement assembles back to it.
    uint16_t value_mask = 0;

    std::string_view statement() const { return std::string_view(text.data(), text_len); }
};

// Decodes the instruction at p (avail bytes, at `address`) in the segment mode. False when the
// bytes begin no instruction the source language has a statement for.
bool decode_instruction(bool seg32, const uint8_t* p, size_t avail, uint32_t address, Decoded& out);
