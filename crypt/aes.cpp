// Bitsliced AES-256: the S-box and its inverse as circuits of AND and XOR gates (checked at
// compile time against their derivation from the field arithmetic), ShiftRows and MixColumns
// as shifts of bit planes, the layout conversions, the key schedule, the batch functions and
// the lone block of CBC encryption.
#include "crypt/aes.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "crypt/wipe.h"

// Vectors of two words (WordPair below) only pass between functions of this file, so GCC's note
// that 32-bit x86 builds without SSE pass them differently concerns no interface.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// Field arithmetic in the tower GF(((2^2)^2)^2), written once for any word type T. Inverting in
// the tower between two linear layers derived from the algebra gives the S-box and its inverse
// as a reference at compile time (the bitsliced circuits further down are checked against it
// for every byte), and aes_field_mul.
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
constexpr T splat(uint32_t bit) {
    T all{};
    all -= uint64_t{bit & 1u};
    return all;
}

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

// Eight bit planes, bit j of every byte in plane j, in 64-bit words or in vectors of two.
template <typename W>
using PlanesOf = std::array<W, 8>;
using Planes = PlanesOf<uint64_t>;

// Two 64-bit words side by side: one vector register where the processor has them (SSE2, NEON,
// WebAssembly SIMD), two plain words elsewhere. Only the GCC/Clang vector extension is used.
typedef uint64_t WordPair __attribute__((vector_size(16)));

// The same register as eight 16-bit rows (see the layouts below), where the processor has
// vectors: rows move by a shuffle and rotate inside themselves by 16-bit shifts, where the words
// would need two 64-bit rotations and masks.
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__wasm_simd128__)
#define ZV_ROW_VECTORS 1
typedef uint16_t RowVector __attribute__((vector_size(16)));

// Row r of each word takes row r + ROWS (mod 4) of the same word.
template <int ROWS>
RowVector rotate_rows(RowVector v) {
    constexpr int R0 = ROWS % 4, R1 = (ROWS + 1) % 4, R2 = (ROWS + 2) % 4, R3 = (ROWS + 3) % 4;
#if defined(__clang__)
    return __builtin_shufflevector(v, v, R0, R1, R2, R3, 4 + R0, 4 + R1, 4 + R2, 4 + R3);
#else
    return __builtin_shuffle(v, RowVector{R0, R1, R2, R3, 4 + R0, 4 + R1, 4 + R2, 4 + R3});
#endif
}
#endif

template <typename W>
constexpr Gf256<W> tower_of(const PlanesOf<W>& p) {
    return {{{p[0], p[1]}, {p[2], p[3]}}, {{p[4], p[5]}, {p[6], p[7]}}};
}

template <typename W>
constexpr PlanesOf<W> planes_of(const Gf256<W>& a) {
    return {a.lo.lo.lo, a.lo.lo.hi, a.lo.hi.lo, a.lo.hi.hi, a.hi.lo.lo, a.hi.lo.hi, a.hi.hi.lo, a.hi.hi.hi};
}

// A single byte as planes with its bits in bit 0, and back: the scalar use of the circuit.
constexpr Planes planes_of_byte(uint8_t x) {
    Planes p{};
    for (int j = 0; j < 8; ++j) p[j] = (x >> j) & 1u;
    return p;
}

