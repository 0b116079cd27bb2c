// The steps every instruction family shares: reading operands under the byte-register rule,
// the lock and repeat prefixes, the prefixes of an r/m operand, opcodes, immediates and their
// range checks, and the row lookup of the family tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "asm/core/report.h"
#include "asm/core/sizes.h"
#include "asm/core/x86.h"
#include "asm/isa/words.h"
#include "asm/operand/encode.h"

// One or two opcode bytes (a two-byte opcode begins with the 0x0F escape).
struct Opcode {
    uint8_t len;
    std::array<uint8_t, 2> bytes;
};

constexpr Opcode op1(uint8_t b) { return Opcode{1, {b, 0}}; }
constexpr Opcode op2(uint8_t b) { return Opcode{2, {OPCODE_ESCAPE, b}}; }
// The opcode one higher in its last byte: the word/long form of a byte opcode (the w bit), and
// the neighbour of some pairs (CBW/CWD, SHLD imm/CL).
constexpr Opcode next_opcode(Opcode op) {
    op.bytes[op.len - 1] = static_cast<uint8_t>(op.bytes[op.len - 1] + 1);
    return op;
}

inline bool is_acc(const OperandDesc& op) { return op.kind == OPK_REG && op.reg == REG_ACC; }
inline bool is_reg(const OperandDesc& op, int32_t reg) { return op.kind == OPK_REG && op.reg == reg; }

// The operand's next text parsed; under the byte rule m0..m3 are byte registers and r4..r7 are
// refused.
void read_operand_by(AsmState& a, bool byte_rule, OperandDesc& op);

// The units of a statement are gathered in a CodeUnits and emitted at once (emit_units); a
// check among them stops through stop_after.

// 0x66 where the operation size differs from the segment mode.
inline void put_size_prefix(CodeUnits& u, SizePrefix prefix, WordSize size) {
    switch (prefix) {
    case SP_NONE: return;
    case SP_SUFFIX:
        if (size == WS_W || size == WS_L) put_operand_size_prefix(u, size == WS_L);
        return;
    case SP_WORD: put_operand_size_prefix(u, false); return;
    case SP_LONG: put_operand_size_prefix(u, true); return;
    }
}
// The prefixes of the operand that becomes the ModRM r/m part without the segment prefix (lea,
// whose address is computed and never read): address size, operand size.
inline void put_rm_prefixes_no_segment(CodeUnits& u, const OperandDesc& rm, SizePrefix prefix, WordSize size) {
    put_address_size_prefix(u, rm);
    put_size_prefix(u, prefix, size);
}
// Address size, operand size, segment.
inline void put_rm_prefixes(CodeUnits& u, const OperandDesc& rm, SizePrefix prefix, WordSize size) {
    put_rm_prefixes_no_segment(u, rm, prefix, size);
    put_segment_prefix(u, rm);
}

// A pending lock goes out only in front of a read-modify-write of memory; anywhere else it
// stays pending and the statement end refuses it.
void take_lock(CodeUnits& u, const OperandDesc& dest);
// Puts `byte` and clears the pending prefix when it is `prefix`.
bool take_repeat(CodeUnits& u, int32_t prefix, uint8_t byte);

inline void put_opcode(CodeUnits& u, const Opcode& opcode) {
    if (opcode.len == 0) return;
    put_byte(u, opcode.bytes[0]);
    if (opcode.len == 2) put_byte(u, opcode.bytes[1]);
}
// The byte opcode, or the next one (its w bit set) for a word or long operation.
inline void put_sized_opcode(CodeUnits& u, const Opcode& opcode, WordSize size) {
    // The processor's w bit: each word/long opcode is the byte opcode plus one.
    put_opcode(u, size == WS_B ? opcode : next_opcode(opcode));
}

// A .b immediate must be of class SIZE_BYTE, a .w immediate not SIZE_LONG; a .l one is not
// checked.
void check_immediate(AsmState& a, WordSize size, const OperandDesc& imm, ReportCode byte_check, ReportCode word_check);
// The immediate in the operation's size: the low byte, a word or a doubleword.
inline void put_immediate(CodeUnits& u, WordSize size, int32_t value) {
    if (size == WS_B)
        put_byte(u, value & 0xFF);
    else if (size == WS_W)
        put_word(u, value);
    else
        put_dword(u, value);
}

// The first row of a family table that matches, or nullptr.
template <typename Row, typename Match>
const Row* find_row(std::span<const Row> rows, Match match) {
    for (const Row& row : rows)
        if (match(row)) return &row;
    return nullptr;
}
