// Bit planes: bit j of every byte of a state in word j, for a 64-bit word or a vector of words,
// and the word types the bitsliced cipher runs on.
#pragma once

#include <array>
#include <cstdint>

// Vectors of two words (WordPair below) only pass between the cipher's own inline functions, so
// GCC's note that 32-bit x86 builds without SSE pass them differently concerns no interface.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

template <typename T>
constexpr T splat(uint32_t bit) {
    T all{};
    all -= uint64_t{bit & 1u};
    return all;
}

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
