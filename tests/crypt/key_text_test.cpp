// Key text tests: which characters count, where flags stop counting, repetition, decoding.
#include <gtest/gtest.h>

#include "tests/crypt/test_support.h"

namespace {

// A 32-byte key and its usual Base64 text (43 characters and a closing '=').
constexpr const char* KEY_HEX = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr const char* KEY_BASE64 = "YD3rEBXKcb4rc67whX13gR81LAc7YQjXLZgQowkU3/Q=";

// Each row feeds its arguments to parse_command_line and checks how many key characters were
// collected, which mode the flags select and, when anything was collected, the decoded AES key in
// hex.
struct KeyRow {
    const char* name;
    std::vector<std::string_view> arguments;
    size_t collected;
    FilterMode mode;
    const char* key_hex;  // expected AES key; unused when nothing was collected
};

// Rows with 44 collected show that counting stops at the 44th key character: a "-*" after it
// leaves CBC decryption, while a '-' just before it still selects encryption. "--**" gives the
// same mode as "-*", so repeating a flag changes nothing.
TEST(KeyText, ParsesFlagsKeysAndRepetition) {
    // The row stores only zero_key.c_str(), so the string must stay alive for the whole loop
    // below.
    const std::string zero_key(64, '0');
    const KeyRow rows[] = {
        {"usual Base64 text", {KEY_BASE64}, 43, MODE_CBC_DECRYPT, KEY_HEX},
        {"groups in separate arguments and with blanks",
         {"YD3r EBXK cb4r", "c67w", "hX13gR81 LAc7YQjX", "LZgQowkU3/Q"},
         43,
         MODE_CBC_DECRYPT,
         KEY_HEX},
        {"flags before the key", {"-*", KEY_BASE64}, 43, MODE_ECB_ENCRYPT, KEY_HEX},
        {"flags inside the key text", {"YD3rEB*XKcb4rc67whX13gR81LAc7YQjXLZgQowkU3/Q"}, 43, MODE_ECB_DECRYPT, KEY_HEX},
        {"encrypt flag alone", {"-", KEY_BASE64}, 43, MODE_CBC_ENCRYPT, KEY_HEX},
        {"repeated flags", {"--**", KEY_BASE64}, 43, MODE_ECB_ENCRYPT, KEY_HEX},
        {"quotes, punctuation and non-ASCII bytes skipped",
         {"\"YD3rEBXKcb4rc67w\xC3\xA9hX13gR81LAc7YQjX,LZgQowkU3/Q!\""},
         43,
         MODE_CBC_DECRYPT,
         KEY_HEX},
        {"flag after the 44th key character is ignored",
         {"YD3rEBXKcb4rc67whX13gR81LAc7YQjXLZgQowkU3/QA", "-*"},
         44,
         MODE_CBC_DECRYPT,
         "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"},
        {"flag right before the 44th key character counts",
         {"YD3rEBXKcb4rc67whX13gR81LAc7YQjXLZgQowkU3/Q-A"},
         44,
         MODE_CBC_ENCRYPT,
         KEY_HEX},
        {"single A gives the all-zero key", {"A"}, 1, MODE_CBC_DECRYPT, zero_key.c_str()},
        // 'A','B' repeated: groups (0,1,0,1) decode to 00 10 01.
        {"short text is repeated",
         {"-", "AB"},
         2,
         MODE_CBC_ENCRYPT,
         "0010010010010010010010010010010010010010010010010010010010010010"},
        {"no arguments", {}, 0, MODE_CBC_DECRYPT, nullptr},
        {"flags only", {"-*"}, 0, MODE_ECB_ENCRYPT, nullptr},
        {"only skipped characters", {"=== !?", ""}, 0, MODE_CBC_DECRYPT, nullptr},
    };
    for (const KeyRow& row : rows) {
        SCOPED_TRACE(row.name);
        KeyText text = parse_command_line(row.arguments);
        EXPECT_EQ(text.collected, row.collected);
        // The mode comes from the flags alone, so it is checked even for rows that found no key:
        // "flags only" still reports ECB encryption.
        EXPECT_EQ(key_text_mode(text), row.mode);
        // Rows that collected nothing hold a null key_hex, so a key is decoded and compared only
        // when at least one character was counted.
        if (row.collected > 0) {
            EXPECT_EQ(to_hex(key_from_text(text)), row.key_hex);
        }
    }
}

TEST(KeyText, CharacterValuesAndThe33rdByte) {
    // A character's position in this string is the value key_char_value must return, e.g. 'A' 0,
    // 'a' 26, '0' 52, '/' 63.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t v = 0; v < alphabet.size(); ++v)
        EXPECT_EQ(key_char_value(alphabet[v]), static_cast<int>(v)) << alphabet[v];
    // Every char value from -128 to 127 is tried, so the high bytes, negative where char is
    // signed, are covered too; anything outside the 64-character alphabet, '=' included, must give
    // -1.
    for (int c = -128; c < 128; ++c) {
        char ch = static_cast<char>(c);
        if (alphabet.find(ch) == std::string::npos) {
            EXPECT_EQ(key_char_value(ch), -1) << c;
        }
    }
    // The missing 44th character of a 43-character text repeats the first ('Y' = 24) and
    // lands in the unused 33rd byte: (c mod 4) * 64 + 24 with c = 'Q' = 16.
    std::vector<std::string_view> arguments = {KEY_BASE64};
    KeyText text = parse_command_line(arguments);
    // Only 43 characters were given, yet values[43] is filled, by repetition.
    EXPECT_EQ(text.values[43], 24);
    // decode_key_text yields more than the 32 key bytes; index 32 holds the byte worked out in the
    // comment above.
    EXPECT_EQ(decode_key_text(text)[32], 24);
}

// Help or version is chosen only when the single argument matches exactly; a trailing blank,
// another argument before or after it, a single dash or a longer word all mean a filter run.
TEST(KeyText, HelpAndVersionRequests) {
    struct Row {
        std::vector<std::string_view> arguments;
        CommandRequest request;
    };
    const Row rows[] = {
        {{"--help"}, REQUEST_HELP},        {{"--version"}, REQUEST_VERSION},
        {{"--helpx"}, REQUEST_FILTER},     {{"-help"}, REQUEST_FILTER},
        {{"--help "}, REQUEST_FILTER},     {{"--help", "x"}, REQUEST_FILTER},
        {{"x", "--help"}, REQUEST_FILTER}, {{}, REQUEST_FILTER},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.arguments.size() << " arguments");
        EXPECT_EQ(command_request(row.arguments), row.request);
    }
}

