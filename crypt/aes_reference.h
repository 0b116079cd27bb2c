// The compile-time reference of the AES S-box: the field arithmetic of a tower of fields and the
// linear maps between it and the AES field, derived from the algebra. The circuits and the
// vector-permute tables are checked against it for every byte.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "crypt/bit_planes.h"

// Field arithmetic in the tower GF(((2^2)^2)^2), written once for any word type T. Inverting in
// the tower between two linear layers derived from the algebra gives the S-box and its inverse
// as a reference at compile time, and aes_field_mul.
//
//   GF(4)   = GF(2)[w] / (w^2 + w + 1)       element hi*w + lo
//   GF(16)  = GF(4)[z] / (z^2 + z + w)       element hi*z + lo
//   GF(256) = GF(16)[y] / (y^2 + y + nu)     element hi*y + lo, nu chosen below
//
// A tower byte holds GF(4) digits in bit pairs: bits 0-1 lo.lo, 2-3 lo.hi, 4-5 hi.lo, 6-7 hi.hi.

template <typename T>
struct Gf4 {
    T lo, hi;
};

template <typename T>
struct Gf16 {
    Gf4<T> lo, hi;
};

template <typename T>
struct Gf256 {
    Gf16<T> lo, hi;
};

template <typename T>
constexpr Gf4<T> operator^(Gf4<T> a, Gf4<T> b) {
    return {a.lo ^ b.lo, a.hi ^ b.hi};
}

template <typename T>
constexpr Gf16<T> operator^(Gf16<T> a, Gf16<T> b) {
    return {a.lo ^ b.lo, a.hi ^ b.hi};
}

// (a1 w + a0)(b1 w + b0) with w^2 = w + 1: hi = a1b1 + a1b0 + a0b1, lo = a1b1 + a0b0 (3 AND).
template <typename T>
constexpr Gf4<T> mul4(Gf4<T> a, Gf4<T> b) {
    T t = (a.hi ^ a.lo) & (b.hi ^ b.lo);
    T p0 = a.lo & b.lo;
    T p1 = a.hi & b.hi;
    return {p1 ^ p0, t ^ p0};
}

// Squaring is linear: (a1 w + a0)^2 = a1 w + (a1 + a0). In GF(4) it is also the inverse.
template <typename T>
constexpr Gf4<T> square4(Gf4<T> a) {
    return {a.hi ^ a.lo, a.hi};
}

// Multiplication by w: a1 w^2 + a0 w = (a1 + a0) w + a1.
template <typename T>
constexpr Gf4<T> times_w(Gf4<T> a) {
    return {a.hi, a.hi ^ a.lo};
}

// Karatsuba over GF(4) with z^2 = z + w.
template <typename T>
constexpr Gf16<T> mul16(Gf16<T> a, Gf16<T> b) {
    Gf4<T> t = mul4(a.hi ^ a.lo, b.hi ^ b.lo);
    Gf4<T> p0 = mul4(a.lo, b.lo);
    Gf4<T> p1 = mul4(a.hi, b.hi);
    return {times_w(p1) ^ p0, t ^ p0};
}

template <typename T>
constexpr Gf16<T> square16(Gf16<T> a) {
    Gf4<T> hi = square4(a.hi);
    return {times_w(hi) ^ square4(a.lo), hi};
}

// For x^2 + x + n over a subfield, (a1 x + a0)^-1 = (a1 x + a1 + a0) / (a1^2 n + a1 a0 + a0^2);
// zero maps to zero, as AES requires.
template <typename T>
constexpr Gf16<T> inverse16(Gf16<T> a) {
    Gf4<T> d = times_w(square4(a.hi)) ^ mul4(a.hi, a.lo) ^ square4(a.lo);
    Gf4<T> e = square4(d);
    return {mul4(a.hi ^ a.lo, e), mul4(a.hi, e)};
}

// All ones or all zeros, for a word or a vector of words.
template <typename T>
constexpr Gf16<T> gf16_constant(uint8_t value) {
    return {{splat<T>(value), splat<T>(value >> 1)}, {splat<T>(value >> 2), splat<T>(value >> 3)}};
}

