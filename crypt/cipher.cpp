// Path selection and the block-run operations of every cipher path: one row per path, with
// what the processor must have and the function for each of the four operations.
#include "crypt/cipher.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "crypt/aes_armv8.h"
#include "crypt/aes_ni.h"
#include "crypt/aes_vaes.h"
#include "crypt/aes_vperm.h"
#include "crypt/wipe.h"

namespace {

// target ^= other over whole 64-bit words (size is a multiple of 16).
void xor_into(uint8_t* target, const uint8_t* other, size_t size) {
    // Copying through memcpy lets target and other sit at any alignment without breaking aliasing
    // rules; since size is a multiple of 16, the 8-byte steps cover it exactly.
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
    // BATCH is in bytes, not blocks; the last batch may be shorter, so a run of AES_LANES + 1
    // blocks gives one full batch and then a batch of a single block.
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
    // The first 16 bytes hold the ciphertext block before the current batch, and the rest hold the
    // batch's own ciphertext, copied before decryption overwrites it in place.
    uint8_t ciphertext[16 + BATCH];
    std::memcpy(ciphertext, chain.data(), 16);
    for (size_t offset = 0; offset < blocks.size(); offset += BATCH) {
        size_t size = std::min(BATCH, blocks.size() - offset);
        uint8_t* batch = blocks.data() + offset;
        // This copy must come before the decryption on the next line: the run is processed in
        // place, and afterwards its ciphertext would be gone.
        std::memcpy(ciphertext + 16, batch, size);
        aes_decrypt_blocks(keys, std::span<uint8_t>(batch, size));
        // Because the copy is shifted by one block, decrypted block j is combined with ciphertext
        // block j - 1; block 0 is combined with the chain or with the previous batch's last block.
        xor_into(batch, ciphertext, size);
        // The batch's last ciphertext block sits at ciphertext + 16 + size - 16; moving it to the
        // front seeds the next batch.
        std::memcpy(ciphertext, ciphertext + size, 16);
    }
    // On an empty run the chain is copied back to itself, so it stays unchanged.
    std::memcpy(chain.data(), ciphertext, 16);
}

using EcbRun = void (*)(const Cipher&, std::span<uint8_t>);
using CbcRun = void (*)(const Cipher&, AesBlock&, std::span<uint8_t>);

void sliced_ecb_encrypt(const Cipher& c, std::span<uint8_t> b) { portable_ecb_run<true>(c.sliced_keys, b); }
void sliced_ecb_decrypt(const Cipher& c, std::span<uint8_t> b) { portable_ecb_run<false>(c.sliced_keys, b); }
void sliced_cbc_encrypt(const Cipher& c, AesBlock& chain, std::span<uint8_t> b) {
    aes_cbc_encrypt(c.sliced_keys, chain, b);
}
void sliced_cbc_decrypt(const Cipher& c, AesBlock& chain, std::span<uint8_t> b) {
    portable_cbc_decrypt(c.sliced_keys, chain, b);
}
// Only CBC encryption uses the vector-permute schedule; the other three operations of that path
// take the bitsliced keys.
void vperm_cbc(const Cipher& c, AesBlock& chain, std::span<uint8_t> b) { vperm_cbc_encrypt(c.vperm_keys, chain, b); }
void ni_ecb_encrypt(const Cipher& c, std::span<uint8_t> b) { aesni_ecb_encrypt(c.encrypt_keys, b); }
void ni_ecb_decrypt(const Cipher& c, std::span<uint8_t> b) { aesni_ecb_decrypt(c.decrypt_keys, b); }
void ni_cbc_encrypt(const Cipher& c, AesBlock& chain, std::span<uint8_t> b) {
    aesni_cbc_encrypt(c.encrypt_keys, chain, b);
}
void ni_cbc_decrypt(const Cipher& c, AesBlock& chain, std::span<uint8_t> b) {
    aesni_cbc_decrypt(c.decrypt_keys, chain, b);
}
void v256_ecb_encrypt(const Cipher& c, std::span<uint8_t> b) { vaes256_ecb_encrypt(c.encrypt_keys, b); }
void v256_ecb_decrypt(const Cipher& c, std::span<uint8_t> b) { vaes256_ecb_decrypt(c.decrypt_keys, b); }
void v256_cbc_decrypt(const Cipher& c, AesBlock& chain, std::span<uint8_t> b) {
    vaes256_cbc_decrypt(c.decrypt_keys, chain, b);
}
void v512_ecb_encrypt(const Cipher& c, std::span<uint8_t> b) { vaes512_ecb_encrypt(c.encrypt_keys, b); }
void v512_ecb_decrypt(const Cipher& c, std::span<uint8_t> b) { vaes512_ecb_decrypt(c.decrypt_keys, b); }
void v512_cbc_decrypt(const Cipher& c, AesBlock& chain, std::span<uint8_t> b) {
    vaes512_cbc_decrypt(c.decrypt_keys, chain, b);
}
void ce_ecb_encrypt(const Cipher& c, std::span<uint8_t> b) { armv8_ecb_encrypt(c.encrypt_keys, b); }
void ce_ecb_decrypt(const Cipher& c, std::span<uint8_t> b) { armv8_ecb_decrypt(c.decrypt_keys, b); }
void ce_cbc_encrypt(const Cipher& c, AesBlock& chain, std::span<uint8_t> b) {
    armv8_cbc_encrypt(c.encrypt_keys, chain, b);
}
void ce_cbc_decrypt(const Cipher& c, AesBlock& chain, std::span<uint8_t> b) {
    armv8_cbc_decrypt(c.decrypt_keys, chain, b);
}

// This is the supported() check of the plain bitsliced row, which needs nothing from the
// processor.
bool always() { return true; }

// The key schedules a path takes besides the FIPS-197 one.
enum KeyForms { KEYS_SLICED = 1, KEYS_VPERM = 2, KEYS_AESNI_DECRYPT = 4, KEYS_ARMV8_DECRYPT = 8 };

// key_forms is a bitmask of KeyForms naming the extra schedules cipher_init must build for this
// row; the run functions read those schedules from the Cipher.
struct PathRow {
    CipherPath path;
    std::string_view name;
    bool (*supported)();  // whether the processor has what the path needs
    unsigned key_forms;
    EcbRun ecb_encrypt, ecb_decrypt;
    CbcRun cbc_encrypt, cbc_decrypt;
};

// Every path, the fastest first.
constexpr PathRow PATH_ROWS[] = {
    {CIPHER_VAES_AVX512, "vaes-avx512", vaes_avx512_supported, KEYS_AESNI_DECRYPT, v512_ecb_encrypt, v512_ecb_decrypt,
     ni_cbc_encrypt, v512_cbc_decrypt},
    {CIPHER_VAES_AVX2, "vaes-avx2", vaes_avx2_supported, KEYS_AESNI_DECRYPT, v256_ecb_encrypt, v256_ecb_decrypt,
     ni_cbc_encrypt, v256_cbc_decrypt},
    {CIPHER_AESNI, "aes-ni", aesni_supported, KEYS_AESNI_DECRYPT, ni_ecb_encrypt, ni_ecb_decrypt, ni_cbc_encrypt,
     ni_cbc_decrypt},
    {CIPHER_ARMV8_CE, "armv8-ce", armv8_ce_supported, KEYS_ARMV8_DECRYPT, ce_ecb_encrypt, ce_ecb_decrypt,
     ce_cbc_encrypt, ce_cbc_decrypt},
    {CIPHER_PORTABLE_VPERM, "bitsliced-vperm", vperm_supported, KEYS_SLICED | KEYS_VPERM, sliced_ecb_encrypt,
     sliced_ecb_decrypt, vperm_cbc, sliced_cbc_decrypt},
    {CIPHER_PORTABLE, "bitsliced", always, KEYS_SLICED, sliced_ecb_encrypt, sliced_ecb_decrypt, sliced_cbc_encrypt,
     sliced_cbc_decrypt},
};

// An unknown path falls back to the last row, the plain bitsliced one, whose always() check
// passes.
const PathRow& row_of(CipherPath path) {
    for (const PathRow& row : PATH_ROWS)
        if (row.path == path) return row;
    return PATH_ROWS[std::size(PATH_ROWS) - 1];
}

}  // namespace