constexpr uint8_t byte_of_planes(const Planes& p) {
    uint32_t x = 0;
    for (int j = 0; j < 8; ++j) x |= static_cast<uint32_t>(p[j] & 1u) << j;
    return static_cast<uint8_t>(x);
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

// ---------------------------------------------------------------------------------------------
// The S-box and its inverse as circuits of 114 and 118 AND and XOR gates, where the tower above
// needs about 150. The middle is Boyar and Peralta's circuit of depth 16 ("A depth-16 circuit
// for the AES S-box", 2011): nine products of pairs of t signals, whose sums m20..m23 are an
// element of GF(16) that m24..m45 invert, and eighteen products of the inverse with the same t
// signals (m46..m63). The t signals and the sums are linear in the input byte and the first
// products; the output is linear in the last eighteen products. For the S-box the linear parts
// are shorter programs for the published maps (36 XORs for the t signals and the sums, 29 for
// the output, where the paper has 41 and 38); for the inverse S-box the maps are the published
// ones composed with the inverse of the affine map A (24 XORs for the t signals, 31 for the
// output). These programs were found with Boyar and Peralta's greedy heuristic for short linear
// programs; the compile-time check below holds them to the algebra.
//
// Input u0 is bit 7 of the byte and u7 bit 0; output s0 likewise. The affine constant 0x63 is
// left out of the S-box (the published circuit adds it with four XNORs), so that it maps zero
// to zero; each caller adds the constant where it costs least. The inverse S-box takes it off
// its input first.
constexpr uint8_t SBOX_CONSTANT = 0x63;

// The nine pairs of factors of the middle: t signals, or for d an input bit.
template <typename W>
struct SboxFactors {
    W t1, t2, t3, t4, t6, t8, t9, t10, t13, t15, t16, t17, t19, t20, t22, t23, t27, d;
};

template <typename W>
struct SboxFirstProducts {
    W m1, m2, m4, m6, m7, m9, m11, m12, m14;
};

// The eight output bits are sums of these eighteen products.
template <typename W>
struct SboxProducts {
    W m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63;
};

template <typename W>
constexpr SboxFirstProducts<W> first_products(const SboxFactors<W>& f) {
    return {f.t13 & f.t6,  f.t23 & f.t8, f.t19 & f.d,  f.t3 & f.t16, f.t22 & f.t9,
            f.t20 & f.t17, f.t1 & f.t15, f.t4 & f.t27, f.t2 & f.t10};
}

// The element m20..m23 of GF(16) inverted, and its inverse multiplied with the factors.
template <typename W>
constexpr SboxProducts<W> inverse_products(const SboxFactors<W>& f, W m20, W m21, W m22, W m23) {
    const W m24 = m22 ^ m23, m25 = m22 & m20, m26 = m21 ^ m25, m27 = m20 ^ m21, m28 = m23 ^ m25, m29 = m28 & m27;
    const W m30 = m26 & m24, m31 = m20 & m23, m32 = m27 & m31, m33 = m27 ^ m25, m34 = m21 & m22, m35 = m24 & m34;
    const W m36 = m24 ^ m25, m37 = m21 ^ m29, m38 = m32 ^ m33, m39 = m23 ^ m30, m40 = m35 ^ m36, m41 = m38 ^ m40;
    const W m42 = m37 ^ m39, m43 = m37 ^ m38, m44 = m39 ^ m40, m45 = m42 ^ m41;
    return {m44 & f.t6,  m40 & f.t8,  m39 & f.d,   m43 & f.t16, m38 & f.t9,  m37 & f.t17,
            m42 & f.t15, m45 & f.t27, m41 & f.t10, m44 & f.t13, m40 & f.t23, m39 & f.t19,
            m43 & f.t3,  m38 & f.t22, m37 & f.t20, m42 & f.t1,  m45 & f.t4,  m41 & f.t2};
}

// `keep` masks the element to invert: where it is zero the outputs are zero, whatever the
// inputs. The sums m20..m23 of the first products are formed together with the t signals
// (36 XORs for both where the paper has 27 + 14).
template <typename W>
constexpr PlanesOf<W> sbox_circuit(const PlanesOf<W>& in, W keep) {
    const W u0 = in[7], u1 = in[6], u2 = in[5], u3 = in[4], u4 = in[3], u5 = in[2], u6 = in[1], u7 = in[0];
    const W a1 = u4 ^ u6, t1 = u0 ^ u3, a2 = u1 ^ u2, a3 = u5 ^ a1, t9 = u7 ^ a2, t16 = u2 ^ a3, t6 = a1 ^ t1;
    const W t3 = u0 ^ u6, t4 = u3 ^ u5, t15 = a2 ^ t16, t22 = u6 ^ t9, t2 = t1 ^ t4, t27 = t16 ^ t6;
    const W t17 = u7 ^ t15, t8 = u7 ^ t6, t20 = t3 ^ t22, t19 = u3 ^ t9, t13 = t3 ^ t4, t23 = t22 ^ t2;
    const W t10 = a2 ^ t6;
    const SboxFactors<W> f = {t1, t2, t3, t4, t6, t8, t9, t10, t13, t15, t16, t17, t19, t20, t22, t23, t27, u7};

    const auto [m1, m2, m4, m6, m7, m9, m11, m12, m14] = first_products(f);
    const W n1 = m11 ^ t16, n2 = m6 ^ n1, n3 = m1 ^ n1, n4 = m9 ^ n2, n5 = u0 ^ m14, n6 = t1 ^ n3;
    const W m23 = n4 ^ n5, n7 = m12 ^ n2, n8 = t3 ^ n7, m22 = m7 ^ n8, n9 = m4 ^ n6, n10 = n5 ^ n9;
    const W m21 = u1 ^ n10, n11 = m2 ^ m12, n12 = a2 ^ n11, m20 = n6 ^ n12;

    const auto [m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63] =
        inverse_products(f, m20 & keep, m21 & keep, m22 & keep, m23 & keep);
    const W l0 = m61 ^ m62, l1 = m56 ^ l0, l2 = m55 ^ l1, l3 = m54 ^ m58, l4 = m50 ^ l2, l5 = m46 ^ m49;
    const W l6 = m51 ^ l0, l7 = m48 ^ l5, l8 = m47 ^ l4, l9 = m50 ^ m53, l10 = m52 ^ l9, l11 = m59 ^ l6;
    const W l12 = m60 ^ l7, l13 = l3 ^ l9, l14 = l12 ^ l13, l15 = m49 ^ l10, s3 = l5 ^ l8, s0 = l2 ^ l15;
    const W l16 = m57 ^ l1, l17 = m58 ^ l11, l18 = m63 ^ l14, l19 = m48 ^ l8, s5 = l14 ^ l16, l20 = m61 ^ l18;
    const W s7 = l7 ^ l17, s6 = l11 ^ l13, s2 = l15 ^ l20, s1 = l15 ^ s3, s4 = m51 ^ l19;
    return {s7, s6, s5, s4, s3, s2, s1, s0};
}

// The inverse S-box without the constant: y = S^-1(x + 0x63). The sums m20..m23 as published.
template <typename W>
constexpr PlanesOf<W> inv_sbox_circuit(const PlanesOf<W>& in) {
    const W u0 = in[7], u1 = in[6], u2 = in[5], u3 = in[4], u4 = in[3], u5 = in[2], u6 = in[1], u7 = in[0];
    const W t22 = u1 ^ u3, a1 = u6 ^ u7, t1 = u3 ^ u4, t19 = t22 ^ a1, t2 = u0 ^ u1, t17 = u2 ^ t19, a2 = u0 ^ u5;
    const W t15 = t19 ^ a2, t24 = u4 ^ u7, t10 = t2 ^ t24, t9 = u7 ^ t1, t27 = t15 ^ t10, t16 = t17 ^ t9;
    const W t13 = a1 ^ t2, t8 = u0 ^ t22, t23 = u0 ^ u3, t20 = t1 ^ t19, t14 = t1 ^ t15, d = t17 ^ t15;
    const W t6 = t27 ^ t16, t3 = t22 ^ t20, t25 = u2 ^ t1, t4 = t13 ^ t3, t26 = u6 ^ t17;
    const SboxFactors<W> f = {t1, t2, t3, t4, t6, t8, t9, t10, t13, t15, t16, t17, t19, t20, t22, t23, t27, d};

    const W m1 = t13 & t6, m2 = t23 & t8, m3 = t14 ^ m1, m4 = t19 & d, m5 = m4 ^ m1, m6 = t3 & t16, m7 = t22 & t9;
    const W m8 = t26 ^ m6, m9 = t20 & t17, m10 = m9 ^ m6, m11 = t1 & t15, m12 = t4 & t27, m13 = m12 ^ m11;
    const W m14 = t2 & t10, m15 = m14 ^ m11, m16 = m3 ^ m2, m17 = m5 ^ t24, m18 = m8 ^ m7, m19 = m10 ^ m15;

    const auto [m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63] =
        inverse_products(f, m16 ^ m13, m17 ^ m15, m18 ^ m13, m19 ^ t25);
    const W l0 = m52 ^ m61, l1 = m58 ^ l0, l2 = m62 ^ l1, l3 = m59 ^ l2, l4 = m54 ^ l3, l5 = m48 ^ l4;
    const W l6 = m49 ^ m50, l7 = m56 ^ l5, l8 = m51 ^ l4, l9 = m55 ^ m63, l10 = m53 ^ l3, l11 = m46 ^ l8;
    const W l12 = m50 ^ l11, l13 = m57 ^ l7, l14 = m47 ^ l6, l15 = m60 ^ l14, s6 = l6 ^ l10, s3 = m46 ^ l5;
    const W s5 = m47 ^ l12, s0 = m49 ^ l8, l16 = m61 ^ l9, s7 = m57 ^ l16, l17 = l13 ^ l15, s2 = m59 ^ l17;
    const W l18 = m52 ^ l2, l19 = l17 ^ l18, s1 = s7 ^ l19, l20 = l10 ^ l12, l21 = l13 ^ l20, l22 = m62 ^ l21;
    const W s4 = m63 ^ l22;
    return {s7, s6, s5, s4, s3, s2, s1, s0};
}

// The whole S-box and its inverse on bit planes, 0x63 as the complement of planes 0, 1, 5, 6.
template <typename W>
constexpr PlanesOf<W> with_constant(PlanesOf<W> q) {
    for (int j = 0; j < 8; ++j) q[j] ^= splat<W>(SBOX_CONSTANT >> j);
    return q;
}

template <typename W>
constexpr PlanesOf<W> sub_bytes(const PlanesOf<W>& q) {
    return with_constant(sbox_circuit(q, splat<W>(1)));
}

template <typename W>
constexpr PlanesOf<W> inv_sub_bytes(const PlanesOf<W>& q) {
    return inv_sbox_circuit(with_constant(q));
}

constexpr uint8_t sbox_of(uint8_t x) { return byte_of_planes(sub_bytes(planes_of_byte(x))); }
constexpr uint8_t inv_sbox_of(uint8_t x) { return byte_of_planes(inv_sub_bytes(planes_of_byte(x))); }

// Both circuits agree with the derivation for every byte.
constexpr bool circuits_match_reference() {
    for (uint32_t x = 0; x < 256; ++x) {
        uint8_t b = static_cast<uint8_t>(x);
        if (sbox_of(b) != reference_sbox(b) || inv_sbox_of(b) != reference_inv_sbox(b)) return false;
    }
    return true;
}
static_assert(circuits_match_reference());

// ---------------------------------------------------------------------------------------------
constexpr size_t WORD_BLOCKS = 4;  // blocks in one 64-bit word per plane

// The bitsliced state of four blocks. Plane j holds bit j of every state byte; within a
// plane, byte (row r, column c) of block b is bit 16r + 4c + b. A row is thus one 16-bit field,
// and rotating a plane by 16 bits brings the next row of every column into place (MixColumns).

template <typename W>
void wipe_planes(PlanesOf<W>& q) {
    for (W& plane : q) {
        volatile W* p = &plane;
        *p = W{};
    }
}

// Byte r of a 32-bit column to bits 16r..16r+7.
uint64_t spread_column(uint32_t column) {
    uint64_t x = column;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFu;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFu;
    return x;
}

uint32_t gather_column(uint64_t x) {
    x &= 0x00FF00FF00FF00FFu;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFu;
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFu;
    return static_cast<uint32_t>(x);
}

// Exchanges the bits of a selected by mask << shift with the bits of b selected by mask.
void swap_bits(uint64_t& a, uint64_t& b, uint64_t mask, int shift) {
    uint64_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

// Transposes the 8x8 bit matrix in every byte lane of the eight words: bit j of byte lane L of
// word m trades places with bit m of byte lane L of word j. Its own inverse.
void transpose_lanes(Planes& x) {
    for (int m = 0; m < 8; m += 2) swap_bits(x[m], x[m + 1], 0x5555555555555555u, 1);
    for (int m : {0, 1, 4, 5}) swap_bits(x[m], x[m + 2], 0x3333333333333333u, 2);
    for (int m = 0; m < 4; ++m) swap_bits(x[m], x[m + 4], 0x0F0F0F0F0F0F0F0Fu, 4);
}

uint32_t load32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Blocks to planes. Before the transposition, word b holds columns 0 and 2 of block b and word
// 4 + b columns 1 and 3, each row in its own byte lane, so that the transposition puts every
// bit where the layout wants it. Missing blocks are zeros.
Planes load_blocks(const uint8_t* blocks, size_t count) {
    Planes x{};
    for (size_t b = 0; b < count; ++b) {
        const uint8_t* block = blocks + 16 * b;
        x[b] = spread_column(load32(block)) | (spread_column(load32(block + 8)) << 8);
        x[4 + b] = spread_column(load32(block + 4)) | (spread_column(load32(block + 12)) << 8);
    }
    transpose_lanes(x);
    return x;
}

void store_blocks(Planes x, uint8_t* blocks, size_t count) {
    transpose_lanes(x);
    for (size_t b = 0; b < count; ++b) {
        uint8_t* block = blocks + 16 * b;
        store32(block, gather_column(x[b]));
        store32(block + 8, gather_column(x[b] >> 8));
        store32(block + 4, gather_column(x[4 + b]));
        store32(block + 12, gather_column(x[4 + b] >> 8));
    }
    wipe_planes(x);
}

template <typename W>
W rotate_right(W x, int n) {
    return (x >> n) | (x << (64 - n));
}

// ShiftRows is never carried out. Without it, after round t of encryption the byte of row r
// and column c sits in column c + rt (mod 4), "layout t mod 4" (decryption, whose rows move the
// other way, runs through the layouts downwards). MixColumns then gathers each column from row
// r + i, column c + i * (t mod 4), and the round keys are stored in the layout of their round.
// Both directions end in layout 2, where rows 1 and 3 move back by two columns.

// The four 16-bit fields of a word, each filled with the 16-bit pattern.
constexpr uint64_t in_every_row(uint64_t pattern) { return pattern * 0x0001000100010001u; }

// The byte ROWS rows below and COLUMNS columns to the right (both modulo 4) brought to every
// place, in every block position (or plane) of a word: one rotation for the columns that do
// not wrap around their row, another for those that do.
template <int ROWS, int COLUMNS, typename W>
W from_below(W x) {
    constexpr int SHIFT = 16 * ROWS + 4 * COLUMNS;
#if defined(ZV_ROW_VECTORS)
    if constexpr (std::is_same_v<W, WordPair>) {
        RowVector rows = rotate_rows<ROWS>(reinterpret_cast<RowVector>(x));
        if constexpr (COLUMNS != 0) rows = (rows >> (4 * COLUMNS)) | (rows << (16 - 4 * COLUMNS));
        return reinterpret_cast<WordPair>(rows);
    }
#endif
    if constexpr (COLUMNS == 0) {
        return rotate_right(x, SHIFT);
    } else {
        constexpr uint64_t WRAPPED = in_every_row((0xFFFFu << (4 * (4 - COLUMNS))) & 0xFFFFu);
        return (rotate_right(x, SHIFT % 64) & ~WRAPPED) | (rotate_right(x, SHIFT - 16) & WRAPPED);
    }
}

// Exchanges the bits selected by mask with those `shift` places above them.
template <typename W>
W swap_within(W x, uint64_t mask, int shift) {
    W t = ((x >> shift) ^ x) & mask;
    return x ^ t ^ (t << shift);
}

// Layout 2 to layout 0: rows 1 and 3 swap their two halves.
template <typename W>
W from_layout_2(W x) {
    return swap_within(x, 0x00FF000000FF0000u, 8);
}

// Byte i = 4c + r of the block in layout `shift`: column c moved to c + r * shift.
AesBlock in_layout(const uint8_t* block, int shift) {
    AesBlock moved{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) moved[4 * ((c + r * shift) & 3) + r] = block[4 * c + r];
    return moved;
}

// Multiplication by x modulo 0x11B, plane-wise: bit 7 feeds back into bits 0, 1, 3 and 4.
template <typename W>
PlanesOf<W> xtime(const PlanesOf<W>& a) {
    return {a[7], a[0] ^ a[7], a[1], a[2] ^ a[7], a[3] ^ a[7], a[4], a[5], a[6]};
}

// MixColumns in layout STEP:
// out_r = 2 a_r + 3 a_(r+1) + a_(r+2) + a_(r+3) = 2 p_r + a_(r+1) + p_(r+2) with p_r = a_r + a_(r+1),
// where a_(r+i) stands i rows below and i * STEP columns to the right.
template <int STEP, typename W>
void mix_columns(PlanesOf<W>& q) {
    PlanesOf<W> next{};
    PlanesOf<W> pair{};
    for (int j = 0; j < 8; ++j) {
        next[j] = from_below<1, STEP>(q[j]);
        pair[j] = q[j] ^ next[j];
    }
    PlanesOf<W> doubled = xtime(pair);
    for (int j = 0; j < 8; ++j) q[j] = doubled[j] ^ next[j] ^ from_below<2, (2 * STEP) % 4>(pair[j]);
}

// InvMixColumns = MixColumns after a'_r = a_r + 4(a_r + a_(r+2)): the circulant (0E 0B 0D 09)
// is (02 03 01 01) times (05 00 04 00).
template <int STEP, typename W>
void inv_mix_columns(PlanesOf<W>& q) {
    PlanesOf<W> opposite{};
    for (int j = 0; j < 8; ++j) opposite[j] = q[j] ^ from_below<2, (2 * STEP) % 4>(q[j]);
    PlanesOf<W> quadrupled = xtime(xtime(opposite));
    for (int j = 0; j < 8; ++j) q[j] ^= quadrupled[j];
    mix_columns<STEP>(q);
}

// The key's planes are the same in every word of a vector.
template <typename W>
void add_round_key(PlanesOf<W>& q, const std::array<uint64_t, 8>& key) {
    for (int j = 0; j < 8; ++j) q[j] ^= key[j];
}

// ---------------------------------------------------------------------------------------------
// One block alone (CBC encryption, where each block needs the ciphertext of the one before) is
// 8 planes of 16 bits. It travels in two words, the even planes in one and the odd planes in
// the other: bit k of byte (row r, column c) is bit 16r + 4c + k/2 of word k mod 2. Rows are
// 16-bit fields as in the batch layout, and the four planes of a word sit side by side in every
// 4-bit group, where the batch layout has its four blocks; the linear steps only move bits by
// multiples of four, so planes stay apart.

struct SingleBlock {
    uint64_t even, odd;
};

constexpr uint64_t POSITION_0 = 0x1111111111111111u;  // the first plane of each 4-bit group

// The mask for swap_within that exchanges bits a < b of the bit index: the bits whose index
// has bit a set and bit b clear (the shift is 2^b - 2^a).
constexpr uint64_t index_swap_mask(int a, int b) {
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        if (((i >> a) & 1) && !((i >> b) & 1)) mask |= uint64_t{1} << i;
    return mask;
}

template <int A, int B>
void swap_index_bits(uint64_t& w0, uint64_t& w1) {
    constexpr uint64_t MASK = index_swap_mask(A, B);
    constexpr int SHIFT = (1 << B) - (1 << A);
    w0 = swap_within(w0, MASK, SHIFT);
    w1 = swap_within(w1, MASK, SHIFT);
}

uint64_t load64(const uint8_t* p) { return uint64_t{load32(p)} | (uint64_t{load32(p + 4)} << 32); }

void store64(uint8_t* p, uint64_t v) {
    store32(p, static_cast<uint32_t>(v));
    store32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Bytes to the two words and back: a permutation of the seven bits of the bit index. As loaded,
// bit k of byte 4c + r is bit 32c + 8r + k of the pair (index bits c1 c0 r1 r0 k2 k1 k0, the
// top one choosing the word); the layout wants k0 | r1 r0 c1 c0 k2 k1. First k0 and c1 trade
// places between the words, then five exchanges inside both words.
SingleBlock slice_block(const uint8_t* bytes) {
    uint64_t w0 = load64(bytes), w1 = load64(bytes + 8);
    uint64_t t = ((w0 >> 1) ^ w1) & 0x5555555555555555u;
    w1 ^= t;
    w0 ^= t << 1;
    swap_index_bits<4, 5>(w0, w1);
    swap_index_bits<3, 4>(w0, w1);
    swap_index_bits<0, 3>(w0, w1);
    swap_index_bits<0, 2>(w0, w1);
    swap_index_bits<0, 1>(w0, w1);
    return {w0, w1};
}

void unslice_block(const SingleBlock& block, uint8_t* bytes) {
    uint64_t w0 = block.even, w1 = block.odd;
    swap_index_bits<0, 1>(w0, w1);
    swap_index_bits<0, 2>(w0, w1);
    swap_index_bits<0, 3>(w0, w1);
    swap_index_bits<3, 4>(w0, w1);
    swap_index_bits<4, 5>(w0, w1);
    uint64_t t = ((w0 >> 1) ^ w1) & 0x5555555555555555u;
    w1 ^= t;
    w0 ^= t << 1;
    store64(bytes, w0);
    store64(bytes + 8, w1);
}

void wipe_single(SingleBlock& b) {
    volatile uint64_t* words[2] = {&b.even, &b.odd};
    *words[0] = 0;
    *words[1] = 0;
}

// The S-box on all 16 bytes: plane 2k + w is word w shifted down by k. The circuit's gates act
// on every bit alike, so the other three planes of each 4-bit group only fill unused positions;
// masking the element it inverts to the first position of every group makes all outputs zero
// elsewhere, and the planes are packed back by adding them at their places.
SingleBlock sub_bytes_single(const SingleBlock& b) {
    Planes in = {b.even, b.odd, b.even >> 1, b.odd >> 1, b.even >> 2, b.odd >> 2, b.even >> 3, b.odd >> 3};
    Planes s = sbox_circuit(in, POSITION_0);
    return {s[0] + 2 * s[2] + 4 * s[4] + 8 * s[6], s[1] + 2 * s[3] + 4 * s[5] + 8 * s[7]};
}

// xtime: even (p0, p2, p4, p6) become (p7, p1, p3 + p7, p5), odd (p1, p3, p5, p7) become
// (p0 + p7, p2 + p7, p4, p6).
SingleBlock xtime_single(const SingleBlock& a) {
    uint64_t p7 = (a.odd >> 3) & POSITION_0;
    return {((a.odd << 1) & ~POSITION_0) ^ p7 ^ (p7 << 2), a.even ^ p7 ^ (p7 << 1)};
}

// MixColumns in layout STEP, as for the batch planes.
template <int STEP>
SingleBlock mix_columns_single(const SingleBlock& a) {
    SingleBlock next = {from_below<1, STEP>(a.even), from_below<1, STEP>(a.odd)};
    SingleBlock pair = {a.even ^ next.even, a.odd ^ next.odd};
    SingleBlock doubled = xtime_single(pair);
    return {doubled.even ^ next.even ^ from_below<2, (2 * STEP) % 4>(pair.even),
            doubled.odd ^ next.odd ^ from_below<2, (2 * STEP) % 4>(pair.odd)};
}

template <int STEP>
SingleBlock round_single(const SingleBlock& b, const std::array<uint64_t, 2>& key) {
    SingleBlock out = mix_columns_single<STEP>(sub_bytes_single(b));
    return {out.even ^ key[0], out.odd ^ key[1]};
}

// Encrypts the block in place, from layout 0 back to layout 0. Rounds 1 to 13
// run as passes through the four layouts, the last one cut short.
void encrypt_single(SingleBlock& block, const AesSlicedKeys& keys) {
    SingleBlock b = {block.even ^ keys.single[0][0], block.odd ^ keys.single[0][1]};
    for (int round = 1;; round += 4) {
        b = round_single<1>(b, keys.single[round]);
        if (round == 13) break;
        b = round_single<2>(b, keys.single[round + 1]);
        b = round_single<3>(b, keys.single[round + 2]);
        b = round_single<0>(b, keys.single[round + 3]);
    }
    b = sub_bytes_single(b);
    block.even = from_layout_2(b.even ^ keys.single[14][0]);
    block.odd = from_layout_2(b.odd ^ keys.single[14][1]);
    wipe_single(b);
}

void encrypt_single_block(const AesSlicedKeys& keys, uint8_t* block) {
    SingleBlock b = slice_block(block);
    encrypt_single(b, keys);
    unslice_block(b, block);
    wipe_single(b);
}

// SubWord of the key schedule: the four bytes of a word as planes with bits 0..3, through the S-box.
uint32_t sub_word(uint32_t word) {
    Planes p{};
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 4; ++k) p[j] |= uint64_t{(word >> (8 * k + j)) & 1u} << k;
    p = sub_bytes(p);
    uint32_t out = 0;
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 4; ++k) out |= static_cast<uint32_t>((p[j] >> k) & 1u) << (8 * k + j);
    wipe_planes(p);
    return out;
}

}  // namespace