// nu: a GF(16) element that is not t^2 + t for any t, so that y^2 + y + nu is irreducible.
constexpr uint8_t find_nu() {
    for (uint8_t v = 1; v < 16; ++v) {
        bool taken = false;
        for (uint8_t t = 0; t < 16; ++t) {
            Gf16<uint64_t> x = gf16_constant<uint64_t>(t);
            Gf16<uint64_t> s = square16(x) ^ x;
            uint64_t value = (s.lo.lo & 1) | (s.lo.hi & 2) | (s.hi.lo & 4) | (s.hi.hi & 8);
            taken = taken || value == v;
        }
        if (!taken) return v;
    }
    return 0;
}

constexpr uint8_t NU = find_nu();

template <typename T>
constexpr Gf16<T> times_nu(Gf16<T> a) {
    return mul16(a, gf16_constant<T>(NU));
}

template <typename T>
constexpr Gf256<T> mul256(Gf256<T> a, Gf256<T> b) {
    Gf16<T> t = mul16(a.hi ^ a.lo, b.hi ^ b.lo);
    Gf16<T> p0 = mul16(a.lo, b.lo);
    Gf16<T> p1 = mul16(a.hi, b.hi);
    return {times_nu(p1) ^ p0, t ^ p0};
}

template <typename T>
constexpr Gf256<T> inverse256(Gf256<T> a) {
    Gf16<T> d = times_nu(square16(a.hi)) ^ mul16(a.hi, a.lo) ^ square16(a.lo);
    Gf16<T> e = inverse16(d);
    return {mul16(a.hi ^ a.lo, e), mul16(a.hi, e)};
}

template <typename W>
constexpr Gf256<W> tower_of(const PlanesOf<W>& p) {
    return {{{p[0], p[1]}, {p[2], p[3]}}, {{p[4], p[5]}, {p[6], p[7]}}};
}

template <typename W>
constexpr PlanesOf<W> planes_of(const Gf256<W>& a) {
    return {a.lo.lo.lo, a.lo.lo.hi, a.lo.hi.lo, a.lo.hi.hi, a.hi.lo.lo, a.hi.lo.hi, a.hi.hi.lo, a.hi.hi.hi};
}

constexpr uint8_t tower_mul(uint8_t a, uint8_t b) {
    return byte_of_planes(planes_of(mul256(tower_of(planes_of_byte(a)), tower_of(planes_of_byte(b)))));
}

// ---------------------------------------------------------------------------------------------
// Linear maps over GF(2)^8 as 8x8 bit matrices: row i is the mask of input bits that make up
// output bit i. The change of basis between the AES field (polynomial basis modulo 0x11B) and
// the tower, and the affine map of the S-box, are derived here from the algebra.

using BitMatrix = std::array<uint8_t, 8>;

constexpr uint8_t mat_vec(const BitMatrix& m, uint8_t v) {
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i) out |= static_cast<uint32_t>(__builtin_parity(m[i] & v)) << i;
    return static_cast<uint8_t>(out);
}

constexpr BitMatrix mat_mul(const BitMatrix& a, const BitMatrix& b) {
    BitMatrix product{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8; ++k) product[i] ^= static_cast<uint8_t>(((a[i] >> k) & (b[k] >> j) & 1) << j);
    return product;
}

// The matrix whose column j is columns[j].
constexpr BitMatrix from_columns(const std::array<uint8_t, 8>& columns) {
    BitMatrix m{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) m[i] |= static_cast<uint8_t>(((columns[j] >> i) & 1) << j);
    return m;
}

// Gauss-Jordan elimination over GF(2); every matrix inverted here is invertible.
constexpr BitMatrix mat_inverse(BitMatrix m) {
    BitMatrix inv{};
    for (int i = 0; i < 8; ++i) inv[i] = static_cast<uint8_t>(1u << i);
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        while (((m[pivot] >> col) & 1) == 0) ++pivot;
        std::swap(m[col], m[pivot]);
        std::swap(inv[col], inv[pivot]);
        for (int row = 0; row < 8; ++row) {
            if (row != col && ((m[row] >> col) & 1)) {
                m[row] ^= m[col];
                inv[row] ^= inv[col];
            }
        }
    }
    return inv;
}

