// AES-256 with the ARMv8 Cryptography Extensions. Only this file is built with them enabled
// (crypt/CMakeLists.txt); it is called only after the run-time check, so the program still
// runs on processors without them.
#include "crypt/aes_armv8.h"

#if defined(__aarch64__) && defined(__ARM_FEATURE_CRYPTO)

#include <arm_neon.h>

#if defined(__linux__)
#include <sys/auxv.h>
#endif

#include "crypt/wipe.h"

namespace {

constexpr int ROUNDS = 14;
constexpr size_t LANES = 8;  // blocks in flight: AESE and AESMC take several cycles each

struct RoundKeyVectors {
    uint8x16_t v[ROUNDS + 1];
};

struct Lanes {
    uint8x16_t v[LANES];
};

RoundKeyVectors load_round_keys(const AesRoundKeys& keys) {
    RoundKeyVectors k;
    for (int r = 0; r <= ROUNDS; ++r) k.v[r] = vld1q_u8(keys.bytes.data() + 16 * r);
    return k;
}

// AESE adds the round key, then SubBytes and ShiftRows; AESMC is MixColumns. The last round
// has no MixColumns and ends with the last key.
inline uint8x16_t encrypt_one(uint8x16_t b, const RoundKeyVectors& k) {
    for (int r = 0; r < ROUNDS - 1; ++r) b = vaesmcq_u8(vaeseq_u8(b, k.v[r]));
    return veorq_u8(vaeseq_u8(b, k.v[ROUNDS - 1]), k.v[ROUNDS]);
}

inline uint8x16_t decrypt_one(uint8x16_t b, const RoundKeyVectors& k) {
    for (int r = 0; r < ROUNDS - 1; ++r) b = vaesimcq_u8(vaesdq_u8(b, k.v[r]));
    return veorq_u8(vaesdq_u8(b, k.v[ROUNDS - 1]), k.v[ROUNDS]);
}

template <bool ENCRYPT>
inline void lanes_rounds(Lanes& x, const RoundKeyVectors& k) {
    for (int r = 0; r < ROUNDS - 1; ++r) {
        for (uint8x16_t& b : x.v) b = ENCRYPT ? vaesmcq_u8(vaeseq_u8(b, k.v[r])) : vaesimcq_u8(vaesdq_u8(b, k.v[r]));
    }
    for (uint8x16_t& b : x.v)
        b = veorq_u8(ENCRYPT ? vaeseq_u8(b, k.v[ROUNDS - 1]) : vaesdq_u8(b, k.v[ROUNDS - 1]), k.v[ROUNDS]);
}

template <bool ENCRYPT>
void ecb_run(const AesRoundKeys& keys, std::span<uint8_t> blocks) {
    RoundKeyVectors k = load_round_keys(keys);
    WipeOnExit<RoundKeyVectors> wipe_keys{k};
    Lanes x;
    WipeOnExit<Lanes> wipe_lanes{x};
    uint8_t* p = blocks.data();
    size_t count = blocks.size() / 16;
    for (; count >= LANES; count -= LANES, p += 16 * LANES) {
        for (size_t j = 0; j < LANES; ++j) x.v[j] = vld1q_u8(p + 16 * j);
        lanes_rounds<ENCRYPT>(x, k);
        for (size_t j = 0; j < LANES; ++j) vst1q_u8(p + 16 * j, x.v[j]);
    }
    for (; count > 0; --count, p += 16)
        vst1q_u8(p, ENCRYPT ? encrypt_one(vld1q_u8(p), k) : decrypt_one(vld1q_u8(p), k));
}

}  // namespace

bool armv8_ce_supported() {
#if defined(__linux__)
    return (getauxval(AT_HWCAP) & HWCAP_AES) != 0;
#else
    return false;
#endif
}

void armv8_prepare_decrypt_keys(AesRoundKeys& decrypt_keys, const AesRoundKeys& encrypt_keys) {
    RoundKeyVectors k = load_round_keys(encrypt_keys);
    vst1q_u8(decrypt_keys.bytes.data(), k.v[ROUNDS]);
    for (int r = 1; r < ROUNDS; ++r) vst1q_u8(decrypt_keys.bytes.data() + 16 * r, vaesimcq_u8(k.v[ROUNDS - r]));
    vst1q_u8(decrypt_keys.bytes.data() + 16 * ROUNDS, k.v[0]);
    wipe_memory(&k, sizeof k);
}

