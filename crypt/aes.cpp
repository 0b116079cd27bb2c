// Bitsliced AES-256: the S-box as a circuit (inversion in a tower of fields between two linear
// layers derived at compile time), ShiftRows and MixColumns as shifts of bit planes, the layout
// conversion, the key schedule and the batch functions.
#include "crypt/aes.h"

#include <cstring>
#include <utility>

// Vectors of two words (WordPair below) only pass between functions of this file, so GCC's note
// that 32-bit x86 builds without SSE pass them differently concerns no interface.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// Field arithmetic in the tower GF(((2^2)^2)^2), written once for any word type T: on uint64_t
// bit planes it is the bitsliced circuit (64 bytes at once); the compile-time derivation below
// runs the very same code with the byte's bits in bit 0 of each plane.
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

// The layer is a template argument so that, unrolled, every matrix bit is a constant and only
// the XORs of the selected planes remain.
template <LinearLayer LAYER, typename W>
constexpr PlanesOf<W> apply_layer(const PlanesOf<W>& in) {
    PlanesOf<W> out{};
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        W acc = splat<W>(LAYER.constant >> i);
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) acc ^= in[j] & splat<W>(LAYER.matrix[i] >> j);
        out[i] = acc;
    }
    return out;
}

template <LinearLayer IN, LinearLayer OUT, typename W>
constexpr PlanesOf<W> substitute(const PlanesOf<W>& q) {
    return apply_layer<OUT>(planes_of(inverse256(tower_of(apply_layer<IN>(q)))));
}

constexpr uint8_t sbox_of(uint8_t x) { return byte_of_planes(substitute<SBOX_IN, SBOX_OUT>(planes_of_byte(x))); }

constexpr uint8_t inv_sbox_of(uint8_t x) {
    return byte_of_planes(substitute<INV_SBOX_IN, INV_SBOX_OUT>(planes_of_byte(x)));
}

// The derivation lands on the published S-box (the tests check all 256 entries).
static_assert(sbox_of(0x00) == 0x63 && sbox_of(0x01) == 0x7C && sbox_of(0x53) == 0xED && sbox_of(0xFF) == 0x16);
static_assert(inv_sbox_of(0x63) == 0x00 && inv_sbox_of(0xED) == 0x53 && inv_sbox_of(0x16) == 0xFF);

// ---------------------------------------------------------------------------------------------
constexpr size_t WORD_BLOCKS = 4;  // blocks in one 64-bit word per plane

// The bitsliced state of four blocks. Plane j holds bit j of every state byte; within a
// plane, byte (row r, column c) of block b is bit 16r + 4c + b. A row is thus one 16-bit field
// (ShiftRows rotates inside it) and rotating a plane by 16 bits brings the next row of every
// column into place (MixColumns).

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

// Row r moves left by r columns: its 16-bit field rotates right by 4r bits. Rows 2 and 3 first
// swap their two bytes (8 bits), then rows 1 and 3 rotate by 4 more.
template <typename W>
W shift_rows_plane(W x) {
    W t = ((x >> 8) ^ x) & 0x00FF00FF00000000u;
    x ^= t ^ (t << 8);
    return (x & 0x0000FFFF0000FFFFu) | ((x >> 4) & 0x0FFF00000FFF0000u) | ((x << 12) & 0xF0000000F0000000u);
}

// The inverse rotates the other way: rows 1 and 3 left by 4 bits, then the byte swap.
template <typename W>
W inv_shift_rows_plane(W x) {
    x = (x & 0x0000FFFF0000FFFFu) | ((x << 4) & 0xFFF00000FFF00000u) | ((x >> 12) & 0x000F0000000F0000u);
    W t = ((x >> 8) ^ x) & 0x00FF00FF00000000u;
    return x ^ t ^ (t << 8);
}

// Multiplication by x modulo 0x11B, plane-wise: bit 7 feeds back into bits 0, 1, 3 and 4.
template <typename W>
PlanesOf<W> xtime(const PlanesOf<W>& a) {
    return {a[7], a[0] ^ a[7], a[1], a[2] ^ a[7], a[3] ^ a[7], a[4], a[5], a[6]};
}

// out_r = 2a_r + 3a_(r+1) + a_(r+2) + a_(r+3) = 2(a_r + a_(r+1)) + a_(r+1) + (a_(r+2) + a_(r+3)).
template <typename W>
void mix_columns(PlanesOf<W>& q) {
    PlanesOf<W> next{};
    PlanesOf<W> pair{};
    for (int j = 0; j < 8; ++j) {
        next[j] = rotate_right(q[j], 16);
        pair[j] = q[j] ^ next[j];
    }
    PlanesOf<W> doubled = xtime(pair);
    for (int j = 0; j < 8; ++j) q[j] = doubled[j] ^ next[j] ^ rotate_right(pair[j], 32);
}

// InvMixColumns = MixColumns after a'_r = a_r + 4(a_r + a_(r+2)): the circulant (0E 0B 0D 09)
// is (02 03 01 01) times (05 00 04 00).
template <typename W>
void inv_mix_columns(PlanesOf<W>& q) {
    PlanesOf<W> opposite{};
    for (int j = 0; j < 8; ++j) opposite[j] = q[j] ^ rotate_right(q[j], 32);
    PlanesOf<W> quadrupled = xtime(xtime(opposite));
    for (int j = 0; j < 8; ++j) q[j] ^= quadrupled[j];
    mix_columns(q);
}

