// Decoding one instruction into a statement of the source language, on the assembler's own
// family tables: the statement the assembler would read to write these bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t DECODED_TEXT_MAX = 160;
constexpr size_t INSTRUCTION_MAX = 15;  // the processor's limit for one instruction

// A number in the statement that may be an address, which the writer can replace by a label.
enum FieldKind : uint8_t {
    FIELD_BRANCH,        // the target of a relative branch (written relative to @ outside labels)
    FIELD_ABSOLUTE,      // the address of a memory operand without base or index
    FIELD_FAR,           // the offset of a far jump or call
    FIELD_IMMEDIATE,     // an immediate of word or long size
    FIELD_DISPLACEMENT,  // a word or long displacement added to a base or index register
};

struct Field {
    FieldKind kind;
    uint8_t pos;    // where the number stands in the text
    uint8_t len;    // its characters
    uint8_t width;  // the bytes of the value in the instruction (2 or 4; 1 for a short branch)
    uint32_t value;
    uint32_t at;  // FIELD_BRANCH: the value of @ while the target is evaluated
};

struct Decoded {
    uint8_t length = 0;                       // bytes, prefixes included
    std::array<char, DECODED_TEXT_MAX> text;  // only text_len characters are written and read
    uint8_t text_len = 0;
    std::array<Field, 3> fields;  // only field_count are set, in the order of the text
    uint8_t field_count = 0;
    // The bytes that hold values (displacements, immediates, addresses): the form of the
    // instruction is the rest, which decides whether the statement assembles back to it.
    uint16_t value_mask = 0;

    std::string_view statement() const { return std::string_view(text.data(), text_len); }
};

// Decodes the instruction at p (avail bytes, at `address`) in the segment mode. False when the
// bytes begin no instruction the source language has a statement for.
bool decode_instruction(bool seg32, const uint8_t* p, size_t avail, uint32_t address, Decoded& out);
