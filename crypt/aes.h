// AES-256 (FIPS-197) as a bitsliced circuit over 64-bit words: no table is indexed and no
// branch is taken on key or data, so the cipher leaks nothing through cache or branch timing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

using AesBlock = std::array<uint8_t, 16>;
using AesKey = std::array<uint8_t, 32>;

// The 15 round keys of AES-256 (60 words) in FIPS-197 byte order: round r is bytes 16r..16r+15.
struct AesRoundKeys {
    std::array<uint8_t, 240> bytes;
};

// Blocks in one bitsliced batch: 4 blocks of 16 bytes give each of the 8 bit planes 64 bits,
// and a batch runs two such words side by side.
constexpr size_t AES_LANES = 8;

// The round keys in the bitsliced layouts, with the S-box constant folded in and their columns
// where the rounds keep them: for batches, round r's key in every block position of a word as
// 8 bit planes, once for encryption and once for decryption; for one block alone (encryption
// only), four planes in each of two words.
struct AesSlicedKeys {
    std::array<std::array<uint64_t, 8>, 15> encrypt;
    std::array<std::array<uint64_t, 8>, 15> decrypt;
    std::array<std::array<uint64_t, 2>, 15> single;
};

// The S-box and its inverse through the circuit, one byte at a time.
uint8_t aes_sbox(uint8_t x);
uint8_t aes_inv_sbox(uint8_t x);

// Multiplication in the AES field (modulo 0x11B) carried out in the tower field the S-box
// inverts in: a check of the change of basis.
uint8_t aes_field_mul(uint8_t a, uint8_t b);

// The FIPS-197 key schedule; SubWord runs through the circuit, so no key byte selects an address.
void aes_expand_key(AesRoundKeys& keys, const AesKey& key);

void aes_slice_keys(AesSlicedKeys& sliced, const AesRoundKeys& keys);

// Encrypt or decrypt 1..AES_LANES whole blocks in place (blocks.size() is 16, 32, ... 128).
void aes_encrypt_blocks(const AesSlicedKeys& keys, std::span<uint8_t> blocks);
void aes_decrypt_blocks(const AesSlicedKeys& keys, std::span<uint8_t> blocks);

// CBC encryption of whole blocks in place, one block at a time: chain holds the previous
// ciphertext block (the initialisation vector at the start) and on return the last one.
void aes_cbc_encrypt(const AesSlicedKeys& keys, AesBlock& chain, std::span<uint8_t> blocks);
