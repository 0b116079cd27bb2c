// The bitsliced layouts of the AES state shared by the batch rounds, the lone block and the key
// schedule: bytes to bit planes, the rows as 16-bit fields, and the moves between columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "crypt/aes.h"
#include "crypt/bit_planes.h"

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

inline uint32_t load32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline void store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Blocks to planes in the batch layout (count 1..WORD_BLOCKS, missing blocks are zeros).
Planes aes_load_planes(const uint8_t* blocks, size_t count);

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

// One block alone in two words (see aes_lone.cpp).
struct SingleBlock {
    uint64_t even, odd;
};

SingleBlock aes_slice_lone_block(const uint8_t* bytes);

// Encrypts one block in place through the lone-block layout (a batch of one).
void aes_encrypt_lone_block(const AesSlicedKeys& keys, uint8_t* block);
