// Expression evaluator: constants, character constants, symbols and operators with
// precedence and parentheses, in signed 32-bit wrap-around arithmetic.
#pragma once

#include <array>
#include <cstddef>

#include "asm/core/state.h"

// Size class of a value: SIZE_BYTE, SIZE_WORD or SIZE_LONG.
inline int32_t size_class(int32_t value) {
    if (value >= -128 && value <= 255) return SIZE_BYTE;
    if (value >= -32768 && value <= 65535) return SIZE_WORD;
    return SIZE_LONG;
}
// Returns the size class and stores the value, or EVAL_UNDEFINED (value not written) when a
// symbol is not defined yet.
int32_t try_evaluate_expression(AsmState& a, const char* text, int32_t* value);
// As try_evaluate_expression; an undefined symbol counts as 0 in pass 1 and stops pass 2.
int32_t evaluate_expression(AsmState& a, const char* text, int32_t* value);

// Value of each lowercase hexadecimal digit; 0xff for every other byte.
inline constexpr std::array<uint8_t, 256> HEX_DIGIT_VALUE = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = 0xff;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
    return t;
}();

// A text of len characters that is one number, $hex or decimal, negated or not: its value, read
// in one loop (the evaluator gives the same for it). False (nothing stored) for any other text.
inline bool read_lone_number(const char* text, size_t len, int32_t* value) {
    const char* p = text;
    const char* const end = text + len;
    const bool negated = p != end && *p == '-';
    if (negated) ++p;
    const bool hex = p != end && *p == '$';
    if (hex) ++p;
    if (p == end) return false;
    uint32_t v = 0;
    if (hex) {
        do {
            const uint32_t d = HEX_DIGIT_VALUE[static_cast<uint8_t>(*p)];
            if (d > 15) return false;
            v = v * 16u + d;
        } while (++p != end);
    } else {
        do {
            const uint32_t d = static_cast<uint32_t>(static_cast<uint8_t>(*p)) - '0';
            if (d > 9) return false;
            v = v * 10u + d;
        } while (++p != end);
    }
    *value = negated ? wrap_sub(0, static_cast<int32_t>(v)) : static_cast<int32_t>(v);
    return true;
}

// evaluate_expression on a text of known length: a lone number without the evaluator.
inline int32_t evaluate_expression(AsmState& a, const char* text, size_t len, int32_t* value) {
    if (read_lone_number(text, len, value)) return size_class(*value);
    return evaluate_expression(a, text, value);
}
