// AES-256 with VAES: the AES instructions on 512-bit (AVX-512) or 256-bit (AVX2) registers,
// eight registers in flight to hide the instructions' latency. Each function carries its own
// target attribute, so the program is built for the baseline processor and runs everywhere.
#include "crypt/aes_vaes.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

#include "crypt/aes_ni.h"
#include "crypt/wipe.h"

namespace {

constexpr int ROUNDS = 14;
constexpr size_t REGISTERS = 8;  // registers in flight
constexpr size_t BLOCKS_512 = 4 * REGISTERS;
constexpr size_t BLOCKS_256 = 2 * REGISTERS;

// Every round key in every 128-bit lane. Plain arrays in structs keep the vector alignment.
struct Keys512 {
    __m512i v[ROUNDS + 1];
};

struct Keys256 {
    __m256i v[ROUNDS + 1];
};

// Built from the key's two 64-bit halves: the broadcast intrinsics start from a vector that
// some compilers take for uninitialised.
[[gnu::target("avx512f")]] inline void broadcast_keys(Keys512& k, const AesRoundKeys& keys) {
    for (int r = 0; r <= ROUNDS; ++r) {
        long long half[2];
        std::memcpy(half, keys.bytes.data() + 16 * r, 16);
        k.v[r] = _mm512_set4_epi64(half[1], half[0], half[1], half[0]);
        wipe_memory(half, sizeof half);
    }
}

[[gnu::target("avx2")]] inline void broadcast_keys(Keys256& k, const AesRoundKeys& keys) {
    for (int r = 0; r <= ROUNDS; ++r)
        k.v[r] =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keys.bytes.data() + 16 * r)));
}

template <bool ENCRYPT>
[[gnu::target("vaes,avx512f")]] inline void rounds(__m512i (&x)[REGISTERS], const Keys512& k) {
    for (__m512i& v : x) v = _mm512_xor_si512(v, k.v[0]);
    for (int r = 1; r < ROUNDS; ++r) {
        for (__m512i& v : x) v = ENCRYPT ? _mm512_aesenc_epi128(v, k.v[r]) : _mm512_aesdec_epi128(v, k.v[r]);
    }
    for (__m512i& v : x)
        v = ENCRYPT ? _mm512_aesenclast_epi128(v, k.v[ROUNDS]) : _mm512_aesdeclast_epi128(v, k.v[ROUNDS]);
}

template <bool ENCRYPT>
[[gnu::target("vaes,avx2")]] inline void rounds(__m256i (&x)[REGISTERS], const Keys256& k) {
    for (__m256i& v : x) v = _mm256_xor_si256(v, k.v[0]);
    for (int r = 1; r < ROUNDS; ++r) {
        for (__m256i& v : x) v = ENCRYPT ? _mm256_aesenc_epi128(v, k.v[r]) : _mm256_aesdec_epi128(v, k.v[r]);
    }
    for (__m256i& v : x)
        v = ENCRYPT ? _mm256_aesenclast_epi128(v, k.v[ROUNDS]) : _mm256_aesdeclast_epi128(v, k.v[ROUNDS]);
}

// ECB in either direction: the whole groups of registers here, the rest through AES-NI.
template <bool ENCRYPT>
[[gnu::target("vaes,avx512f")]] size_t ecb_run_512(const AesRoundKeys& keys, std::span<uint8_t> blocks) {
    Keys512 k;
    WipeOnExit<Keys512> wipe_keys{k};
    broadcast_keys(k, keys);
    size_t done = 0;
    for (; blocks.size() - done >= 16 * BLOCKS_512; done += 16 * BLOCKS_512) {
        __m512i x[REGISTERS];
        for (size_t j = 0; j < REGISTERS; ++j) x[j] = _mm512_loadu_si512(blocks.data() + done + 64 * j);
        rounds<ENCRYPT>(x, k);
        for (size_t j = 0; j < REGISTERS; ++j) _mm512_storeu_si512(blocks.data() + done + 64 * j, x[j]);
    }
    return done;
}

template <bool ENCRYPT>
[[gnu::target("vaes,avx2")]] size_t ecb_run_256(const AesRoundKeys& keys, std::span<uint8_t> blocks) {
    Keys256 k;
    WipeOnExit<Keys256> wipe_keys{k};
    broadcast_keys(k, keys);
    size_t done = 0;
    for (; blocks.size() - done >= 16 * BLOCKS_256; done += 16 * BLOCKS_256) {
        __m256i x[REGISTERS];
        for (size_t j = 0; j < REGISTERS; ++j)
            x[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks.data() + done + 32 * j));
        rounds<ENCRYPT>(x, k);
        for (size_t j = 0; j < REGISTERS; ++j)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(blocks.data() + done + 32 * j), x[j]);
    }
    return done;
}