// The key's planes are the same in every word of a vector.
template <typename W>
void add_round_key(PlanesOf<W>& q, const std::array<uint64_t, 8>& key) {
    for (int j = 0; j < 8; ++j) q[j] ^= key[j];
}

// ---------------------------------------------------------------------------------------------
// One block alone (CBC encryption) fills only the first of the four block positions in every
// plane. Between S-box layers it is packed: the even planes in the four positions of one word,
// the odd planes in the other, so that ShiftRows, MixColumns and AddRoundKey work on two words
// instead of eight (they only move bits by multiples of four, so positions stay apart).

constexpr uint64_t POSITION_0 = 0x1111111111111111u;

using PackedBlock = std::array<uint64_t, 2>;  // even planes, odd planes

PackedBlock pack_block(const Planes& q) {
    PackedBlock p{};
    for (int k = 0; k < 4; ++k) {
        p[0] |= (q[2 * k] & POSITION_0) << k;
        p[1] |= (q[2 * k + 1] & POSITION_0) << k;
    }
    return p;
}

Planes unpack_block(const PackedBlock& p) {
    Planes q{};
    for (int k = 0; k < 4; ++k) {
        q[2 * k] = (p[0] >> k) & POSITION_0;
        q[2 * k + 1] = (p[1] >> k) & POSITION_0;
    }
    return q;
}

// xtime on the packed planes: even (p0, p2, p4, p6) become (p7, p1, p3 + p7, p5), odd
// (p1, p3, p5, p7) become (p0 + p7, p2 + p7, p4, p6).
PackedBlock xtime_packed(const PackedBlock& a) {
    uint64_t odd_up = ((a[1] << 1) & 0xEEEEEEEEEEEEEEEEu) | ((a[1] >> 3) & POSITION_0);
    uint64_t even = odd_up ^ ((a[1] >> 1) & 0x4444444444444444u);
    uint64_t odd = a[0] ^ ((a[1] >> 3) & POSITION_0) ^ ((a[1] >> 2) & 0x2222222222222222u);
    return {even, odd};
}

void mix_columns_packed(PackedBlock& q) {
    PackedBlock next = {rotate_right(q[0], 16), rotate_right(q[1], 16)};
    PackedBlock pair = {q[0] ^ next[0], q[1] ^ next[1]};
    PackedBlock doubled = xtime_packed(pair);
    for (int w = 0; w < 2; ++w) q[w] = doubled[w] ^ next[w] ^ rotate_right(pair[w], 32);
}

void encrypt_single_block(const AesSlicedKeys& keys, uint8_t* block) {
    Planes q = load_blocks(block, 1);
    PackedBlock p = pack_block(q);
    for (int w = 0; w < 2; ++w) p[w] ^= keys.single[0][w];
    for (size_t round = 1; round <= 14; ++round) {
        q = substitute<SBOX_IN, SBOX_OUT>(unpack_block(p));
        p = pack_block(q);
        for (uint64_t& word : p) word = shift_rows_plane(word);
        if (round != 14) mix_columns_packed(p);
        for (int w = 0; w < 2; ++w) p[w] ^= keys.single[round][w];
    }
    q = unpack_block(p);
    store_blocks(q, block, 1);
    wipe_planes(q);
    volatile uint64_t* words = p.data();
    words[0] = 0;
    words[1] = 0;
}

// SubWord of the key schedule: the four bytes of a word as planes with bits 0..3, through the S-box.
uint32_t sub_word(uint32_t word) {
    Planes p{};
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 4; ++k) p[j] |= uint64_t{(word >> (8 * k + j)) & 1u} << k;
    p = substitute<SBOX_IN, SBOX_OUT>(p);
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
    for (size_t r = 0; r < sliced.rounds.size(); ++r) {
        uint8_t copies[16 * WORD_BLOCKS];
        for (size_t b = 0; b < WORD_BLOCKS; ++b) std::memcpy(copies + 16 * b, keys.bytes.data() + 16 * r, 16);
        sliced.rounds[r] = load_blocks(copies, WORD_BLOCKS);
        sliced.single[r] = pack_block(sliced.rounds[r]);
        volatile uint8_t* p = copies;
        for (size_t i = 0; i < sizeof copies; ++i) p[i] = 0;
    }
}

namespace {

template <typename W>
void encrypt_planes(PlanesOf<W>& q, const AesSlicedKeys& keys) {
    add_round_key(q, keys.rounds[0]);
    for (size_t round = 1; round < 14; ++round) {
        q = substitute<SBOX_IN, SBOX_OUT>(q);
        for (W& plane : q) plane = shift_rows_plane(plane);
        mix_columns(q);
        add_round_key(q, keys.rounds[round]);
    }
    q = substitute<SBOX_IN, SBOX_OUT>(q);
    for (W& plane : q) plane = shift_rows_plane(plane);
    add_round_key(q, keys.rounds[14]);
}

template <typename W>
void decrypt_planes(PlanesOf<W>& q, const AesSlicedKeys& keys) {
    add_round_key(q, keys.rounds[14]);
    for (size_t round = 13; round > 0; --round) {
        for (W& plane : q) plane = inv_shift_rows_plane(plane);
        q = substitute<INV_SBOX_IN, INV_SBOX_OUT>(q);
        add_round_key(q, keys.rounds[round]);
        inv_mix_columns(q);
    }
    for (W& plane : q) plane = inv_shift_rows_plane(plane);
    q = substitute<INV_SBOX_IN, INV_SBOX_OUT>(q);
    add_round_key(q, keys.rounds[0]);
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
