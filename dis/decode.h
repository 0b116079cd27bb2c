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
    FIELD_LOADED,        // the same, loaded into a register or memory or pushed by a move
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

// How a value of the instruction's bytes is written in the text.
enum SlotFormat : uint8_t {
    SLOT_HEX,           // $ and hex digits
    SLOT_HEX2,          // $ and two hex digits (a shift count: never the text #1)
    SLOT_SIGNED,        // a signed byte, in decimal
    SLOT_DISPLACEMENT,  // a word displacement: a marked hex field from $100 on, else signed decimal
    SLOT_FIELD,         // a marked hex field of the slot's kind
    SLOT_BRANCH,        // a relative branch: the target address as a marked field
};

// A value in the text: where it stands, and where its bytes are. Every instruction of one form
// (the same bytes apart from its values) has the same text apart from its slots, so the text of
// one instance is the text of every other with the slots written anew.
struct Slot {
    SlotFormat format;
    FieldKind kind;    // SLOT_FIELD: the field's kind
    uint8_t pos;       // where the value's text begins
    uint8_t len;       // its characters
    uint8_t byte;      // the offset of the value in the instruction
    uint8_t width;     // its bytes
    uint8_t at_delta;  // SLOT_BRANCH: @ is the instruction's address plus this
};

struct Decoded {
    uint8_t length = 0;                       // bytes, prefixes included
    std::array<char, DECODED_TEXT_MAX> text;  // only text_len characters are written and read
    uint8_t text_len = 0;
    std::array<Field, 3> fields;  // only field_count are set, in the order of the text
    uint8_t field_count = 0;
    std::array<Slot, 4> slots;  // only slot_count are set, in the order of the text
    uint8_t slot_count = 0;
    bool slots_lost = false;  // a value was written without its slot (more than four)
    // The bytes that hold values (displacements, immediates, addresses): the form of the
    // instruction is the rest, which decides whether the statement assembles back to it.
    uint16_t value_mask = 0;

    std::string_view statement() const { return std::string_view(text.data(), text_len); }
};

// What decoding read of the bytes, over every family it asked: the bytes that decided the path
// (form), the bytes read as values, and the end of what it looked at.
struct ReadLog {
    uint16_t form = 0;
    uint16_t value = 0;
    uint8_t horizon = 0;
    bool sized = false;  // the operand or address size was asked for
};

// Decodes the instruction at p (avail bytes, at `address`) in the segment mode. False when the
// bytes begin no instruction the source language has a statement for. `log`, when given, learns
// which bytes were read and how.
bool decode_instruction(bool seg32, const uint8_t* p, size_t avail, uint32_t address, Decoded& out,
                        ReadLog* log = nullptr);

// Writes a slot's value, read from the instruction's bytes p at `address`, into the text.
struct Text;
void write_slot(Text& t, const Slot& s, const uint8_t* p, uint32_t address);
// The field a slot's value makes (its place in the text left 0), or false where it makes none.
bool slot_field(const Slot& s, const uint8_t* p, uint32_t address, Field& f);
