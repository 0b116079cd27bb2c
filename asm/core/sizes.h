// The four size vocabularies side by side. They answer four different questions, so they stay
// four enums; this is where to look up which one a piece of code needs.
//
//   SIZE_  SizeClass   how large a value is: the class the expression evaluator gives a value
//                      (and an immediate keeps in OperandDesc::reg). SIZE_BYTE fits a byte
//                      field (-128..255), SIZE_WORD a word field (-32768..65535), SIZE_LONG
//                      needs 32 bits. A .b immediate must be SIZE_BYTE, a .w one not SIZE_LONG.
//   WS_    WordSize    which size suffix a statement word carries: add.b is WS_B, movs.bw is
//                      WS_BW, jmp.ww WS_WW, nop WS_NONE. The walkers decide by it.
//   SZ_    (bit set)   which suffixes a table row makes words with: one bit per WordSize
//                      (SZ_BWL = .b, .w and .l). Only the rows and the word table use it.
//   SP_    SizePrefix  which operand-size prefix (0x66) rule an instruction follows: by the
//                      word's suffix against the segment mode, always word, always long, never.
//
// So `add.w #300,r0` is the word WS_W of a row with SZ_BWL, follows SP_SUFFIX (0x66 in seg32
// mode), and its immediate 300 is of class SIZE_WORD, which a .w immediate may be.
#pragma once

#include <cstdint>
#include <string_view>

// ---- SIZE_: the size class of a value ---------------------------------------------------------

enum SizeClass : int32_t {
    EVAL_UNDEFINED = 0,  // no class: a symbol of the expression is not defined yet
    SIZE_BYTE = 1,       // -128..255
    SIZE_WORD = 2,       // -32768..-129 and 256..65535
    SIZE_LONG = 3,       // anything else
};

// ---- WS_: the size suffix of a statement word -------------------------------------------------

// ORDER SIZE_SUFFIXES
enum WordSize : uint8_t {
    WS_NONE,
    WS_B,
    WS_W,
    WS_L,
    WS_BW,
    WS_BL,
    WS_WL,
    WS_WW,
    WS_LL,
};

inline constexpr std::string_view SIZE_SUFFIXES[] = {"", ".b", ".w", ".l", ".bw", ".bl", ".wl", ".ww", ".ll"};

// ---- SZ_: the suffixes a table row takes, one bit per WordSize -------------------------------

constexpr uint16_t size_bit(WordSize size) { return static_cast<uint16_t>(1u << size); }
constexpr uint16_t SZ_NONE = size_bit(WS_NONE);
constexpr uint16_t SZ_B = size_bit(WS_B);
constexpr uint16_t SZ_W = size_bit(WS_W);
constexpr uint16_t SZ_L = size_bit(WS_L);
constexpr uint16_t SZ_WL = SZ_W | SZ_L;
constexpr uint16_t SZ_BWL = SZ_B | SZ_W | SZ_L;

// ---- SP_: the operand-size prefix rule of an instruction --------------------------------------

enum SizePrefix : uint8_t {
    SP_NONE,    // byte operations and the fixed-size system forms: never 0x66
    SP_SUFFIX,  // by the statement word's size: .w or .l against the segment mode
    SP_WORD,    // a word operation whatever the suffix
    SP_LONG,    // a long operation whatever the suffix
};
