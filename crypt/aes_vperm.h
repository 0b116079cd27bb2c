// AES-256 encryption by vector permutes (SSSE3 pshufb, NEON tbl) for the lone block of CBC
// encryption on the portable path: no table in memory is indexed and no branch taken by the key
// or the data. Only call these when vperm_supported() says the processor has the shuffle.
#pragma once

#include <cstdint>
#include <span>

#include "crypt/aes.h"

bool vperm_supported();

// The round keys as the vector-permute rounds take them: the inner ones in the rounds' basis.
void vperm_prepare_keys(AesRoundKeys& vperm_keys, const AesRoundKeys& keys);

void vperm_cbc_encrypt(const AesRoundKeys& vperm_keys, AesBlock& chain, std::span<uint8_t> blocks);