uint8_t aes_sbox(uint8_t x) { return sbox_of(x); }

uint8_t aes_inv_sbox(uint8_t x) { return inv_sbox_of(x); }

uint8_t aes_field_mul(uint8_t a, uint8_t b) {
    return mat_vec(FROM_TOWER, tower_mul(mat_vec(TO_TOWER, a), mat_vec(TO_TOWER, b)));
}

void aes_expand_key(AesRoundKeys& keys, const AesKey& key) {
    // Words are little-endian in memory order, so byte 0 of a word is its lowest byte.
    std::array<uint32_t, 60> w{};
    for (size_t i = 0; i < 8; ++i) w[i] = load32(key.data() + 4 * i);
    uint32_t round_constant = 1;
    for (size_t i = 8; i < 60; ++i) {
        uint32_t temp = w[i - 1];
        if (i % 8 == 0) {
            temp = sub_word((temp >> 8) | (temp << 24)) ^ round_constant;  // RotWord moves byte 1 to byte 0
            round_constant <<= 1;                                          // at most 0x40 for AES-256
        } else if (i % 8 == 4) {
            temp = sub_word(temp);
        }
        w[i] = w[i - 8] ^ temp;
    }
    for (size_t i = 0; i < 60; ++i) store32(keys.bytes.data() + 4 * i, w[i]);
    volatile uint32_t* p = w.data();
    for (size_t i = 0; i < w.size(); ++i) p[i] = 0;
}

