// Path selection and the block-run operations of both cipher paths.
#include "crypt/cipher.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "crypt/aes_ni.h"
#include "crypt/wipe.h"

namespace {

// target ^= other over whole 64-bit words (size is a multiple of 16).
void xor_into(uint8_t* target, const uint8_t* other, size_t size) {
    for (size_t k = 0; k < size; k += 8) {
        uint64_t a, b;
        std::memcpy(&a, target + k, 8);
        std::memcpy(&b, other + k, 8);
        a ^= b;
        std::memcpy(target + k, &a, 8);
    }
}

// ECB: every batch of AES_LANES blocks goes through the circuit at once.
template <bool ENCRYPT>
void portable_ecb_run(const AesSlicedKeys& keys, std::span<uint8_t> blocks) {
    constexpr size_t BATCH = 16 * AES_LANES;
    for (size_t offset = 0; offset < blocks.size(); offset += BATCH) {
        std::span<uint8_t> batch = blocks.subspan(offset, std::min(BATCH, blocks.size() - offset));
        if constexpr (ENCRYPT)
            aes_encrypt_blocks(keys, batch);
        else
            aes_decrypt_blocks(keys, batch);
    }
}

// Decryption has every ciphertext block at hand: batches of AES_LANES blocks, each then
// combined with the ciphertext block before it.
void portable_cbc_decrypt(const AesSlicedKeys& keys, AesBlock& chain, std::span<uint8_t> blocks) {
    constexpr size_t BATCH = 16 * AES_LANES;
    uint8_t ciphertext[16 + BATCH];
    std::memcpy(ciphertext, chain.data(), 16);
    for (size_t offset = 0; offset < blocks.size(); offset += BATCH) {
        size_t size = std::min(BATCH, blocks.size() - offset);
        uint8_t* batch = blocks.data() + offset;
        std::memcpy(ciphertext + 16, batch, size);
        aes_decrypt_blocks(keys, std::span<uint8_t>(batch, size));
        xor_into(batch, ciphertext, size);
        std::memcpy(ciphertext, ciphertext + size, 16);
    }
    std::memcpy(chain.data(), ciphertext, 16);
}

}  // namespace

namespace {

struct PathRow {
    CipherPath path;
    std::string_view name;
    bool (*supported)();  // whether the processor has what the path needs
};

bool always() { return true; }

// Every path, the fastest first.
constexpr PathRow PATH_ROWS[] = {
    {CIPHER_AESNI, "aes-ni", aesni_supported},
    {CIPHER_PORTABLE, "bitsliced", always},
};

const PathRow& row_of(CipherPath path) {
    for (const PathRow& row : PATH_ROWS)
        if (row.path == path) return row;
    return PATH_ROWS[std::size(PATH_ROWS) - 1];
}

}  // namespace

std::string_view cipher_path_name(CipherPath path) { return row_of(path).name; }

bool cipher_path_by_name(std::string_view name, CipherPath& path) {
    for (const PathRow& row : PATH_ROWS) {
        if (row.name == name) {
            path = row.path;
            return true;
        }
    }
    return false;
}

bool cipher_path_available(CipherPath path) {
#if defined(ZV_FORCE_PORTABLE)
    if (path != CIPHER_PORTABLE) return false;
#endif
    return row_of(path).supported();
}

bool cipher_aesni_available() { return cipher_path_available(CIPHER_AESNI); }

std::vector<CipherPath> cipher_all_paths() {
    std::vector<CipherPath> paths;
    for (const PathRow& row : PATH_ROWS) paths.push_back(row.path);
    return paths;
}

std::vector<CipherPath> cipher_available_paths() {
    std::vector<CipherPath> paths;
    for (const PathRow& row : PATH_ROWS)
        if (cipher_path_available(row.path)) paths.push_back(row.path);
    return paths;
}

CipherPath cipher_best_path() {
    for (const PathRow& row : PATH_ROWS)
        if (cipher_path_available(row.path)) return row.path;
    return CIPHER_PORTABLE;
}

void cipher_init(Cipher& cipher, const AesKey& key, CipherPath path) {
    if (!cipher_path_available(path)) path = cipher_best_path();
    cipher.path = path;
    aes_expand_key(cipher.encrypt_keys, key);
    cipher.aesni_decrypt_keys = {};
    cipher.sliced_keys = {};
    if (path == CIPHER_AESNI)
        aesni_prepare_decrypt_keys(cipher.aesni_decrypt_keys, cipher.encrypt_keys);
    else
        aes_slice_keys(cipher.sliced_keys, cipher.encrypt_keys);
}

void cipher_ecb_encrypt(const Cipher& cipher, std::span<uint8_t> blocks) {
    if (cipher.path == CIPHER_AESNI)
        aesni_ecb_encrypt(cipher.encrypt_keys, blocks);
    else
        portable_ecb_run<true>(cipher.sliced_keys, blocks);
}

void cipher_ecb_decrypt(const Cipher& cipher, std::span<uint8_t> blocks) {
    if (cipher.path == CIPHER_AESNI)
        aesni_ecb_decrypt(cipher.aesni_decrypt_keys, blocks);
    else
        portable_ecb_run<false>(cipher.sliced_keys, blocks);
}

void cipher_cbc_encrypt(const Cipher& cipher, AesBlock& chain, std::span<uint8_t> blocks) {
    if (cipher.path == CIPHER_AESNI)
        aesni_cbc_encrypt(cipher.encrypt_keys, chain, blocks);
    else
        aes_cbc_encrypt(cipher.sliced_keys, chain, blocks);
}

void cipher_cbc_decrypt(const Cipher& cipher, AesBlock& chain, std::span<uint8_t> blocks) {
    if (cipher.path == CIPHER_AESNI)
        aesni_cbc_decrypt(cipher.aesni_decrypt_keys, chain, blocks);
    else
        portable_cbc_decrypt(cipher.sliced_keys, chain, blocks);
}

void cipher_wipe(Cipher& cipher) { wipe_memory(&cipher, sizeof cipher); }