void armv8_ecb_encrypt(const AesRoundKeys& keys, std::span<uint8_t> blocks) { ecb_run<true>(keys, blocks); }

void armv8_ecb_decrypt(const AesRoundKeys& decrypt_keys, std::span<uint8_t> blocks) {
    ecb_run<false>(decrypt_keys, blocks);
}

void armv8_cbc_encrypt(const AesRoundKeys& keys, AesBlock& chain, std::span<uint8_t> blocks) {
    // Each block needs the ciphertext of the one before: one block at a time, the chain from
    // block to block of AES instructions only. The next block's first AESE takes the last
    // round's output with the last key, the next plaintext and the first key as its key (AESE
    // begins with an exclusive or of its key); the ciphertext is computed beside it.
    RoundKeyVectors k = load_round_keys(keys);
    WipeOnExit<RoundKeyVectors> wipe_keys{k};
    const uint8x16_t first_and_last = veorq_u8(k.v[0], k.v[ROUNDS]);
    uint8x16_t previous = vld1q_u8(chain.data());
    uint8_t* p = blocks.data();
    size_t count = blocks.size() / 16;
    if (count == 0) return;
    uint8x16_t state = vaesmcq_u8(vaeseq_u8(veorq_u8(vld1q_u8(p), previous), k.v[0]));
    for (;; p += 16) {
        for (int r = 1; r < ROUNDS - 1; ++r) state = vaesmcq_u8(vaeseq_u8(state, k.v[r]));
        state = vaeseq_u8(state, k.v[ROUNDS - 1]);
        previous = veorq_u8(state, k.v[ROUNDS]);
        vst1q_u8(p, previous);
        if (--count == 0) break;
        state = vaesmcq_u8(vaeseq_u8(state, veorq_u8(first_and_last, vld1q_u8(p + 16))));
    }
    vst1q_u8(chain.data(), previous);
}

void armv8_cbc_decrypt(const AesRoundKeys& decrypt_keys, AesBlock& chain, std::span<uint8_t> blocks) {
    RoundKeyVectors k = load_round_keys(decrypt_keys);
    WipeOnExit<RoundKeyVectors> wipe_keys{k};
    Lanes x;
    WipeOnExit<Lanes> wipe_lanes{x};
    uint8x16_t previous = vld1q_u8(chain.data());
    uint8_t* p = blocks.data();
    size_t count = blocks.size() / 16;
    for (; count >= LANES; count -= LANES, p += 16 * LANES) {
        Lanes ciphertext;
        for (size_t j = 0; j < LANES; ++j) ciphertext.v[j] = vld1q_u8(p + 16 * j);
        x = ciphertext;
        lanes_rounds<false>(x, k);
        vst1q_u8(p, veorq_u8(x.v[0], previous));
        for (size_t j = 1; j < LANES; ++j) vst1q_u8(p + 16 * j, veorq_u8(x.v[j], ciphertext.v[j - 1]));
        previous = ciphertext.v[LANES - 1];
    }
    for (; count > 0; --count, p += 16) {
        uint8x16_t ciphertext = vld1q_u8(p);
        vst1q_u8(p, veorq_u8(decrypt_one(ciphertext, k), previous));
        previous = ciphertext;
    }
    vst1q_u8(chain.data(), previous);
}

#else  // not aarch64 (or built without the extensions): the other paths serve

#include <cstdlib>

bool armv8_ce_supported() { return false; }
void armv8_prepare_decrypt_keys(AesRoundKeys&, const AesRoundKeys&) { std::abort(); }
void armv8_ecb_encrypt(const AesRoundKeys&, std::span<uint8_t>) { std::abort(); }
void armv8_ecb_decrypt(const AesRoundKeys&, std::span<uint8_t>) { std::abort(); }
void armv8_cbc_encrypt(const AesRoundKeys&, AesBlock&, std::span<uint8_t>) { std::abort(); }
void armv8_cbc_decrypt(const AesRoundKeys&, AesBlock&, std::span<uint8_t>) { std::abort(); }

#endif
