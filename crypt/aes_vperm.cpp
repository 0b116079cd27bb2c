// The vector-permute AES-256 encryption: each round is a handful of 16-entry byte shuffles held
// in registers (vperm_tables.h), one block at a time, for CBC encryption on the portable path.
#include "crypt/aes_vperm.h"

#include "crypt/vperm_tables.h"

namespace {

constexpr NibbleTable IN_LOW = make_input_table(0);
constexpr NibbleTable IN_HIGH = make_input_table(4);
constexpr NibbleTable OUT_1 = make_output_table(0, VPERM_OUT_STATE);
constexpr NibbleTable OUT_2 = make_output_table(1, VPERM_OUT_STATE);
constexpr NibbleTable DOUBLED_1 = make_output_table(0, VPERM_OUT_DOUBLED);
constexpr NibbleTable DOUBLED_2 = make_output_table(1, VPERM_OUT_DOUBLED);
constexpr NibbleTable LAST_1 = make_output_table(0, VPERM_OUT_BYTES);
constexpr NibbleTable LAST_2 = make_output_table(1, VPERM_OUT_BYTES);

// Byte moves: ShiftRows (byte 4c + r takes the byte of row r, column c + r), and within every
// column the byte one row below (ROW_1) or three rows below (ROW_3), wrapping around.
constexpr NibbleTable SHIFT_ROWS = {0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11};
constexpr NibbleTable ROW_1 = {1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12};
constexpr NibbleTable ROW_3 = {3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14};

// The S-box constant leaves every table; it goes into the round keys.
constexpr uint8_t CONSTANT = AFFINE_CONSTANT;
constexpr std::array<uint8_t, 16> CONSTANT_ROW = {CONSTANT, CONSTANT, CONSTANT, CONSTANT, CONSTANT, CONSTANT,
                                                  CONSTANT, CONSTANT, CONSTANT, CONSTANT, CONSTANT, CONSTANT,
                                                  CONSTANT, CONSTANT, CONSTANT, CONSTANT};

// One byte through the lookups of a round gives the S-box (without its constant) in the
// state's basis, doubled, and in bytes; the input tables give the state's basis.
constexpr bool tables_give_the_sbox() {
    for (uint32_t y = 0; y < 256; ++y) {
        uint8_t plain = reference_sbox(static_cast<uint8_t>(y)) ^ CONSTANT;
        InverseIndices x = inverse_indices(STATE_OF[y]);
        if ((lookup(OUT_1, x.io) ^ lookup(OUT_2, x.jo)) != STATE_OF[plain]) return false;
        if ((lookup(DOUBLED_1, x.io) ^ lookup(DOUBLED_2, x.jo)) != STATE_OF[field_mul(2, plain)]) return false;
        if ((lookup(LAST_1, x.io) ^ lookup(LAST_2, x.jo)) != plain) return false;
        if ((IN_LOW[y & 15] ^ IN_HIGH[y >> 4]) != STATE_OF[y]) return false;
    }
    return true;
}
static_assert(tables_give_the_sbox());

}  // namespace

#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)

#if defined(__aarch64__)
#include <arm_neon.h>
#else
#include <immintrin.h>
#endif

// The functions below use SSSE3 on x86 (checked at run time); NEON is part of every aarch64.
#if defined(__aarch64__)
#define VPERM_TARGET
#else
#define VPERM_TARGET [[gnu::target("ssse3")]]
#endif

