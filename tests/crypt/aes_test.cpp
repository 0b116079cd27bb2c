// Block cipher tests: the S-box circuit against the published S-box, the field arithmetic it
// rests on, known-answer vectors on both cipher paths, and the two paths against each other.
#include <gtest/gtest.h>

#include "tests/crypt/test_support.h"

namespace {

// The published AES S-box, row by row (high nibble selects the row).
// clang-format off
constexpr std::array<uint8_t, 256> STANDARD_SBOX = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};
// clang-format on

// Shift-and-add multiplication modulo 0x11B, independent of the log tables.
uint8_t slow_gf_mul(uint8_t a, uint8_t b) {
    uint32_t x = a;
    uint8_t product = 0;
    for (int i = 0; i < 8; ++i) {
        if ((b >> i) & 1u) product ^= static_cast<uint8_t>(x);
        x <<= 1;
        if (x & 0x100u) x ^= 0x11B;
    }
    return product;
}

TEST(AesSbox, CircuitIsTheStandardSboxAndInverts) {
    for (uint32_t x = 0; x < 256; ++x) {
        SCOPED_TRACE(x);
        uint8_t s = aes_sbox(static_cast<uint8_t>(x));
        EXPECT_EQ(s, STANDARD_SBOX[x]);
        EXPECT_EQ(aes_inv_sbox(s), x);
    }
}

// The S-box inverts in a tower of fields; multiplying through the change of basis must give
// the AES field's products.
TEST(AesField, TowerMultiplicationAgreesWithFieldArithmetic) {
    struct Row {
        uint8_t a, b, product;
    };
    const Row rows[] = {{0x57, 0x83, 0xC1}, {0x57, 0x13, 0xFE}, {0x00, 0x57, 0x00},
                        {0x57, 0x00, 0x00}, {0x03, 0xF6, 0x01}, {0x80, 0x02, 0x1B}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << int{row.a} << " * " << int{row.b});
        EXPECT_EQ(aes_field_mul(row.a, row.b), row.product);
    }
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t b = 0; b < 256; ++b) {
            uint8_t x = static_cast<uint8_t>(a);
            uint8_t y = static_cast<uint8_t>(b);
            ASSERT_EQ(aes_field_mul(x, y), slow_gf_mul(x, y)) << a << " * " << b;
        }
    }
}

TEST(AesKeySchedule, MatchesPublishedExpansion) {
    // The AES-256 key expansion example of FIPS-197 (appendix A.3): words 8, 9, 12 and 59.
    AesRoundKeys keys;
    aes_expand_key(keys, array_from_hex<32>("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"));
    EXPECT_EQ(to_hex(std::span(keys.bytes).subspan(4 * 8, 8)), "9ba354118e6925af");
    EXPECT_EQ(to_hex(std::span(keys.bytes).subspan(4 * 12, 4)), "a8b09c1a");
    EXPECT_EQ(to_hex(std::span(keys.bytes).subspan(4 * 59, 4)), "706c631e");
}

struct KnownAnswer {
    const char* name;
    bool chained;  // CBC with `iv`, otherwise ECB
    const char* key;
    const char* iv;
    const char* plaintext;
    const char* ciphertext;
};

