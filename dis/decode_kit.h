// What the family decoders share: the instruction being read (prefixes, sizes, the bytes that
// hold values), the statement text being written with the address-like values it holds, and
// the operand writers.
#pragma once

#include <cstring>
#include <string_view>

#include "asm/core/x86.h"
#include "asm/isa/kit.h"
#include "asm/isa/words.h"
#include "asm/operand/operand.h"
#include "dis/decode.h"

constexpr int NO_SEGMENT = -1;

struct Insn {
    const uint8_t* p = nullptr;
    size_t avail = 0;
    uint32_t address = 0;
    bool seg32 = false;
    size_t at = 0;  // the next byte to read
    bool lock = false;
    uint8_t rep = 0;  // PFX_REP or PFX_REPNE, 0 for none
    int seg = NO_SEGMENT;
    bool opsize = false;
    bool addrsize = false;
    uint16_t mask = 0;  // the bytes that hold values

    bool op32() const { return seg32 != opsize; }
    bool addr32() const { return seg32 != addrsize; }
    bool has(size_t n) const { return at + n <= avail && at + n <= INSTRUCTION_MAX; }
    uint8_t peek(size_t k = 0) const { return p[at + k]; }
    // A little-endian value of n bytes; its bytes are values, not form.
    uint32_t value(size_t n) {
        uint32_t v = 0;
        for (size_t k = 0; k < n; ++k) {
            v |= static_cast<uint32_t>(p[at + k]) << (8 * k);
            mask = static_cast<uint16_t>(mask | (1u << (at + k)));
        }
        at += n;
        return v;
    }
};

// The statement text of a Decoded, with the values that may be addresses marked where they
// stand, so that the writer can put a label in their place.
struct Text {
    Decoded& d;
    bool overflow = false;
    void add(std::string_view s) {
        if (d.text_len + s.size() > d.text.size()) {
            overflow = true;
            return;
        }
        std::memcpy(d.text.data() + d.text_len, s.data(), s.size());
        d.text_len = static_cast<uint8_t>(d.text_len + s.size());
    }
    void add(char c) { add(std::string_view(&c, 1)); }
    // Another text (an operand written ahead of its place), its marked values moved along.
    void add(const Decoded& part) {
        const uint8_t shift = d.text_len;
        add(part.statement());
        for (uint8_t i = 0; i < part.field_count && d.field_count < d.fields.size(); ++i) {
            Field f = part.fields[i];
            f.pos = static_cast<uint8_t>(f.pos + shift);
            d.fields[d.field_count++] = f;
        }
    }
    void hex(uint32_t v) {
        char buf[12];
        int n = 0;
        do {
            buf[n++] = "0123456789abcdef"[v & 15u];
            v >>= 4;
        } while (v != 0);
        add('$');
        while (n > 0) add(buf[--n]);
    }
    // A value written in hex that may be an address: its place is kept.
    void field(FieldKind kind, uint32_t v, uint8_t width) {
        const uint8_t pos = d.text_len;
        hex(v);
        if (d.field_count < d.fields.size())
            d.fields[d.field_count++] = Field{kind, pos, static_cast<uint8_t>(d.text_len - pos), width, v, 0};
    }
    void dec(int32_t v) {
        uint32_t m = static_cast<uint32_t>(v);
        if (v < 0) {
            add('-');
            m = 0u - m;
        }
        char buf[12];
        int n = 0;
        do {
            buf[n++] = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m != 0);
        while (n > 0) add(buf[--n]);
    }
    void digit(int v) { add(static_cast<char>('0' + v)); }
};

struct ModRm {
    uint8_t mod;
    uint8_t field;  // the reg field: a register or an opcode digit
    uint8_t rm;
};

// Processor register code -> logical register number (r0..r7 are EAX, EDX, ECX, EBX, EBP, ESI,
// EDI, ESP); the byte registers AL, CL, DL, BL, AH, CH, DH, BH are r0, r2, r1, r3, m0, m2, m1, m3.
inline constexpr int LOGICAL_OF_CODE[8] = {0, 2, 1, 3, 7, 4, 5, 6};
inline constexpr std::string_view BYTE_REGISTERS[8] = {"r0", "r2", "r1", "r3", "m0", "m2", "m1", "m3"};
// Segment register code (ES, CS, SS, DS, FS, GS) -> segment digit; -1 for 6 and 7.
inline constexpr int SEGMENT_OF_CODE[8] = {SEG_ES, SEG_CS, SEG_SS, SEG_DS, SEG_FS, SEG_GS, -1, -1};

// ---- operands.cpp ----------------------------------------------------------------------------
int segment_digit(uint8_t b);
void read_prefixes(Insn& in);
void add_register(Text& t, int code, bool byte);
void add_suffix(Text& t, WordSize size);
void add_segment(Text& t, const Insn& in, bool stack_base);
int32_t sign8(uint32_t v);
int32_t sign16(uint32_t v);
bool read_modrm(Insn& in, ModRm& m);
bool add_rm(Text& t, Insn& in, const ModRm& m, bool byte);  // a register or memory operand
bool add_memory(Text& t, Insn& in, const ModRm& m);         // a memory operand only
// A word or long immediate is marked as a possible address unless it is a count or size.
bool add_immediate(Text& t, Insn& in, size_t n, bool address_like = true);
bool add_signed_byte_immediate(Text& t, Insn& in);
void add_string(Text& t, const Insn& in, bool source);
WordSize operation_size(const Insn& in);
void add_word(Text& t, const WordSpec& words, WordSize size, int cond = -1);  // stem and suffix
bool row_has(const WordSpec& words, WordSize size);
bool match_opcode(const Insn& in, const Opcode& op);

// ---- the family decoders (ORDER Family) ------------------------------------------------------
using Decoder = bool (*)(Insn& in, Text& t, Decoded& d);
bool decode_alu(Insn& in, Text& t, Decoded& d);
bool decode_rm_digit(Insn& in, Text& t, Decoded& d);
bool decode_reg_rm(Insn& in, Text& t, Decoded& d);
bool decode_fixed(Insn& in, Text& t, Decoded& d);
bool decode_move(Insn& in, Text& t, Decoded& d);
bool decode_relative(Insn& in, Text& t, Decoded& d);
bool decode_transfer(Insn& in, Text& t, Decoded& d);
bool decode_return(Insn& in, Text& t, Decoded& d);
bool decode_shift(Insn& in, Text& t, Decoded& d);
bool decode_double_shift(Insn& in, Text& t, Decoded& d);
bool decode_bit(Insn& in, Text& t, Decoded& d);
bool decode_muldiv(Insn& in, Text& t, Decoded& d);
bool decode_port(Insn& in, Text& t, Decoded& d);
