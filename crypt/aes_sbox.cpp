// The S-box circuits proven at compile time against the reference for every byte, the S-box
// one byte at a time, and multiplication in the AES field through the tower.
#include "crypt/aes.h"
#include "crypt/aes_reference.h"
#include "crypt/sbox_circuit.h"

namespace {

constexpr uint8_t sbox_of(uint8_t x) { return byte_of_planes(sub_bytes(planes_of_byte(x))); }
constexpr uint8_t inv_sbox_of(uint8_t x) { return byte_of_planes(inv_sub_bytes(planes_of_byte(x))); }

// Both circuits agree with the derivation for every byte.
constexpr bool circuits_match_reference() {
    for (uint32_t x = 0; x < 256; ++x) {
        uint8_t b = static_cast<uint8_t>(x);
        if (sbox_of(b) != reference_sbox(b) || inv_sbox_of(b) != reference_inv_sbox(b)) return false;
    }
    return true;
}
static_assert(circuits_match_reference());

}  // namespace

uint8_t aes_sbox(uint8_t x) { return sbox_of(x); }

uint8_t aes_inv_sbox(uint8_t x) { return inv_sbox_of(x); }

uint8_t aes_field_mul(uint8_t a, uint8_t b) {
    return mat_vec(FROM_TOWER, tower_mul(mat_vec(TO_TOWER, a), mat_vec(TO_TOWER, b)));
}