constexpr KnownAnswer KNOWN_ANSWERS[] = {
    {"FIPS-197 C.3", false, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"SP 800-38A F.1.5 ECB-AES256", false, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"SP 800-38A F.2.5 CBC-AES256", true, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

TEST(AesKnownAnswers, EncryptAndDecryptOnEveryPath) {
    say_paths("known answers", available_paths());
    for (const KnownAnswer& row : KNOWN_ANSWERS) {
        for (CipherPath path : available_paths()) {
            SCOPED_TRACE(testing::Message() << row.name << " on " << path_name(path));
            Cipher cipher = make_cipher(array_from_hex<32>(row.key), path);
            Bytes data = from_hex(row.plaintext);
            AesBlock chain = array_from_hex<16>(row.iv);
            if (row.chained)
                cipher_cbc_encrypt(cipher, chain, data);
            else
                cipher_ecb_encrypt(cipher, data);
            EXPECT_EQ(to_hex(data), row.ciphertext);

            chain = array_from_hex<16>(row.iv);
            if (row.chained)
                cipher_cbc_decrypt(cipher, chain, data);
            else
                cipher_ecb_decrypt(cipher, data);
            EXPECT_EQ(to_hex(data), row.plaintext);
        }
    }
    // The batch functions of the portable cipher on the FIPS-197 example in every lane, for
    // batches of one to four blocks.
    AesRoundKeys keys;
    aes_expand_key(keys, array_from_hex<32>(KNOWN_ANSWERS[0].key));
    AesSlicedKeys sliced;
    aes_slice_keys(sliced, keys);
    for (size_t count = 1; count <= AES_LANES; ++count) {
        SCOPED_TRACE(testing::Message() << count << " blocks in the batch");
        Bytes batch;
        for (size_t b = 0; b < count; ++b) {
            Bytes block = from_hex(KNOWN_ANSWERS[0].plaintext);
            batch.insert(batch.end(), block.begin(), block.end());
        }
        aes_encrypt_blocks(sliced, batch);
        for (size_t b = 0; b < count; ++b)
            EXPECT_EQ(to_hex(std::span(batch).subspan(16 * b, 16)), KNOWN_ANSWERS[0].ciphertext) << "lane " << b;
        aes_decrypt_blocks(sliced, batch);
        for (size_t b = 0; b < count; ++b)
            EXPECT_EQ(to_hex(std::span(batch).subspan(16 * b, 16)), KNOWN_ANSWERS[0].plaintext) << "lane " << b;
    }
}

// The bitsliced cipher one block at a time: the lone block for encryption, a batch of one for
// decryption. Every path's runs must give the same bytes; on a processor with the bitsliced
// path alone, that path's batches are what this checks.
struct BlockByBlock {
    Bytes ecb_encrypted, ecb_decrypted, cbc_encrypted, cbc_decrypted;
};

BlockByBlock block_by_block(const AesKey& key, const Bytes& data, const AesBlock& iv) {
    Cipher portable = make_cipher(key, CIPHER_PORTABLE);
    BlockByBlock r{data, data, data, data};
    AesBlock encrypt_chain = iv, decrypt_chain = iv;
    for (size_t offset = 0; offset < data.size(); offset += 16) {
        cipher_ecb_encrypt(portable, std::span(r.ecb_encrypted).subspan(offset, 16));
        cipher_ecb_decrypt(portable, std::span(r.ecb_decrypted).subspan(offset, 16));
        cipher_cbc_encrypt(portable, encrypt_chain, std::span(r.cbc_encrypted).subspan(offset, 16));
        cipher_cbc_decrypt(portable, decrypt_chain, std::span(r.cbc_decrypted).subspan(offset, 16));
    }
    return r;
}

TEST(AesPaths, EveryPathIsBitIdenticalToTheBitslicedBlockByBlock) {
    say_paths("runs against the bitsliced cipher block by block", available_paths());
    std::mt19937_64 rng(20240601);
    for (int round = 0; round < 24; ++round) {
        AesKey key = random_key(rng);
        // Run lengths around the batches of eight and sixteen blocks: tails of every length.
        size_t blocks = static_cast<size_t>(round) + (round % 3 == 0 ? 17 : 0);
        Bytes data = random_bytes(rng, 16 * blocks);
        AesBlock iv = array_from_hex<16>(to_hex(random_bytes(rng, 16)));
        BlockByBlock expected = block_by_block(key, data, iv);
        for (CipherPath path : available_paths()) {
            SCOPED_TRACE(testing::Message() << path_name(path) << ", round " << round << ", " << blocks << " blocks");
            Cipher cipher = make_cipher(key, path);
            Bytes a = data, b = data, c = data, d = data;
            cipher_ecb_encrypt(cipher, a);
            EXPECT_EQ(a, expected.ecb_encrypted) << "ECB encryption";
            cipher_ecb_decrypt(cipher, b);
            EXPECT_EQ(b, expected.ecb_decrypted) << "ECB decryption";
            AesBlock chain = iv;
            cipher_cbc_encrypt(cipher, chain, c);
            EXPECT_EQ(c, expected.cbc_encrypted) << "CBC encryption";
            EXPECT_TRUE(blocks == 0 || std::equal(chain.begin(), chain.end(), c.end() - 16));
            chain = iv;
            cipher_cbc_decrypt(cipher, chain, d);
            EXPECT_EQ(d, expected.cbc_decrypted) << "CBC decryption";
            EXPECT_TRUE(blocks == 0 || std::equal(chain.begin(), chain.end(), data.end() - 16));
        }
    }
}

// The whole filter on every path against the block model on the bitsliced cipher: every length
// 0..130 and runs past the buffer and past 1 MiB, in all four modes, with random keys. Encryptions share
// the time stamp; decryptions take random streams, so every block of them goes through the cipher.
TEST(AesPaths, FilterOutputIsTheSameOnEveryPath) {
    say_paths("filter against the bitsliced block model", available_paths());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 130; ++n) lengths.push_back(n);
    lengths.push_back(FILTER_BUFFER_SIZE + 16 * 3 + 5);
    lengths.push_back(std::max(3 * FILTER_BUFFER_SIZE, size_t{1} << 20) + 37);
    std::mt19937_64 rng(14);
    for (size_t length : lengths) {
        AesKey key = random_key(rng);
        Cipher portable = make_cipher(key, CIPHER_PORTABLE);
        Bytes input = random_bytes(rng, length);
        for (FilterMode mode : {MODE_CBC_DECRYPT, MODE_CBC_ENCRYPT, MODE_ECB_DECRYPT, MODE_ECB_ENCRYPT}) {
            bool encrypt = mode == MODE_CBC_ENCRYPT || mode == MODE_ECB_ENCRYPT;
            FilterResult expected = encrypt ? FilterResult{FILTER_OK, model_encrypt(mode, portable, input, 0x1234u)}
                                            : model_decrypt(mode, portable, input);
            for (CipherPath path : available_paths()) {
                SCOPED_TRACE(testing::Message() << path_name(path) << ", " << length << " bytes, mode " << mode);
                FilterResult actual = run_in_memory(mode, make_cipher(key, path), input, {}, 0x1234u);
                EXPECT_EQ(actual.status, expected.status);
                ASSERT_TRUE(actual.output == expected.output);
            }
        }
    }
}

}  // namespace
