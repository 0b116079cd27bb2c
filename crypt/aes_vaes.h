// AES-256 with the vector AES instructions (VAES) on x86: four blocks in each 512-bit register
// (AVX-512) or two in each 256-bit one (AVX2), for the modes whose blocks are independent (ECB
// both ways, CBC decryption); the runs' last blocks and CBC encryption go to AES-NI. Only call
// these when the matching *_supported() says the processor (and the system) has them.
#pragma once

#include <cstdint>
#include <span>

#include "crypt/aes.h"

bool vaes_avx512_supported();
bool vaes_avx2_supported();

// The keys are the FIPS-197 schedule for encryption and the schedule of
// aesni_prepare_decrypt_keys for decryption.
void vaes512_ecb_encrypt(const AesRoundKeys& keys, std::span<uint8_t> blocks);
void vaes512_ecb_decrypt(const AesRoundKeys& decrypt_keys, std::span<uint8_t> blocks);
void vaes512_cbc_decrypt(const AesRoundKeys& decrypt_keys, AesBlock& chain, std::span<uint8_t> blocks);
void vaes256_ecb_encrypt(const AesRoundKeys& keys, std::span<uint8_t> blocks);
void vaes256_ecb_decrypt(const AesRoundKeys& decrypt_keys, std::span<uint8_t> blocks);
void vaes256_cbc_decrypt(const AesRoundKeys& decrypt_keys, AesBlock& chain, std::span<uint8_t> blocks);
