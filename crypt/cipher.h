// AES-256 over runs of whole blocks (ECB both ways, CBC both ways), served by one of several
// paths: the processor's AES instructions where it has them, the portable constant-time
// cipher everywhere else; the path is chosen once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "crypt/aes.h"

enum CipherPath {
    CIPHER_PORTABLE,        // the bitsliced cipher, on every processor
    CIPHER_PORTABLE_VPERM,  // the same, with CBC encryption by vector permutes (SSSE3, NEON)
    CIPHER_AESNI,           // the x86 AES instructions, eight blocks in flight
    CIPHER_VAES_AVX2,       // VAES on 256-bit registers for the parallel modes, AES-NI for the rest
    CIPHER_VAES_AVX512,     // VAES on 512-bit registers for the parallel modes, AES-NI for the rest
    CIPHER_ARMV8_CE,        // the ARMv8 Cryptography Extensions, eight blocks in flight
};

struct Cipher {
    CipherPath path;
    AesRoundKeys encrypt_keys;  // the FIPS-197 schedule, as the AES instructions take it
    AesRoundKeys decrypt_keys;  // backwards, InvMixColumns applied: the AES instructions' decryption
    AesRoundKeys vperm_keys;    // the schedule of the vector-permute rounds
    AesSlicedKeys sliced_keys;  // the schedule in the bitsliced layouts
};

// The name of a path as `zvcrypt --version` prints it ("bitsliced", "aes-ni", ...).
std::string_view cipher_path_name(CipherPath path);

// The path of that name; false for an unknown name.
bool cipher_path_by_name(std::string_view name, CipherPath& path);

// Whether this processor can run the path (and the build does not force the portable path,
// CMake option ZV_FORCE_PORTABLE).
bool cipher_path_available(CipherPath path);

// Whether the AES instructions can be used.
bool cipher_aesni_available();

// The fastest path this processor supports.
CipherPath cipher_best_path();

// Every path of this build, the fastest first.
std::vector<CipherPath> cipher_all_paths();

// Every path this processor can run, the fastest first.
std::vector<CipherPath> cipher_available_paths();

// Falls back to the best available path when `path` cannot run here.
void cipher_init(Cipher& cipher, const AesKey& key, CipherPath path);

// Every run is a whole number of 16-byte blocks, processed in place.
void cipher_ecb_encrypt(const Cipher& cipher, std::span<uint8_t> blocks);
void cipher_ecb_decrypt(const Cipher& cipher, std::span<uint8_t> blocks);

// chain holds the previous ciphertext block (the initialisation vector at the start);
// on return it holds the last ciphertext block of the run.
void cipher_cbc_encrypt(const Cipher& cipher, AesBlock& chain, std::span<uint8_t> blocks);
void cipher_cbc_decrypt(const Cipher& cipher, AesBlock& chain, std::span<uint8_t> blocks);

// Overwrites the key material so it does not linger in memory after the run.
void cipher_wipe(Cipher& cipher);
