// The directives: data, reservation and alignment, listing switches, segment mode, label
// blocks and include.
#pragma once

#include "asm/isa/words.h"

enum DirectiveOp : uint8_t {
    DIR_DC_B,
    DIR_DC_BW,
    DIR_DC_W,
    DIR_DC_W_,
    DIR_DC_L,
    DIR_DC_L_,
    DIR_BLK,
    DIR_EVEN,
    DIR_EVEN4,
    DIR_EVEN16,
    DIR_EVENCOM,
    DIR_ODD,
    DIR_LIST,
    DIR_NOLIST,
    DIR_SEG16,
    DIR_SEG32,
    DIR_LABEL_BLOCK,
    DIR_INCLUDE,
};

struct DirectiveRow {
    WordSpec words;
    DirectiveOp op;
    std::string_view intel;  // the usual directive of Intel-syntax assemblers (NASM); empty for none
};

// clang-format off
inline constexpr DirectiveRow DIRECTIVE_ROWS[] = {
    {{"dc.b", SZ_NONE},        DIR_DC_B, "db"},
    {{"dc.bw", SZ_NONE},       DIR_DC_BW, ""},   // bytes as zero-extended words
    {{"dc.w", SZ_NONE},        DIR_DC_W, "dw"},
    {{"dc.w_", SZ_NONE},       DIR_DC_W_, ""},   // big-endian words
    {{"dc.l", SZ_NONE},        DIR_DC_L, "dd"},
    {{"dc.l_", SZ_NONE},       DIR_DC_L_, ""},   // big-endian doublewords
    {{"blk", SZ_BWL},          DIR_BLK, "resb/resw/resd/times"},
    {{"even", SZ_NONE},        DIR_EVEN, "align"},
    {{"even4", SZ_NONE},       DIR_EVEN4, "align 4"},
    {{"even16", SZ_NONE},      DIR_EVEN16, "align 16"},
    {{"evencom", SZ_NONE},     DIR_EVENCOM, ""},
    {{"odd", SZ_NONE},         DIR_ODD, ""},
    {{"list", SZ_NONE},        DIR_LIST, "list"},
    {{"nolist", SZ_NONE},      DIR_NOLIST, "nolist"},
    {{"seg16", SZ_NONE},       DIR_SEG16, "bits 16"},
    {{"seg32", SZ_NONE},       DIR_SEG32, "bits 32"},
    {{"label_block", SZ_NONE}, DIR_LABEL_BLOCK, ""},
    {{"include", SZ_NONE},     DIR_INCLUDE, "%include"},  // reads another source file in place
};
// clang-format on

void isa_directive(AsmState& a, const StatementWord& w);