namespace {

#if defined(__aarch64__)
using Vec = uint8x16_t;

inline Vec load(const uint8_t* p) { return vld1q_u8(p); }
inline void store(uint8_t* p, Vec v) { vst1q_u8(p, v); }
inline Vec xor_of(Vec a, Vec b) { return veorq_u8(a, b); }
// table[index] in every byte; an index of 16 or more gives 0.
inline Vec shuffle(Vec table, Vec index) { return vqtbl1q_u8(table, index); }
inline Vec low_nibbles(Vec v) { return vandq_u8(v, vdupq_n_u8(15)); }
inline Vec high_nibbles(Vec v) { return vshrq_n_u8(v, 4); }
#else
using Vec = __m128i;

VPERM_TARGET inline Vec load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
VPERM_TARGET inline void store(uint8_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
VPERM_TARGET inline Vec xor_of(Vec a, Vec b) { return _mm_xor_si128(a, b); }
// table[index] in every byte; an index with the top bit set gives 0.
VPERM_TARGET inline Vec shuffle(Vec table, Vec index) { return _mm_shuffle_epi8(table, index); }
VPERM_TARGET inline Vec low_nibbles(Vec v) { return _mm_and_si128(v, _mm_set1_epi8(15)); }
VPERM_TARGET inline Vec high_nibbles(Vec v) { return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(15)); }
#endif

struct Tables {
    Vec in_low, in_high, inv, inv_a, out_1, out_2, doubled_1, doubled_2, last_1, last_2, shift_rows, row_1, row_3;
};

VPERM_TARGET inline Tables load_tables() {
    return {load(IN_LOW.data()), load(IN_HIGH.data()), load(VPERM_INV.data()),  load(VPERM_INV_A.data()),
            load(OUT_1.data()),  load(OUT_2.data()),   load(DOUBLED_1.data()),  load(DOUBLED_2.data()),
            load(LAST_1.data()), load(LAST_2.data()),  load(SHIFT_ROWS.data()), load(ROW_1.data()),
            load(ROW_3.data())};
}

// Bytes into the rounds' basis.
VPERM_TARGET inline Vec to_state(const Tables& t, Vec v) {
    return xor_of(shuffle(t.in_low, low_nibbles(v)), shuffle(t.in_high, high_nibbles(v)));
}

// ShiftRows, then the indices of the two terms of every byte's inverse (vperm_tables.h).
VPERM_TARGET inline void sbox_indices(const Tables& t, Vec x, Vec& io, Vec& jo) {
    x = shuffle(x, t.shift_rows);
    Vec k = low_nibbles(x);
    Vec i = high_nibbles(x);
    Vec j = xor_of(i, k);
    Vec ak = shuffle(t.inv_a, k);
    Vec iak = xor_of(shuffle(t.inv, i), ak);
    Vec jak = xor_of(shuffle(t.inv, j), ak);
    io = xor_of(shuffle(t.inv, iak), j);
    jo = xor_of(shuffle(t.inv, jak), i);
}

// One block: rounds 1..13 with MixColumns as 2A + 3B + C + D for the bytes A..D of a column
// from the row down, computed as (2A + B + D) + (2B + C) with B, C, D moved up from A.
VPERM_TARGET inline Vec encrypt_block(const Tables& t, const uint8_t* keys, Vec block) {
    Vec x = to_state(t, xor_of(block, load(keys)));
    Vec io, jo;
    for (int round = 1; round < 14; ++round) {
        sbox_indices(t, x, io, jo);
        Vec a = xor_of(shuffle(t.out_1, io), shuffle(t.out_2, jo));
        Vec a2 = xor_of(shuffle(t.doubled_1, io), shuffle(t.doubled_2, jo));
        Vec b = shuffle(a, t.row_1);
        Vec a2_b = xor_of(a2, b);
        x = xor_of(xor_of(a2_b, shuffle(a, t.row_3)), shuffle(a2_b, t.row_1));
        x = xor_of(x, load(keys + 16 * round));
    }
    sbox_indices(t, x, io, jo);
    return xor_of(xor_of(shuffle(t.last_1, io), shuffle(t.last_2, jo)), load(keys + 16 * 14));
}

}  // namespace

#if defined(__aarch64__)
bool vperm_supported() { return true; }
#else
bool vperm_supported() { return __builtin_cpu_supports("ssse3"); }
#endif

VPERM_TARGET void vperm_prepare_keys(AesRoundKeys& vperm_keys, const AesRoundKeys& keys) {
    // Round 0 is added to the bytes before they change basis; the S-box constant, which every
    // table leaves out, into every key after an S-box (MixColumns keeps a column of equal
    // bytes as it is); the inner keys in the rounds' basis.
    Tables t = load_tables();
    Vec constant = load(CONSTANT_ROW.data());
    store(vperm_keys.bytes.data(), load(keys.bytes.data()));
    for (int round = 1; round < 14; ++round)
        store(vperm_keys.bytes.data() + 16 * round,
              to_state(t, xor_of(load(keys.bytes.data() + 16 * round), constant)));
    store(vperm_keys.bytes.data() + 16 * 14, xor_of(load(keys.bytes.data() + 16 * 14), constant));
}

VPERM_TARGET void vperm_cbc_encrypt(const AesRoundKeys& vperm_keys, AesBlock& chain, std::span<uint8_t> blocks) {
    Tables t = load_tables();
    Vec c = load(chain.data());
    for (size_t offset = 0; offset < blocks.size(); offset += 16) {
        c = encrypt_block(t, vperm_keys.bytes.data(), xor_of(load(blocks.data() + offset), c));
        store(blocks.data() + offset, c);
    }
    store(chain.data(), c);
}

#else  // no 16-entry byte shuffle here: the bitsliced lone block serves

#include <cstdlib>

bool vperm_supported() { return false; }
void vperm_prepare_keys(AesRoundKeys&, const AesRoundKeys&) { std::abort(); }
void vperm_cbc_encrypt(const AesRoundKeys&, AesBlock&, std::span<uint8_t>) { std::abort(); }

#endif
