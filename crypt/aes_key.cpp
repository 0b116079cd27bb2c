// The AES-256 key schedule (FIPS-197, SubWord through the circuit) and the round keys in the
// bitsliced layouts.
#include <cstring>

#include "crypt/aes.h"
#include "crypt/bitslice.h"
#include "crypt/sbox_circuit.h"
#include "crypt/wipe.h"

namespace {

// Byte i = 4c + r of the block in layout `shift`: column c moved to c + r * shift.
AesBlock in_layout(const uint8_t* block, int shift) {
    AesBlock moved{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) moved[4 * ((c + r * shift) & 3) + r] = block[4 * c + r];
    return moved;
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
        sliced.encrypt[r] = aes_load_planes(copies, WORD_BLOCKS);
        for (size_t b = 0; b < WORD_BLOCKS; ++b) std::memcpy(copies + 16 * b, decrypt_key.data(), 16);
        sliced.decrypt[r] = aes_load_planes(copies, WORD_BLOCKS);
        SingleBlock packed = aes_slice_lone_block(encrypt_key.data());
        sliced.single[r] = {packed.even, packed.odd};
        wipe_memory(&packed, sizeof packed);
        wipe_memory(copies, sizeof copies);
        wipe_memory(encrypt_key.data(), encrypt_key.size());
        wipe_memory(decrypt_key.data(), decrypt_key.size());
    }
}
