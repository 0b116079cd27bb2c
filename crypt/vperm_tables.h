// The tables of the vector-permute AES rounds (aes_vperm.cpp), derived at compile time from the
// field arithmetic and proven there against the reference S-box for every byte.
//
// A byte-wide table lookup by a secret index reads memory at a secret address; a 16-entry
// lookup held in a register (SSSE3 pshufb, NEON tbl) does not. So the S-box is computed from
// the two nibbles of each byte: the state is kept in a basis of the AES field over its subfield
// GF(16) where x = i + k*Q (i the high nibble, k the low one, both GF(16) elements), and the
// inverse of x comes from inverses in GF(16) alone, after Hamburg ("Accelerating AES with
// vector permute instructions", 2009):
//
//   j = i + k,  iak = 1/i + A/k,  jak = 1/j + A/k,  io = 1/iak + j,  jo = 1/jak + i,
//   1/x = g1(io) + g2(jo)
//
// with 1/0 taken as "infinity" (a table entry with the top bit set, which the next lookup turns
// into 0; both instructions give 0 for such an index). For A and Q as chosen below, functions
// g1 and g2 with this property exist; they are found by solving the 256 equations over GF(2).
// Each output table holds g1 or g2 already passed through what follows the inversion: the
// S-box's linear map, the change into the state's basis and, for MixColumns, the doubling.
#pragma once

#include <array>
#include <cstdint>

#include "crypt/aes_reference.h"

using NibbleTable = std::array<uint8_t, 16>;

// Product in the AES field (modulo 0x11B) by shifts and additions.
constexpr uint8_t field_mul(uint8_t a, uint8_t b) {
    uint32_t x = a;
    uint32_t product = 0;
    for (int i = 0; i < 8; ++i) {
        if ((b >> i) & 1u) product ^= x;
        x <<= 1;
        if (x & 0x100u) x ^= 0x11Bu;
    }
    return static_cast<uint8_t>(product);
}

// Powers of the generator 3 and their logarithms, for inverses (built once: a compiler's
// budget of constant-evaluation steps would not stretch to x^254 for every byte).
struct FieldLogs {
    std::array<uint8_t, 256> exp, log;
};

constexpr FieldLogs make_field_logs() {
    FieldLogs t{};
    uint8_t p = 1;
    for (uint32_t i = 0; i < 255; ++i) {
        t.exp[i] = p;
        t.log[p] = static_cast<uint8_t>(i);
        p = field_mul(p, 3);
    }
    t.exp[255] = 1;
    return t;
}

constexpr FieldLogs FIELD_LOGS = make_field_logs();

// The inverse for x != 0, and 0 for 0.
constexpr uint8_t field_inverse(uint8_t x) { return x == 0 ? 0 : FIELD_LOGS.exp[(255 - FIELD_LOGS.log[x]) % 255]; }

// GF(16) inside the AES field: the powers of G = 3^17, an element of order 15. Nibble n stands
// for the sum of G^b over its set bits b.

constexpr uint8_t subfield_element(uint32_t nibble) {
    uint8_t e = 0;
    for (uint32_t b = 0; b < 4; ++b)
        if ((nibble >> b) & 1u) e ^= FIELD_LOGS.exp[17 * b];
    return e;
}

// The nibble of every subfield element (0xFF for the other elements).
constexpr std::array<uint8_t, 256> make_nibble_of() {
    std::array<uint8_t, 256> t{};
    for (uint8_t& n : t) n = 0xFF;
    for (uint32_t n = 0; n < 16; ++n) t[subfield_element(n)] = static_cast<uint8_t>(n);
    return t;
}

constexpr std::array<uint8_t, 256> NIBBLE_OF = make_nibble_of();

// A and Q: the first pair (in order of Q, then A) for which the inverse splits as above; the
// solution below does not compile for a pair that does not.
constexpr uint8_t VPERM_A = 2;
constexpr uint8_t VPERM_Q = 0x12;

constexpr uint8_t INFINITE = 0x80;

constexpr NibbleTable make_inverse_table(uint8_t scale) {
    NibbleTable t{};
    t[0] = INFINITE;
    for (uint32_t n = 1; n < 16; ++n)
        t[n] = NIBBLE_OF[field_mul(subfield_element(scale), field_inverse(subfield_element(n)))];
    return t;
}

constexpr NibbleTable VPERM_INV = make_inverse_table(1);          // 1/n
constexpr NibbleTable VPERM_INV_A = make_inverse_table(VPERM_A);  // A/n

