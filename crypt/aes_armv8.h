// AES-256 with the ARMv8 Cryptography Extensions (AESE/AESMC/AESD/AESIMC): eight blocks in
// flight where the mode allows it. Only call these when armv8_ce_supported() says the processor
// has the instructions.
#pragma once

#include <cstdint>
#include <span>

#include "crypt/aes.h"

bool armv8_ce_supported();

// The decryption schedule AESD/AESIMC take, the same as AES-NI's: the round keys backwards,
// the inner ones through InvMixColumns.
void armv8_prepare_decrypt_keys(AesRoundKeys& decrypt_keys, const AesRoundKeys& encrypt_keys);

void armv8_ecb_encrypt(const AesRoundKeys& keys, std::span<uint8_t> blocks);
void armv8_ecb_decrypt(const AesRoundKeys& decrypt_keys, std::span<uint8_t> blocks);
void armv8_cbc_encrypt(const AesRoundKeys& keys, AesBlock& chain, std::span<uint8_t> blocks);
void armv8_cbc_decrypt(const AesRoundKeys& decrypt_keys, AesBlock& chain, std::span<uint8_t> blocks);
