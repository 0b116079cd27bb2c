// Arithmetic and logic instructions beyond single statements: which message an error carries,
// and immediates that name labels defined further down (value 0 in pass 1, checked in pass 2).
#include <gtest/gtest.h>

#include "asm/core/report.h"
#include "support.h"

namespace {

// clang-format off
const SourceCase ERROR_CASES[] = {
    {"", " seg32\n add.b #300,r1\n",                 "", 13,  2, MSG_BYTE_TOO_LARGE},
    {"", " seg32\n add.b #300,r0\n",                 "", 12,  2, MSG_BYTE_TOO_LARGE},
    {"", " seg32\n add.w #70000,r1\n",               "", 16,  2, MSG_WORD_TOO_LARGE},
    {"", " seg32\n cmp.w #70000,r0\n",               "", 80,  2, MSG_WORD_TOO_LARGE},
    {"", " seg32\n add.l r1\n",                      "", 17,  2, MSG_BAD_OPERAND_FOR_INSN},
    {"", " seg32\n orq.w #256,r1\n",                 "", 213, 2, MSG_BYTE_TOO_LARGE},
    {"", " seg32\n orq.w r1,r0\n",                   "", 214, 2, MSG_BAD_OPERAND_FOR_INSN},
    {"", " seg32\n tst.w #$10000,(r3)\n",            "", 262, 2, MSG_WORD_TOO_LARGE},
    {"", " seg32\n cmp.b (r6.w)+-{s1},(r5.l)+-\n",   "", 79,  2, MSG_BAD_OPERAND_FOR_INSN},
    {"", " seg32\n inc.l #1\n",                      "", 121, 2, MSG_BAD_OPERAND_FOR_INSN},
    {"", " seg32\n inc.b r5\n",                      "", 298, 2, MSG_BAD_BYTE_REGISTER},
    {"", " adj_asc_div #256,r0\n",                   "", 29,  1, MSG_BYTE_TOO_LARGE},
    {"", " adj_asc_div #16,r1\n",                    "", 29,  1, MSG_BAD_OPERAND_FOR_INSN},
    {"", " adj_dec_add r1\n",                        "", 32,  1, MSG_BAD_OPERAND_FOR_INSN},
    {"", " lock add.l r1,r0\n",                      "", 6,   1, MSG_BAD_PREFIX},
    {"", " rep_r2 cmp.b (r6.l)+-{s1},(r5.l)+-\n",    "", 6,   1, MSG_BAD_PREFIX},
};

// The form never depends on an immediate's value, so a forward label gives the same length in
// both passes; its range is tested only once the value is known.
const SourceCase FORWARD_CASES[] = {
    {"", " seg32\n add.b #fwd,r1\nfwd: nop\n",                     "80 c2 03 90"},
    {"", " seg32\n add.b #fwd,r1\n blk.b 300\nfwd: nop\n",         "", 13, 2, -1, 2},
    {"", " seg32\n addq.l #fwd,r0\n blk.b 300\nfwd: nop\n",        "", 26, 2, -1, 2},
    {"", " seg32\n add.w #fwd,r1\n blk.b $10000\nfwd: nop\n",      "", 16, 2, -1, 2},
    {"", " adj_asc_mul #fwd,r0\n blk.b 254\nfwd: nop\n",           "", 30, 1, -1, 2},
    {"", " adj_asc_mul #fwd,r0\nfwd: nop\n",                       "d4 02 90"},
    {"", " seg16\n cmpq.l #fwd,(r3)\nfwd: nop\n",                  "67 66 83 3b 05 90"},
    // fwd = 4 + $1230 (the reservation writes nothing): the accumulator form keeps its word
    // immediate although the value is 0 in pass 1.
    {"", " seg32\n add.w #fwd,r0\n blk.b $1230\nfwd: nop\n",       "66 05 34 12 90"},
};
// clang-format on

TEST(Arith, ErrorsCarryTheirCodeMessageAndLine) { check_source_cases(ERROR_CASES); }
TEST(Arith, ForwardImmediatesAreCheckedInPassTwo) { check_source_cases(FORWARD_CASES); }

}  // namespace