// A lookup as the instructions do it: an index with the top bit set gives 0.
constexpr uint8_t lookup(const NibbleTable& t, uint8_t index) { return (index & 0x80) ? 0 : t[index & 15]; }

// The two indices io, jo for the state byte with nibbles i (high) and k (low).
struct InverseIndices {
    uint8_t io, jo;
};

constexpr InverseIndices inverse_indices(uint8_t state) {
    uint8_t i = state >> 4, k = state & 15, j = i ^ k;
    uint8_t ak = lookup(VPERM_INV_A, k);
    uint8_t iak = lookup(VPERM_INV, i) ^ ak, jak = lookup(VPERM_INV, j) ^ ak;
    return {static_cast<uint8_t>(lookup(VPERM_INV, iak) ^ j), static_cast<uint8_t>(lookup(VPERM_INV, jak) ^ i)};
}

// The field element of a state byte: i + k*Q.
constexpr uint8_t element_of_state(uint32_t state) {
    return subfield_element(state >> 4) ^ field_mul(subfield_element(state & 15), VPERM_Q);
}

// The state byte of every field element, the inverse of element_of_state.
constexpr std::array<uint8_t, 256> make_state_of() {
    std::array<uint8_t, 256> t{};
    for (uint32_t s = 0; s < 256; ++s) t[element_of_state(s)] = static_cast<uint8_t>(s);
    return t;
}

constexpr std::array<uint8_t, 256> STATE_OF = make_state_of();

// g1 (entries 0..15) and g2 (16..31), by Gauss-Jordan elimination over GF(2) on the equations
// 1/x = g1(io) + g2(jo), one per state byte, all eight bits at once; an index with the top bit
// set stands for no term. Free unknowns are 0.
struct SplitInverse {
    std::array<uint8_t, 32> g;
    bool consistent;
};

constexpr SplitInverse solve_split_inverse() {
    std::array<uint32_t, 256> mask{};
    std::array<uint8_t, 256> value{};
    for (uint32_t s = 0; s < 256; ++s) {
        InverseIndices x = inverse_indices(static_cast<uint8_t>(s));
        if (!(x.io & 0x80)) mask[s] ^= uint32_t{1} << (x.io & 15);
        if (!(x.jo & 0x80)) mask[s] ^= uint32_t{1} << (16 + (x.jo & 15));
        value[s] = field_inverse(element_of_state(s));
    }
    SplitInverse out{{}, true};
    size_t row = 0;
    for (int column = 0; column < 32 && row < 256; ++column) {
        size_t pivot = row;
        while (pivot < 256 && !((mask[pivot] >> column) & 1u)) ++pivot;
        if (pivot == 256) continue;
        std::swap(mask[row], mask[pivot]);
        std::swap(value[row], value[pivot]);
        for (size_t r = 0; r < 256; ++r) {
            if (r != row && ((mask[r] >> column) & 1u)) {
                mask[r] ^= mask[row];
                value[r] ^= value[row];
            }
        }
        ++row;
    }
    for (size_t r = 0; r < 256; ++r) {
        if (mask[r] == 0) {
            out.consistent = out.consistent && value[r] == 0;
        } else {
            out.g[static_cast<size_t>(__builtin_ctz(mask[r]))] = value[r];
        }
    }
    return out;
}

constexpr SplitInverse SPLIT_INVERSE = solve_split_inverse();
static_assert(SPLIT_INVERSE.consistent, "the inverse does not split for this A and Q");

// What follows the inversion, on one of the two terms: the S-box's linear map (its constant
// goes into the round keys), then into the state's basis, doubled for MixColumns, or left in
// the AES field's basis for the last round.
enum VpermOutput { VPERM_OUT_STATE, VPERM_OUT_DOUBLED, VPERM_OUT_BYTES };

constexpr NibbleTable make_output_table(int term, VpermOutput output) {
    NibbleTable t{};
    for (size_t n = 0; n < 16; ++n) {
        uint8_t s = mat_vec(AFFINE, SPLIT_INVERSE.g[16 * static_cast<size_t>(term) + n]);
        if (output == VPERM_OUT_DOUBLED) s = field_mul(2, s);
        t[n] = output == VPERM_OUT_BYTES ? s : STATE_OF[s];
    }
    return t;
}

// Bytes into the state's basis, by the low and the high nibble (the map is linear).
constexpr NibbleTable make_input_table(int shift) {
    NibbleTable t{};
    for (uint32_t n = 0; n < 16; ++n) t[n] = STATE_OF[n << shift];
    return t;
}