std::string_view cipher_path_name(CipherPath path) { return row_of(path).name; }

// Names must match exactly, and path is left untouched when the function returns false.
bool cipher_path_by_name(std::string_view name, CipherPath& path) {
    for (const PathRow& row : PATH_ROWS) {
        if (row.name == name) {
            path = row.path;
            return true;
        }
    }
    return false;
}

// With ZV_FORCE_PORTABLE, only the two portable paths can pass; the vector-permute one still needs
// its own processor check.
bool cipher_path_available(CipherPath path) {
#if defined(ZV_FORCE_PORTABLE)
    if (path != CIPHER_PORTABLE && path != CIPHER_PORTABLE_VPERM) return false;
#endif
    return row_of(path).supported();
}

// This tests only the plain AES-NI row, not the VAES rows, which also rely on AES-NI for CBC
// encryption.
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

// Rows are in order from fastest to slowest, so the first available one wins.
CipherPath cipher_best_path() {
    for (const PathRow& row : PATH_ROWS)
        if (cipher_path_available(row.path)) return row.path;
    return CIPHER_PORTABLE;
}

void cipher_init(Cipher& cipher, const AesKey& key, CipherPath path) {
    // An unavailable request is replaced by the best path silently, so callers should read
    // cipher.path to learn what actually runs.
    if (!cipher_path_available(path)) path = cipher_best_path();
    const PathRow& row = row_of(path);
    cipher.path = path;
    aes_expand_key(cipher.encrypt_keys, key);
    // All optional schedules are zeroed first, so a reused Cipher keeps no key material from an
    // earlier initialisation that its new path does not need.
    cipher.decrypt_keys = {};
    cipher.vperm_keys = {};
    cipher.sliced_keys = {};
    // Each derived schedule is computed from encrypt_keys, so aes_expand_key must run first; for
    // example, aes-ni builds the AES-NI decryption schedule, and bitsliced-vperm builds the sliced
    // and the vector-permute ones.
    if (row.key_forms & KEYS_SLICED) aes_slice_keys(cipher.sliced_keys, cipher.encrypt_keys);
    if (row.key_forms & KEYS_VPERM) vperm_prepare_keys(cipher.vperm_keys, cipher.encrypt_keys);
    if (row.key_forms & KEYS_AESNI_DECRYPT) aesni_prepare_decrypt_keys(cipher.decrypt_keys, cipher.encrypt_keys);
    // Both instruction-set forms write into decrypt_keys; each row in PATH_ROWS sets at most one
    // of them.
    if (row.key_forms & KEYS_ARMV8_DECRYPT) armv8_prepare_decrypt_keys(cipher.decrypt_keys, cipher.encrypt_keys);
}

// Dispatch goes through cipher.path, so the Cipher must come from cipher_init, which built the
// schedules this row's functions read.
void cipher_ecb_encrypt(const Cipher& cipher, std::span<uint8_t> blocks) {
    row_of(cipher.path).ecb_encrypt(cipher, blocks);
}

void cipher_ecb_decrypt(const Cipher& cipher, std::span<uint8_t> blocks) {
    row_of(cipher.path).ecb_decrypt(cipher, blocks);
}

void cipher_cbc_encrypt(const Cipher& cipher, AesBlock& chain, std::span<uint8_t> blocks) {
    row_of(cipher.path).cbc_encrypt(cipher, chain, blocks);
}

void cipher_cbc_decrypt(const Cipher& cipher, AesBlock& chain, std::span<uint8_t> blocks) {
    row_of(cipher.path).cbc_decrypt(cipher, chain, blocks);
}

// The whole struct is overwritten, path included, so the Cipher needs cipher_init again before any
// further use.
void cipher_wipe(Cipher& cipher) { wipe_memory(&cipher, sizeof cipher); }
