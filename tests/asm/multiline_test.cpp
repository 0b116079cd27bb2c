// Statements across lines, family by family: immediates, counts, ports, frame sizes and branch
// targets named by symbols defined further down (0 in pass 1, checked in pass 2), range limits
// that only pass 2 can check, prefixes taken by one statement and not left for the next, and
// the code, line and message of errors. One table: {name, source, bytes, code, line, message,
// pass} as in support.h.
#include <gtest/gtest.h>

#include "asm/core/report.h"
#include "support.h"

namespace {

// clang-format off
const SourceCase MULTI_LINE_CASES[] = {
    // Arithmetic and logic: error codes, messages and lines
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
    // Arithmetic and logic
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
    // Branches
    {"forward short at +127", " beq.b fwd\n blk.b 127,$90\nfwd: nop\n", "74 7f 90 ...", 0, 0, -1, 2},
    {"forward short at +128 fails in pass 2", " beq.b fwd\n blk.b 128,$90\nfwd: nop\n", "", 51, 1, -1, 2},
    // A reservation moves the address without bytes: the code file is the branch alone.
    {"backward short at -128", "back: blk.b 126\n br.b back\n", "eb 80", 0, 0, -1, 2},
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
    // Pass 1 took the forward address for a word and the short form; pass 2 needs the long
    // one: the label behind it would move up.
    {"a forward address beyond a word moves a label up", " seg16\n move.w far,r1\nafter: nop\nfar = $12345\n", "", 350, 3, -1, 2},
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
    // Extension, exchange and ports
    {"forward frame size", " seg32\n link.l r4,#size,#1\nsize = $1234\n", "c8 34 12 01"},
    {"forward long frame size, long form", " seg32\n link.l r4,#size,#0\nsize = 70000\n", "", 139, 2,
     MSG_WORD_TOO_LARGE},
    {"forward long frame size, word form", " seg16\n nop\n link.w r4,#size,#0\nsize = -40000\n", "", 139, 3,
     MSG_WORD_TOO_LARGE},
    {"forward nesting level out of range", " seg32\n link.w r4,#8,#lvl\nlvl = 32\n", "", 140, 2, MSG_BYTE_TOO_LARGE},
    {"undefined frame size", " seg32\n link.l r4,#nowhere,#0\n", "", 286, 2, MSG_LABEL_NOT_FOUND},
    {"bad link operands", " seg32\n link.l r3,#8,#0\n", "", 138, 2, MSG_BAD_OPERAND_FOR_INSN},
    {"forward port", " seg32\n in.b #port,r0\n out.w r0,#port\nport = $60\n", "e4 60 66 e7 60"},
    {"forward port too large for in", " seg32\n in.l #port,r0\nport = 256\n", "", 118, 2, MSG_BYTE_TOO_LARGE},
    {"forward port too large for out", " seg16\n out.b r0,#port\nport = $1000\n", "", 215, 2, MSG_BYTE_TOO_LARGE},
    {"bad port operands", " seg32\n out.b r1,r0\n", "", 216, 2, MSG_BAD_OPERAND_FOR_INSN},
    {"string source in segment 4", " seg32\n out.b (r5)+-{s4},r1\n", "", 268, 2, MSG_BAD_SEGMENT},
    {"lock taken by each statement", " seg32\n lock xadd.l r1,(r3)\n lock cas.b r0,r1,(r3)\n nop\n",
     "f0 0f c1 13 f0 0f b0 13 90"},
    {"lock left pending by a register destination", " seg32\n lock exg.b r1,(r3)\n lock exg.b r1,r3\n", "", 6, 3,
     MSG_BAD_PREFIX},
    {"rep taken by a string form only", " seg32\n rep_r2 out.b (r5)+-{s1},r1\n rep_r2 in.w r1,r0\n", "", 6, 3,
     MSG_BAD_PREFIX},
    {"rep taken by each string form", " seg16\n rep_r2 in.w r1,(r6.w)+-{s1}\n rep_r2 out.l (r5.w)+-{s2},r1\n nop\n",
     "f3 6d f3 66 64 6f 90"},
    {"ext operand text after a label", " seg32\nhere: ext.l r0,r1|r0\n ext.w r0\n", "99 66 98"},
    {"ext with a bad second operand", " seg32\n ext.w r0,r2|r0\n", "", 115, 2, MSG_BAD_OPERAND_FOR_INSN},
    // Data movement
    // The accumulator short form is chosen for a forward label in both passes alike.
    {"forward long address to accumulator", " seg32\n move.l r0,data.l\ndata: dc.l 7\n", "a3 05 00 00 00 07 00 00 00"},
    {"forward byte address from accumulator, seg16", " seg16\n move.b data,r0\ndata: dc.b 7\n", "a0 03 00 07"},
    {"forward ModRM address", " seg32\n move.l r1,data.l\ndata: dc.b 7\n", "89 15 06 00 00 00 07"},
    {"forward immediate to register", " seg32\n move.w #value,r3\nvalue = $1234\n", "66 bb 34 12"},
    {"forward push of an immediate", " seg16\n move.w #value,-(sp)\nvalue = -2\n", "68 fe ff"},
    {"forward moveq byte", " seg32\n moveq.l #value,-(sp)\nvalue = -128\n", "6a 80"},
    {"label ending in l as displacement", " seg32\n move.l total(r3),r1\ntotal = 8\n", "8b 93 08 00 00 00"},
    // rep_r2 belongs to its own statement: the next string move carries no F3.
    {"repeat prefix taken once", " seg32\n rep_r2 move.l (r5)+-,(r6)+-{s1}\n move.l (r5)+-,(r6)+-{s1}\n", "f3 a5 a5"},
    // The operand words are texts: a symbol called cpuid changes nothing for move.l.
    {"cpuid word beside a symbol cpuid", " seg32\ncpuid = 4\n move.l cpuid,r3|r2|r1|r0\n move.w cpuid,r0\n",
     "0f a2 66 a1 04 00 00 00"},
    {"undefined address in pass 2", " seg32\n nop\n move.l r0,nowhere.l\n", "", 286, 3},
    {"forward immediate too large for a byte", " seg32\n move.b #big,r0\nbig = 256\n", "", 175, 2},
    {"forward immediate too large for a word", " seg32\n move.w #big,(r3)\nbig = $10000\n", "", 181, 2},
    {"forward moveq too large", " seg32\n moveq.w #big,-(sp)\nbig = 256\n", "", 190, 2},
    {"lock is never taken by move", " seg32\n nop\n lock move.l r1,(r3)\n", "", 6, 3},
    {"too many operands", " seg32\n move.l r1,r0,r2\n", "", 346, 2},
    // Multiply, bit and system
    {"forward word immediate too large", " seg32\n muls.w #big,r3,r1\nbig = $12345\n", "", 197, 2},
    {"forward long immediate", " seg32\n muls.l #big,r3,r1\nbig = $12345\n", "69 d3 45 23 01 00"},
    {"forward quick immediate", " seg32\n mulsq.l #k,r3,r1\nk = 200\n", "6b d3 c8"},
    {"forward quick immediate too large", " seg32\n mulsq.w #k,r3,r1\nk = 300\n", "", 199, 2},
    {"forward prefetch hint", " seg32\n prefetch.b #h,(r3)\nh = 2\n", "0f 18 13"},
    {"forward prefetch hint out of range", " seg32\n prefetch.b #h,(r3)\nh = 4\n", "", 2180, 2},
    {"forward bit number too large", " seg16\n nop\n bchg.w #b,(r3.w)\nb = 256\n", "", 53, 3},
    {"lock taken by each statement", " seg32\n lock bset.l #5,(r3)\n lock bclr.l r1,(r3)\n",
     "f0 0f ba 2b 05 f0 0f b3 13"},
    {"lock left pending on a register", " seg32\n lock bset.l #5,(r3)\n lock bchg.l r1,r3\n", "", 6, 3},
    {"condition after a label", " seg32\nhere: sne.b r0\n sgt.b here\n", "0f 95 c0 0f 9f 05 00 00 00 00"},
    // Shifts and rotates
    // A symbol of value 1 is no "#1" text: the count byte stays, in both passes alike.
    {"forward count of one", " seg32\n rol.l #one,r0\none = 1\n nop\n", "c1 c0 01 90"},
    {"backward count of one", " seg32\none = 1\n rol.b #one,r0\n", "c0 c0 01"},
    {"two shifts in a row", " seg32\n lsl.l #1,r0\n lsl.l r2,r0\n", "d1 e0 d3 e0"},
    {"forward count too large", " seg32\n asr.l #big,r1\nbig = 256\n", "", 49, 2},
    {"forward byte count too large", " seg16\n nop\n rocl.b #big,(r3.w)\nbig = -129\n", "", 219, 3},
    {"forward double-shift count", " seg32\n dsl.l #n,r0<r1\nn = 8\n", "0f a4 d0 08"},
    {"forward double-shift count too large", " seg32\n dsr.w #n,r1>r0\nn = 300\n", "", 102, 2},
};
// clang-format on

TEST(MultiLine, SourcesAcrossLines) { check_source_cases(MULTI_LINE_CASES); }

}  // namespace
