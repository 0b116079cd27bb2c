// Branches across several lines: forward and backward targets, range limits that only pass 2
// can check, targets that stay undefined, and trap whose vector is known only later.
#include <gtest/gtest.h>

#include "support.h"

namespace {

// Every run gets as far as pass 2: ranges and undefined targets are found there.
// clang-format off
const SourceCase BRANCH_CASES[] = {
    {"forward short at +127", " beq.b fwd\n blk.b 127,$90\nfwd: nop\n", "74 7f 90 ...", 0, 0, -1, 2},
    {"forward short at +128 fails in pass 2", " beq.b fwd\n blk.b 128,$90\nfwd: nop\n", "", 51, 1, -1, 2},
    {"backward short at -128", "back: blk.b 126,$90\n br.b back\n", "...", 0, 0, -1, 2},
    {"backward short at -129", "back: blk.b 127,$90\n br.b back\n", "", 51, 2, -1, 2},
    {"count register forward", " seg32\n dbf.w r2,next\nnext: nop\n", "67 e2 00 90", 0, 0, -1, 2},
    {"count register too far", " dbne.w r2,fwd\n blk.b 200,$90\nfwd: nop\n", "", 51, 1, -1, 2},
    {"near word forward too far", " beq.w fwd\n blk.b $8000,$90\nfwd: nop\n", "", 52, 1, -1, 2},
    {"near word forward at +32767", " br.w fwd\n blk.b $7fff,$90\nfwd: nop\n", "e9 ff 7f ...", 0, 0, -1, 2},
    {"bsr word backward too far", "back: blk.b $7ffe,$90\n bsr.w back\n", "", 68, 2, -1, 2},
    {"br word backward too far seg32", " seg32\nback: blk.b $7ffd,$90\n br.w back\n", "", 62, 3, -1, 2},
    {"long branch never range-checked", " seg32\n br.l far\n bsr.l far\nfar = $7fffffff\n",
     "e9 fa ff ff 7f e8 f5 ff ff 7f", 0, 0, -1, 2},
    {"long branch in seg16", " bne.l far\nfar = -$10000000\n", "66 0f 85 f9 ff ff ef", 0, 0, -1, 2},
    {"undefined short target", " beq.b nowhere\n", "", 286, 1, -1, 2},
    {"undefined near target", " seg32\n bsr.l nowhere\n", "", 286, 2, -1, 2},
    {"undefined count-register target", " dbf.l r2,nowhere\n", "", 286, 1, -1, 2},
    {"target defined later by an equate", " br.b t\n nop\nt = @\n", "eb 01 90", 0, 0, -1, 2},
    {"trap with a known vector 3", "v = 3\n trap #v\nafter: nop\n", "cc 90", 0, 0, -1, 2},
    {"trap with a later vector 3, no label after", " trap #v\nv = 3\n", "cc", 0, 0, -1, 2},
    {"trap with a later vector 4", " trap #v\nafter: nop\nv = 4\n", "cd 04 90", 0, 0, -1, 2},
    // Pass 1 counted two bytes, pass 2 emits one: the label behind it would move.
    {"trap with a later vector 3 moves a label", " trap #v\nafter: nop\nv = 3\n", "", 350, 2, -1, 2},
    {"trap with a later vector above a byte", " trap #v\nv = 256\n", "", 256, 1, -1, 2},
    // The short form is range-checked against the byte after the whole instruction, prefixes
    // included: the same distance that fits without a prefix word fails with one.
    {"short at +127 without a prefix word", " seg32\n br.b fwd\n blk.b 127,$90\nfwd: nop\n",
     "eb 7f 90 ...", 0, 0, -1, 2},
    {"short at +127 after a prefix word", " seg32\n word br.b fwd\n blk.b 127,$90\nfwd: nop\n",
     "66 eb 7f 90 ...", 0, 0, -1, 2},
    {"short at +128 after a prefix word", " seg32\n word br.b fwd\n blk.b 128,$90\nfwd: nop\n", "", 51, 2, -1, 2},
};
// clang-format on

TEST(Branch, MultiLineCases) { check_source_cases(BRANCH_CASES); }

}  // namespace