void aes_slice_keys(AesSlicedKeys& sliced, const AesRoundKeys& keys) {
    // The circuits leave out the S-box constant: it goes into every key that follows an S-box
    // layer (MixColumns and its inverse keep a column of equal bytes c as c). Encryption's
    // round t runs in layout t mod 4, decryption's in layout (t + 2) mod 4.
    for (size_t r = 0; r < 15; ++r) {
        const uint8_t* key = keys.bytes.data() + 16 * r;
        const uint8_t constant = r > 0 ? SBOX_CONSTANT : 0;
        AesBlock encrypt_key = in_layout(key, static_cast<int>(r % 4));
        AesBlock decrypt_key = in_layout(key, static_cast<int>((r + 2) % 4));
        for (size_t i = 0; i < 16; ++i) {
            encrypt_key[i] ^= constant;
            decrypt_key[i] ^= constant;
        }
        uint8_t copies[16 * WORD_BLOCKS];
        for (size_t b = 0; b < WORD_BLOCKS; ++b) std::memcpy(copies + 16 * b, encrypt_key.data(), 16);
        sliced.encrypt[r] = load_blocks(copies, WORD_BLOCKS);
        for (size_t b = 0; b < WORD_BLOCKS; ++b) std::memcpy(copies + 16 * b, decrypt_key.data(), 16);
        sliced.decrypt[r] = load_blocks(copies, WORD_BLOCKS);
        SingleBlock packed = slice_block(encrypt_key.data());
        sliced.single[r] = {packed.even, packed.odd};
        wipe_single(packed);
        wipe_memory(copies, sizeof copies);
        wipe_memory(encrypt_key.data(), encrypt_key.size());
        wipe_memory(decrypt_key.data(), decrypt_key.size());
    }
}

