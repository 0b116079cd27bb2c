// The lone block of CBC encryption, where each block needs the ciphertext of the one before:
// the bitsliced cipher on one block, its 16 bytes in two words.
#include <cstring>

#include "crypt/aes.h"
#include "crypt/bitslice.h"
#include "crypt/sbox_circuit.h"
#include "crypt/wipe.h"

namespace {

// One block alone (CBC encryption, where each block needs the ciphertext of the one before) is
// 8 planes of 16 bits. It travels in two words, the even planes in one and the odd planes in
// the other: bit k of byte (row r, column c) is bit 16r + 4c + k/2 of word k mod 2. Rows are
// 16-bit fields as in the batch layout, and the four planes of a word sit side by side in every
// 4-bit group, where the batch layout has its four blocks; the linear steps only move bits by
// multiples of four, so planes stay apart (SingleBlock in bitslice.h).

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

}  // namespace

SingleBlock aes_slice_lone_block(const uint8_t* bytes) {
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

namespace {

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

}  // namespace

void aes_cbc_encrypt(const AesSlicedKeys& keys, AesBlock& chain, std::span<uint8_t> blocks) {
    // The chaining value stays sliced from block to block: only the plaintext is converted in
    // and the ciphertext out, and both conversions can overlap the rounds of the next block.
    SingleBlock state = aes_slice_lone_block(chain.data());
    SingleBlock plain{};
    for (size_t offset = 0; offset < blocks.size(); offset += 16) {
        uint8_t* block = blocks.data() + offset;
        plain = aes_slice_lone_block(block);
        state.even ^= plain.even;
        state.odd ^= plain.odd;
        encrypt_single(state, keys);
        unslice_block(state, block);
    }
    if (!blocks.empty()) std::memcpy(chain.data(), blocks.data() + blocks.size() - 16, 16);
    wipe_single(state);
    wipe_single(plain);
}

void aes_encrypt_lone_block(const AesSlicedKeys& keys, uint8_t* block) {
    SingleBlock b = aes_slice_lone_block(block);
    encrypt_single(b, keys);
    unslice_block(b, block);
    wipe_single(b);
}
