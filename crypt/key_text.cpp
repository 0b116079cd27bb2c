// Key text scanning, repetition to 44 characters, and Base64 decoding into the key.
#include "crypt/key_text.h"

#include "crypt/wipe.h"

CommandRequest command_request(std::span<const std::string_view> arguments) {
    if (arguments.size() != 1) return REQUEST_FILTER;
    if (arguments[0] == "--help") return REQUEST_HELP;
    if (arguments[0] == "--version") return REQUEST_VERSION;
    return REQUEST_FILTER;
}

namespace {

// All ones when lo <= c <= hi, else zero; c, lo and hi are below 256, so a difference that
// goes negative sets bit 31. No branch looks at c.
uint32_t range_mask(uint32_t c, uint32_t lo, uint32_t hi) { return ((((c - lo) | (hi - c)) >> 31) & 1u) - 1u; }

uint32_t equal_mask(uint32_t a, uint32_t b) { return range_mask(a, b, b); }

// The Base64 value of c, or all ones for a character that is not in the alphabet.
uint32_t base64_value(uint32_t c) {
    uint32_t upper = range_mask(c, 'A', 'Z');
    uint32_t lower = range_mask(c, 'a', 'z');
    uint32_t digit = range_mask(c, '0', '9');
    uint32_t plus = equal_mask(c, '+');
    uint32_t slash = equal_mask(c, '/');
    uint32_t value =
        (upper & (c - 'A')) | (lower & (c - 'a' + 26)) | (digit & (c - '0' + 52)) | (plus & 62) | (slash & 63);
    return value | ~(upper | lower | digit | plus | slash);
}

}  // namespace

int key_char_value(char c) { return static_cast<int32_t>(base64_value(static_cast<unsigned char>(c))); }

// The key text is a secret: every character is looked at the same way and stored with masks,
// never by a branch or an index that depends on it. Only the count of key characters and the
// flags come out as plain values, because the run must act on them.
KeyText parse_command_line(std::span<const std::string_view> arguments) {
    KeyText text{};
    uint32_t collected = 0;
    uint32_t flags = 0;
    for (std::string_view argument : arguments) {
        for (char ch : argument) {
            uint32_t c = static_cast<unsigned char>(ch);
            // Nothing after the 44th key character counts, not even flags.
            uint32_t open = range_mask(collected, 0, static_cast<uint32_t>(KEY_TEXT_LENGTH - 1));
            flags |= open & ((equal_mask(c, '-') & FLAG_ENCRYPT) | (equal_mask(c, '*') & FLAG_ECB));
            uint32_t value = base64_value(c);
            uint32_t take = open & ((value >> 31) - 1u);  // all ones unless the character is skipped
            for (size_t k = 0; k < KEY_TEXT_LENGTH; ++k) {
                uint32_t here = take & equal_mask(static_cast<uint32_t>(k), collected);
                text.values[k] = static_cast<uint8_t>((text.values[k] & ~here) | (value & here));
            }
            collected += take & 1u;
        }
    }
    // A short key text is repeated from its first character until there are 44: value k is
    // value k - collected, itself already filled in.
    for (size_t k = 1; k < KEY_TEXT_LENGTH; ++k) {
        uint32_t fill = range_mask(static_cast<uint32_t>(k), collected, 0xFF) & ~equal_mask(collected, 0);
        uint32_t repeated = 0;
        for (size_t j = 0; j < k; ++j)
            repeated |= text.values[j] & equal_mask(static_cast<uint32_t>(j + collected), static_cast<uint32_t>(k));
        text.values[k] = static_cast<uint8_t>((text.values[k] & ~fill) | (repeated & fill));
    }
    text.collected = collected;
    text.flags = static_cast<uint8_t>(flags);
    return text;
}

FilterMode key_text_mode(const KeyText& text) {
    return static_cast<FilterMode>(text.flags & (FLAG_ENCRYPT | FLAG_ECB));
}

std::array<uint8_t, KEY_DECODED_LENGTH> decode_key_text(const KeyText& text) {
    std::array<uint8_t, KEY_DECODED_LENGTH> bytes{};
    for (size_t group = 0; group < KEY_TEXT_LENGTH / 4; ++group) {
        uint32_t a = text.values[4 * group];
        uint32_t b = text.values[4 * group + 1];
        uint32_t c = text.values[4 * group + 2];
        uint32_t d = text.values[4 * group + 3];
        bytes[3 * group] = static_cast<uint8_t>(a * 4 + b / 16);
        bytes[3 * group + 1] = static_cast<uint8_t>((b % 16) * 16 + c / 4);
        bytes[3 * group + 2] = static_cast<uint8_t>((c % 4) * 64 + d);
    }
    return bytes;
}

AesKey key_from_text(const KeyText& text) {
    std::array<uint8_t, KEY_DECODED_LENGTH> bytes = decode_key_text(text);
    AesKey key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = bytes[i];
    wipe_memory(bytes.data(), bytes.size());
    return key;
}
