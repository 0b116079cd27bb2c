// The batch functions of the bitsliced cipher: up to AES_LANES blocks through the circuits at
// once, the state in bit planes, ShiftRows folded into the layouts, MixColumns as moves of rows.
#include <cstring>

#include "crypt/aes.h"
#include "crypt/bitslice.h"
#include "crypt/sbox_circuit.h"

namespace {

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

}  // namespace

// Blocks to planes. Before the transposition, word b holds columns 0 and 2 of block b and word
// 4 + b columns 1 and 3, each row in its own byte lane, so that the transposition puts every
// bit where the layout wants it. Missing blocks are zeros.
Planes aes_load_planes(const uint8_t* blocks, size_t count) {
    Planes x{};
    for (size_t b = 0; b < count; ++b) {
        const uint8_t* block = blocks + 16 * b;
        x[b] = spread_column(load32(block)) | (spread_column(load32(block + 8)) << 8);
        x[4 + b] = spread_column(load32(block + 4)) | (spread_column(load32(block + 12)) << 8);
    }
    transpose_lanes(x);
    return x;
}

namespace {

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
        aes_encrypt_lone_block(keys, blocks.data());
        return;
    }
    if (count <= WORD_BLOCKS) {
        Planes q = aes_load_planes(blocks.data(), count);
        if constexpr (ENCRYPT)
            encrypt_planes(q, keys);
        else
            decrypt_planes(q, keys);
        store_blocks(q, blocks.data(), count);
        wipe_planes(q);
        return;
    }
    Planes first = aes_load_planes(blocks.data(), WORD_BLOCKS);
    Planes second = aes_load_planes(blocks.data() + 16 * WORD_BLOCKS, count - WORD_BLOCKS);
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
