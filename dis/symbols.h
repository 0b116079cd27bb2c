// Symbolization: the numbers in statements that are addresses inside the binary become labels,
// so that an inserted line moves the references with it.
//   - A branch or far target, and the address of a memory operand without base or index, is
//     an address by its place in the instruction: it gets a label where it points (inside an
//     instruction: the instruction's label and an offset).
//   - An immediate or a base-register displacement is a number that may be an address. It is
//     taken as one when it is at least $100 and points exactly at a label of the first kind or
//     at the start of a data item; the line then says so in a comment.
#pragma once

#include <span>
#include <vector>

#include "dis/layout.h"
#include "dis/unit.h"

// The assembler keeps entries 0..5000, two of them "@" and "@@", and 40,000 bytes of names.
constexpr size_t SYMBOL_ENTRIES_FREE = 5001 - 2;
constexpr size_t NAME_STORE_FREE = 40000 - 5;

// The labels of addresses in memory operands and far pointers; returns the offsets that
// immediates and displacements may point at, for place_value_labels.
std::vector<uint32_t> place_address_labels(Layout& layout, UnitReader& reader);
// The labels of data items (once they are marked) that immediates and displacements point at.
void place_value_labels(Layout& layout, const std::vector<uint32_t>& values);
// Keeps the first labels that fit the assembler's limits; returns how many stay.
size_t limit_labels(Layout& layout, int width);

// How a field is written: the label's offset and the distance from it; false for a number.
bool field_label(const Layout& layout, const Field& f, size_t& label, uint32_t& distance);