// Windows hands over the command line as one string; the program name ends at the first blank
// outside double quotes and the key text is the rest.
TEST(KeyText, KeyTextOfAWholeCommandLine) {
    struct Row {
        std::string_view line;
        std::string_view key_text;
    };
    // A quote can open and close inside a word and keeps its blank, a tab ends the name, only one
    // blank after the name is dropped, and an unclosed quote makes the whole line the name,
    // leaving empty key text.
    const Row rows[] = {
        {"zvcrypt.exe -* KEY", "-* KEY"},
        {"\"C:\\Program Files\\zvcrypt.exe\" KEY =", "KEY ="},
        {"zv\"cr ypt\".exe\tKEY", "KEY"},
        {"zvcrypt.exe  two blanks", " two blanks"},
        {"zvcrypt.exe", ""},
        {"\"unclosed quote KEY", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // command_line_key_start returns an offset into the line, and substr from it must give the
        // key text; an offset equal to the line's length gives an empty string.
        EXPECT_EQ(row.line.substr(command_line_key_start(row.line)), row.key_text);
    }
    std::wstring_view wide = L"\"a b\" -KEY";
    // The wide overload counts the same way: the quoted name takes 5 characters and the blank
    // after it 1, so the key text starts at 6.
    EXPECT_EQ(command_line_key_start(wide), 6u);
}

}  // namespace
