// Constant-time check, run under Valgrind's memcheck: the key text and the plaintext are marked
// as undefined memory, so every branch or memory address that depends on them is reported as a
// use of an uninitialised value. "clean" runs the key decoding, the key schedule and every cipher
// path the processor has in all four modes and must give no report (it prints the paths); "leak" looks bytes up in a
// table by secret index, as the old table cipher did, and must be reported.
#include <valgrind/memcheck.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "crypt/cipher.h"
#include "crypt/filter.h"
#include "crypt/key_text.h"

namespace {

void mark_secret(void* memory, size_t size) { VALGRIND_MAKE_MEM_UNDEFINED(memory, size); }

// What the run must act on is made public again, as the program does by using it.
void mark_public(void* memory, size_t size) { VALGRIND_MAKE_MEM_DEFINED(memory, size); }

class SecretReader final : public ByteReader {
public:
    explicit SecretReader(std::vector<uint8_t>& data) : data_(data) {}
    size_t read(std::span<uint8_t> into) override {
        size_t n = std::min(into.size(), data_.size() - position_);
        std::memcpy(into.data(), data_.data() + position_, n);
        position_ += n;
        return n;
    }

private:
    std::vector<uint8_t>& data_;
    size_t position_ = 0;
};

class DiscardWriter final : public ByteWriter {
public:
    bool write(std::span<const uint8_t>) override { return true; }
};

int run_clean_on(CipherPath path) {
    std::string key_text = "-*YD3rEBXKcb4rc67whX13gR81LAc7YQjXLZgQowkU3/Q=";
    mark_secret(key_text.data(), key_text.size());
    std::string_view argument = key_text;
    KeyText text = parse_command_line(std::span(&argument, 1));
    mark_public(&text.collected, sizeof text.collected);
    mark_public(&text.flags, sizeof text.flags);
    if (text.collected == 0) return 2;
    AesKey key = key_from_text(text);

    Cipher cipher{};
    cipher_init(cipher, key, path);
    if (cipher.path != path) return 3;

    // Whole batches, a partial batch and single blocks in every block-run operation.
    std::vector<uint8_t> blocks(16 * 11);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i * 29 + 7);
    mark_secret(blocks.data(), blocks.size());
    AesBlock chain{};
    cipher_ecb_encrypt(cipher, blocks);
    cipher_ecb_decrypt(cipher, blocks);
    cipher_cbc_encrypt(cipher, chain, blocks);
    cipher_cbc_decrypt(cipher, chain, blocks);

    // The filter in every mode over a secret stream with a partial last block.
    for (FilterMode mode : {MODE_CBC_DECRYPT, MODE_CBC_ENCRYPT, MODE_ECB_DECRYPT, MODE_ECB_ENCRYPT}) {
        std::vector<uint8_t> stream(16 * 9 + 5, 0x5A);
        mark_secret(stream.data(), stream.size());
        SecretReader reader(stream);
        DiscardWriter writer;
        if (run_filter(mode, cipher, 0x0123456789ABCDEFu, reader, writer, 64) != FILTER_OK) return 4;
    }
    cipher_wipe(cipher);
    return 0;
}

// Every path the processor, as Valgrind presents it, can run; says which ran and which could not.
int run_clean() {
    std::string ran, not_here;
    for (CipherPath path : cipher_all_paths()) {
        std::string& list = cipher_path_available(path) ? ran : not_here;
        if (!list.empty()) list += ", ";
        list += cipher_path_name(path);
        if (cipher_path_available(path) && run_clean_on(path) != 0) return 5;
    }
    std::printf("paths checked: %s; not available here: %s\n", ran.c_str(),
                not_here.empty() ? "none" : not_here.c_str());
    return 0;
}

// A byte substitution through a table indexed by the secret byte: the address depends on it.
int run_leak() {
    static uint8_t table[256];
    for (size_t i = 0; i < sizeof table; ++i) table[i] = static_cast<uint8_t>(i * 7 + 1);
    uint8_t secret[16] = {};
    mark_secret(secret, sizeof secret);
    volatile uint8_t sink = 0;
    for (uint8_t byte : secret) sink = sink ^ table[byte];
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "clean") return run_clean();
    if (mode == "leak") return run_leak();
    std::fprintf(stderr, "usage: zvcrypt_ct_check clean|leak\n");
    return 2;
}