// CBC decryption: each plaintext block is the decrypted block combined with the ciphertext
// block before it; for a register of blocks those are the register's own blocks moved up one
// lane, with the last block of the register before in the first lane (alignr / permute2x128).
[[gnu::target("vaes,avx512f")]] size_t cbc_decrypt_512(const AesRoundKeys& decrypt_keys, AesBlock& chain,
                                                       std::span<uint8_t> blocks) {
    Keys512 k;
    WipeOnExit<Keys512> wipe_keys{k};
    broadcast_keys(k, decrypt_keys);
    long long half[2];
    std::memcpy(half, chain.data(), 16);
    __m512i before = _mm512_set4_epi64(half[1], half[0], half[1], half[0]);
    size_t done = 0;
    for (; blocks.size() - done >= 16 * BLOCKS_512; done += 16 * BLOCKS_512) {
        __m512i c[REGISTERS], x[REGISTERS];
        for (size_t j = 0; j < REGISTERS; ++j) x[j] = c[j] = _mm512_loadu_si512(blocks.data() + done + 64 * j);
        rounds<false>(x, k);
        for (size_t j = 0; j < REGISTERS; ++j) {
            // The masked form with every lane selected: the plain one starts from a vector that
            // some compilers take for uninitialised.
            x[j] = _mm512_xor_si512(x[j], _mm512_mask_alignr_epi64(c[j], 0xFF, c[j], before, 6));
            before = c[j];
            _mm512_storeu_si512(blocks.data() + done + 64 * j, x[j]);
        }
    }
    uint8_t last[64];
    _mm512_storeu_si512(last, before);
    std::memcpy(chain.data(), last + 48, 16);
    return done;
}

[[gnu::target("vaes,avx2")]] size_t cbc_decrypt_256(const AesRoundKeys& decrypt_keys, AesBlock& chain,
                                                    std::span<uint8_t> blocks) {
    Keys256 k;
    WipeOnExit<Keys256> wipe_keys{k};
    broadcast_keys(k, decrypt_keys);
    __m256i before = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain.data())));
    size_t done = 0;
    for (; blocks.size() - done >= 16 * BLOCKS_256; done += 16 * BLOCKS_256) {
        __m256i c[REGISTERS], x[REGISTERS];
        for (size_t j = 0; j < REGISTERS; ++j)
            x[j] = c[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks.data() + done + 32 * j));
        rounds<false>(x, k);
        for (size_t j = 0; j < REGISTERS; ++j) {
            x[j] = _mm256_xor_si256(x[j], _mm256_permute2x128_si256(before, c[j], 0x21));
            before = c[j];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(blocks.data() + done + 32 * j), x[j]);
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain.data()), _mm256_extracti128_si256(before, 1));
    return done;
}

// VAES is bit 9 of ECX in CPUID leaf 7; the compilers' own check names it under different
// spellings or not at all. Theirs for AVX-512 and AVX2 also ask whether the system saves the
// registers.
bool vaes_in_cpuid() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && ((c >> 9) & 1u) != 0;
}

}  // namespace

bool vaes_avx512_supported() {
    return vaes_in_cpuid() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("aes");
}

bool vaes_avx2_supported() {
    return vaes_in_cpuid() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("aes");
}

void vaes512_ecb_encrypt(const AesRoundKeys& keys, std::span<uint8_t> blocks) {
    aesni_ecb_encrypt(keys, blocks.subspan(ecb_run_512<true>(keys, blocks)));
}

void vaes512_ecb_decrypt(const AesRoundKeys& decrypt_keys, std::span<uint8_t> blocks) {
    aesni_ecb_decrypt(decrypt_keys, blocks.subspan(ecb_run_512<false>(decrypt_keys, blocks)));
}

void vaes512_cbc_decrypt(const AesRoundKeys& decrypt_keys, AesBlock& chain, std::span<uint8_t> blocks) {
    aesni_cbc_decrypt(decrypt_keys, chain, blocks.subspan(cbc_decrypt_512(decrypt_keys, chain, blocks)));
}

void vaes256_ecb_encrypt(const AesRoundKeys& keys, std::span<uint8_t> blocks) {
    aesni_ecb_encrypt(keys, blocks.subspan(ecb_run_256<true>(keys, blocks)));
}

void vaes256_ecb_decrypt(const AesRoundKeys& decrypt_keys, std::span<uint8_t> blocks) {
    aesni_ecb_decrypt(decrypt_keys, blocks.subspan(ecb_run_256<false>(decrypt_keys, blocks)));
}

void vaes256_cbc_decrypt(const AesRoundKeys& decrypt_keys, AesBlock& chain, std::span<uint8_t> blocks) {
    aesni_cbc_decrypt(decrypt_keys, chain, blocks.subspan(cbc_decrypt_256(decrypt_keys, chain, blocks)));
}

#else  // not x86

#include <cstdlib>

bool vaes_avx512_supported() { return false; }
bool vaes_avx2_supported() { return false; }
void vaes512_ecb_encrypt(const AesRoundKeys&, std::span<uint8_t>) { std::abort(); }
void vaes512_ecb_decrypt(const AesRoundKeys&, std::span<uint8_t>) { std::abort(); }
void vaes512_cbc_decrypt(const AesRoundKeys&, AesBlock&, std::span<uint8_t>) { std::abort(); }
void vaes256_ecb_encrypt(const AesRoundKeys&, std::span<uint8_t>) { std::abort(); }
void vaes256_ecb_decrypt(const AesRoundKeys&, std::span<uint8_t>) { std::abort(); }
void vaes256_cbc_decrypt(const AesRoundKeys&, AesBlock&, std::span<uint8_t>) { std::abort(); }

#endif