void aes_cbc_encrypt(const AesSlicedKeys& keys, AesBlock& chain, std::span<uint8_t> blocks) {
    // The chaining value stays sliced from block to block: only the plaintext is converted in
    // and the ciphertext out, and both conversions can overlap the rounds of the next block.
    SingleBlock state = slice_block(chain.data());
    SingleBlock plain{};
    for (size_t offset = 0; offset < blocks.size(); offset += 16) {
        uint8_t* block = blocks.data() + offset;
        plain = slice_block(block);
        state.even ^= plain.even;
        state.odd ^= plain.odd;
        encrypt_single(state, keys);
        unslice_block(state, block);
    }
    if (!blocks.empty()) std::memcpy(chain.data(), blocks.data() + blocks.size() - 16, 16);
    wipe_single(state);
    wipe_single(plain);
}

namespace {

template <int STEP, typename W>
void encrypt_round(PlanesOf<W>& q, const std::array<uint64_t, 8>& key) {
    q = sbox_circuit(q, splat<W>(1));
    mix_columns<STEP>(q);
    add_round_key(q, key);
}

template <typename W>
void encrypt_planes(PlanesOf<W>& q, const AesSlicedKeys& keys) {
    add_round_key(q, keys.encrypt[0]);
    for (int round = 1;; round += 4) {
        encrypt_round<1>(q, keys.encrypt[round]);
        if (round == 13) break;
        encrypt_round<2>(q, keys.encrypt[round + 1]);
        encrypt_round<3>(q, keys.encrypt[round + 2]);
        encrypt_round<0>(q, keys.encrypt[round + 3]);
    }
    q = sbox_circuit(q, splat<W>(1));
    add_round_key(q, keys.encrypt[14]);
    for (W& plane : q) plane = from_layout_2(plane);
}

// Decryption's round t runs in layout (t + 2) mod 4.
template <int STEP, typename W>
void decrypt_round(PlanesOf<W>& q, const std::array<uint64_t, 8>& key) {
    q = inv_sbox_circuit(q);
    add_round_key(q, key);
    inv_mix_columns<STEP>(q);
}

template <typename W>
void decrypt_planes(PlanesOf<W>& q, const AesSlicedKeys& keys) {
    add_round_key(q, keys.decrypt[14]);
    for (int round = 13;; round -= 4) {
        decrypt_round<3>(q, keys.decrypt[round]);
        if (round == 1) break;
        decrypt_round<2>(q, keys.decrypt[round - 1]);
        decrypt_round<1>(q, keys.decrypt[round - 2]);
        decrypt_round<0>(q, keys.decrypt[round - 3]);
    }
    q = inv_sbox_circuit(q);
    add_round_key(q, keys.decrypt[0]);
    for (W& plane : q) plane = from_layout_2(plane);
}

// Up to four blocks go through the circuit in single words; more in pairs of words, the first
// four blocks in the first word of every plane.
template <bool ENCRYPT>
void run_blocks(const AesSlicedKeys& keys, std::span<uint8_t> blocks) {
    size_t count = blocks.size() / 16;
    if (ENCRYPT && count == 1) {
        encrypt_single_block(keys, blocks.data());
        return;
    }
    if (count <= WORD_BLOCKS) {
        Planes q = load_blocks(blocks.data(), count);
        if constexpr (ENCRYPT)
            encrypt_planes(q, keys);
        else
            decrypt_planes(q, keys);
        store_blocks(q, blocks.data(), count);
        wipe_planes(q);
        return;
    }
    Planes first = load_blocks(blocks.data(), WORD_BLOCKS);
    Planes second = load_blocks(blocks.data() + 16 * WORD_BLOCKS, count - WORD_BLOCKS);
    PlanesOf<WordPair> q{};
    for (size_t j = 0; j < 8; ++j) q[j] = WordPair{first[j], second[j]};
    if constexpr (ENCRYPT)
        encrypt_planes(q, keys);
    else
        decrypt_planes(q, keys);
    for (size_t j = 0; j < 8; ++j) {
        first[j] = q[j][0];
        second[j] = q[j][1];
    }
    store_blocks(first, blocks.data(), WORD_BLOCKS);
    store_blocks(second, blocks.data() + 16 * WORD_BLOCKS, count - WORD_BLOCKS);
    wipe_planes(q);
    wipe_planes(first);
    wipe_planes(second);
}

}  // namespace

void aes_encrypt_blocks(const AesSlicedKeys& keys, std::span<uint8_t> blocks) { run_blocks<true>(keys, blocks); }

void aes_decrypt_blocks(const AesSlicedKeys& keys, std::span<uint8_t> blocks) { run_blocks<false>(keys, blocks); }
