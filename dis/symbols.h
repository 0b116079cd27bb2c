// Symbolization: the numbers in statements that are addresses inside the binary become labels,
// so that an inserted line moves the references with it.
//   - A branch or far target, and the address of a memory operand without base or index, is
//     an address by its place in the instruction: it gets a label where it points (inside an
//     instruction: the instruction's label and an offset). The data a memory operand of word or
//     long size reads there is written as dc.w or dc.l.
//   - An immediate or a base-register displacement is a number that may be an address. It is
//     taken as one when it is at least $100 and points at a label of the first kind, or into
//     data (anywhere but strictly inside a run of equal bytes, which is fill), or, for an
//     immediate that a move loads or pushes, at the first byte of an instruction (a handler, code
//     copied elsewhere). The line then says so in a comment. Within the assembler's limits, the
//     labels of the first kind come first.
#pragma once

#include <span>
#include <vector>

#include "dis/layout.h"
#include "dis/unit.h"

// The assembler keeps entries 0..5000, two of them "@" and "@@", and 40,000 bytes of names.
constexpr size_t SYMBOL_ENTRIES_FREE = 5001 - 2;
constexpr size_t NAME_STORE_FREE = 40000 - 5;

// The labels of addresses in memory operands and far pointers, and the size of the data read
// there; returns the offsets that immediates and displacements may point at.
std::vector<uint32_t> place_address_labels(Layout& layout, UnitReader& reader);
// The labels that immediates and displacements point at, by the rule above.
void place_value_labels(std::span<const uint8_t> bytes, Layout& layout, const std::vector<uint32_t>& values);
// Keeps the first labels that fit the assembler's limits; returns how many stay.
size_t limit_labels(Layout& layout, int width);

// An immediate or displacement: a number that may be an address.
inline bool is_value(FieldKind k) { return k == FIELD_IMMEDIATE || k == FIELD_LOADED || k == FIELD_DISPLACEMENT; }
// How a field is written: the label's offset and the distance from it; false for a number.
bool field_label(const Layout& layout, const Field& f, size_t& label, uint32_t& distance);
// How a value of typed data (dc.w, dc.l) is written: a label where it points, or false.
bool value_label(const Layout& layout, uint32_t value, size_t& label);