constexpr uint8_t tower_power(uint8_t x, int n) {
    uint8_t p = 1;
    for (int i = 0; i < n; ++i) p = tower_mul(p, x);
    return p;
}

// A root X of the AES polynomial x^8 + x^4 + x^3 + x + 1 in the tower: mapping x^i to X^i is a
// field isomorphism from the AES field onto the tower.
constexpr uint8_t find_aes_root() {
    for (uint32_t x = 2; x < 256; ++x) {
        uint8_t b = static_cast<uint8_t>(x);
        uint8_t value = tower_power(b, 8) ^ tower_power(b, 4) ^ tower_power(b, 3) ^ b ^ 1;
        if (value == 0) return b;
    }
    return 0;
}

constexpr BitMatrix aes_to_tower() {
    std::array<uint8_t, 8> columns{};
    uint8_t root = find_aes_root();
    for (int i = 0; i < 8; ++i) columns[i] = tower_power(root, i);
    return from_columns(columns);
}

// The affine map of the S-box: input bit i contributes 0x1F rotated left by i places.
constexpr BitMatrix affine_matrix() {
    std::array<uint8_t, 8> columns{};
    for (int i = 0; i < 8; ++i) columns[i] = static_cast<uint8_t>((0x1Fu << i) | (0x1Fu >> (8 - i)));
    return from_columns(columns);
}

constexpr uint8_t AFFINE_CONSTANT = 0x63;

// An affine layer of the S-box: out = matrix * in + constant.
struct LinearLayer {
    BitMatrix matrix;
    uint8_t constant;
};

constexpr BitMatrix TO_TOWER = aes_to_tower();
constexpr BitMatrix FROM_TOWER = mat_inverse(TO_TOWER);
constexpr BitMatrix AFFINE = affine_matrix();
constexpr BitMatrix AFFINE_INVERSE = mat_inverse(AFFINE);

// S(x) = A * inverse(x) + 0x63, the inverse taken in the tower:
//   forward: into the tower; invert; out of the tower and through A, plus 0x63.
//   inverse: remove 0x63 and undo A on the way into the tower; invert; out of the tower.
constexpr LinearLayer SBOX_IN = {TO_TOWER, 0};
constexpr LinearLayer SBOX_OUT = {mat_mul(AFFINE, FROM_TOWER), AFFINE_CONSTANT};
constexpr LinearLayer INV_SBOX_IN = {mat_mul(TO_TOWER, AFFINE_INVERSE),
                                     mat_vec(mat_mul(TO_TOWER, AFFINE_INVERSE), AFFINE_CONSTANT)};
constexpr LinearLayer INV_SBOX_OUT = {FROM_TOWER, 0};

template <LinearLayer LAYER>
constexpr uint8_t apply_layer(uint8_t x) {
    return static_cast<uint8_t>(mat_vec(LAYER.matrix, x) ^ LAYER.constant);
}

template <LinearLayer IN, LinearLayer OUT>
constexpr uint8_t substitute(uint8_t x) {
    return apply_layer<OUT>(byte_of_planes(planes_of(inverse256(tower_of(planes_of_byte(apply_layer<IN>(x)))))));
}

constexpr uint8_t reference_sbox(uint8_t x) { return substitute<SBOX_IN, SBOX_OUT>(x); }
constexpr uint8_t reference_inv_sbox(uint8_t x) { return substitute<INV_SBOX_IN, INV_SBOX_OUT>(x); }

static_assert(reference_sbox(0x00) == 0x63 && reference_sbox(0x01) == 0x7C && reference_sbox(0x53) == 0xED);
static_assert(reference_inv_sbox(0x63) == 0x00 && reference_inv_sbox(0xED) == 0x53);
