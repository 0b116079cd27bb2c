// The command-line key text: Base64 key characters and the mode flags '-' and '*',
// and the decoding of the 44 key characters into the AES-256 key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "crypt/aes.h"

enum FilterMode {
    MODE_CBC_DECRYPT = 0,
    MODE_CBC_ENCRYPT = 1,
    MODE_ECB_DECRYPT = 2,
    MODE_ECB_ENCRYPT = 3,
};

enum KeyFlag : uint8_t {
    FLAG_ENCRYPT = 1,  // '-'
    FLAG_ECB = 2,      // '*'
};

constexpr size_t KEY_TEXT_LENGTH = 44;
constexpr size_t KEY_DECODED_LENGTH = 33;  // 11 groups of 4 characters give 3 bytes each

struct KeyText {
    std::array<uint8_t, KEY_TEXT_LENGTH> values;  // six-bit values, repeated up to 44
    size_t collected;                             // key characters actually given; 0 means no key
    uint8_t flags;                                // KeyFlag bits; also the FilterMode
};

// What a command line asks for: the filter, or a text about the program when the only
// argument is exactly "--help" or "--version" (anything else is key text, "--helpx" too).
enum CommandRequest {
    REQUEST_FILTER,
    REQUEST_HELP,
    REQUEST_VERSION,
};

CommandRequest command_request(std::span<const std::string_view> arguments);

// Where the key text begins in a command line held as one string: after the first blank
// (space or tab) outside double quotes, each '"' toggling the quoted state. The length of the
// line when the program name runs to its end.
template <typename Char>
size_t command_line_key_start(std::basic_string_view<Char> line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == Char('"'))
            quoted = !quoted;
        else if (!quoted && (line[i] == Char(' ') || line[i] == Char('\t')))
            return i + 1;
    }
    return line.size();
}

// Base64 value of a key character, or -1 for a character that is skipped or is a flag.
int key_char_value(char c);

// Scans the arguments after the program name in order, stopping at the 44th key character.
KeyText parse_command_line(std::span<const std::string_view> arguments);

FilterMode key_text_mode(const KeyText& text);

std::array<uint8_t, KEY_DECODED_LENGTH> decode_key_text(const KeyText& text);

// The AES-256 key: the first 32 decoded bytes (the 33rd is not used).
AesKey key_from_text(const KeyText& text);
