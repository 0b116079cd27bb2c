// The reference text of every stem: "@stem|summary|flags" opens an entry, then one line per
// operand form: "operands | Intel form | opcode | example". Examples are assembled in seg32
// mode; the test of the reference proves their bytes and that each opcode stands in them. An
// example "-" is none (a form that needs another file).
#pragma once

#include <string_view>

// clang-format off
inline constexpr std::string_view REFERENCE_TEXT = R"(
@dc.b|bytes: values -128..255 and quoted texts|-
value,"text",... | db | - | dc.b "ok",13,10,0
@dc.bw|bytes stored as zero-extended words|-
value,"text",... | - | - | dc.bw "ab",1
@dc.w|words, little-endian|-
value,... | dw | - | dc.w $1234,-1
@dc.w_|words, big-endian|-
value,... | - | - | dc.w_ $1234
@dc.l|doublewords, little-endian|-
value,... | dd | - | dc.l $12345678
@dc.l_|doublewords, big-endian|-
value,... | - | - | dc.l_ 'ZVAS'
@blk|reserve count units (only the address moves), or fill them with a value|-
count | resb/resw/resd | - | blk.l 4
count,fill | times count db/dw/dd fill | - | blk.w 2,$ffff
@even|align the address to 2 (or to the given alignment, with a fill byte)|-
[alignment[,fill]] | align | - | even 4,$90
@even4|align the address to 4 with zero bytes|-
(none) | align 4 | - | even4
@even16|align the address to 16 with zero bytes|-
(none) | align 16 | - | even16
@evencom|align the code file position (not the address)|-
[alignment[,fill]] | - | - | evencom 2
@odd|make the address odd with one zero byte|-
(none) | - | - | odd
@list|switch the listing on again (nests)|-
(none) | list | - | list
@nolist|switch the listing off (nests)|-
(none) | nolist | - | nolist
@seg16|16-bit segment mode (the mode at the start)|-
(none) | bits 16 | - | seg16
@seg32|32-bit segment mode|-
(none) | bits 32 | - | seg32
@label_block|open a new scope for ordinary labels|-
(none) | - | - | label_block
@include|read another source file at this point, as if its text stood here|-
'path' | %include "path" | - | -
@add|add the source to the destination|O S Z A P C
#imm,r0 | add al/ax/eax, imm | 04 ib; 05 iw/id | add.l #5,r0
#imm,r/m | add r/m, imm | 80 /0 ib; 81 /0 iw/id | add.w #300,8.b(r3)
r,r/m | add r/m, r | 00 /r; 01 /r | add.b r1,(r3)
mem,r | add r, r/m | 02 /r; 03 /r | add.l 8.b(r3),r1
@addq|add a sign-extended byte|O S Z A P C
#imm8,r/m | add r/m, imm8 | 83 /0 ib | addq.l #-1,r1
@addc|add with carry|O S Z A P C
#imm,r0 | adc al/ax/eax, imm | 14 ib; 15 iw/id | addc.b #1,r0
#imm,r/m | adc r/m, imm | 80 /2 ib; 81 /2 iw/id | addc.l #5,r1
r,r/m | adc r/m, r | 10 /r; 11 /r | addc.l r1,r3
mem,r | adc r, r/m | 12 /r; 13 /r | addc.w (r3),r1
@addcq|add a sign-extended byte with carry|O S Z A P C
#imm8,r/m | adc r/m, imm8 | 83 /2 ib | addcq.l #1,(r3)
@sub|subtract the source from the destination|O S Z A P C
#imm,r0 | sub al/ax/eax, imm | 2C ib; 2D iw/id | sub.w #2,r0
#imm,r/m | sub r/m, imm | 80 /5 ib; 81 /5 iw/id | sub.b #1,m0
r,r/m | sub r/m, r | 28 /r; 29 /r | sub.l r1,r0
mem,r | sub r, r/m | 2A /r; 2B /r | sub.l (r3),r1
@subq|subtract a sign-extended byte|O S Z A P C
#imm8,r/m | sub r/m, imm8 | 83 /5 ib | subq.l #4,r7
@subc|subtract with borrow|O S Z A P C
#imm,r0 | sbb al/ax/eax, imm | 1C ib; 1D iw/id | subc.b #0,r0
#imm,r/m | sbb r/m, imm | 80 /3 ib; 81 /3 iw/id | subc.l #0,r1
r,r/m | sbb r/m, r | 18 /r; 19 /r | subc.l r3,r1
mem,r | sbb r, r/m | 1A /r; 1B /r | subc.b (r3),r1
@subcq|subtract a sign-extended byte with borrow|O S Z A P C
#imm8,r/m | sbb r/m, imm8 | 83 /3 ib | subcq.l #0,r1
@and|bitwise and|O=0 C=0 S Z P (A undefined)
#imm,r0 | and al/ax/eax, imm | 24 ib; 25 iw/id | and.b #$0f,r0
#imm,r/m | and r/m, imm | 80 /4 ib; 81 /4 iw/id | and.l #$ff00,r1
r,r/m | and r/m, r | 20 /r; 21 /r | and.l r1,(r3)
mem,r | and r, r/m | 22 /r; 23 /r | and.w (r3),r1
@andq|bitwise and with a sign-extended byte|O=0 C=0 S Z P (A undefined)
#imm8,r/m | and r/m, imm8 | 83 /4 ib | andq.l #-16,r7
@or|bitwise or|O=0 C=0 S Z P (A undefined)
#imm,r0 | or al/ax/eax, imm | 0C ib; 0D iw/id | or.b #$20,r0
#imm,r/m | or r/m, imm | 80 /1 ib; 81 /1 iw/id | or.b #1,(r3)
r,r/m | or r/m, r | 08 /r; 09 /r | or.l r1,r0
mem,r | or r, r/m | 0A /r; 0B /r | or.l (r3),r1
@orq|bitwise or with a sign-extended byte|O=0 C=0 S Z P (A undefined)
#imm8,r/m | or r/m, imm8 | 83 /1 ib | orq.w #1,r1
@eor|bitwise exclusive or|O=0 C=0 S Z P (A undefined)
#imm,r0 | xor al/ax/eax, imm | 34 ib; 35 iw/id | eor.b #$ff,r0
#imm,r/m | xor r/m, imm | 80 /6 ib; 81 /6 iw/id | eor.l #1,r1
r,r/m | xor r/m, r | 30 /r; 31 /r | eor.l r0,r0
mem,r | xor r, r/m | 32 /r; 33 /r | eor.b (r3),r1
@eorq|exclusive or with a sign-extended byte|O=0 C=0 S Z P (A undefined)
#imm8,r/m | xor r/m, imm8 | 83 /6 ib | eorq.l #-1,r1
@cmp|compare: the flags of destination minus source|O S Z A P C
#imm,r0 | cmp al/ax/eax, imm | 3C ib; 3D iw/id | cmp.b #'a',r0
#imm,r/m | cmp r/m, imm | 80 /7 ib; 81 /7 iw/id | cmp.l #1000,r1
r,r/m | cmp r/m, r | 38 /r; 39 /r | cmp.l r1,r0
mem,r | cmp r, r/m | 3A /r; 3B /r | cmp.l (r3),r0
(r6.l)+-{s1},(r5.l)+- | cmpsb/cmpsw/cmpsd | A6; A7 | repeq_r2 cmp.b (r6.l)+-{s1},(r5.l)+-
(r6.l)+-{s1},r0 | scasb/scasw/scasd | AE; AF | repne_r2 cmp.b (r6.l)+-{s1},r0
@cmpq|compare with a sign-extended byte|O S Z A P C
#imm8,r/m | cmp r/m, imm8 | 83 /7 ib | cmpq.l #0,(r3)
@tst|and without storing: the flags of source and destination|O=0 C=0 S Z P (A undefined)
#imm,r0 | test al/ax/eax, imm | A8 ib; A9 iw/id | tst.l #1,r0
#imm,r/m | test r/m, imm | F6 /0 ib; F7 /0 iw/id | tst.b #$80,(r3)
r,r/m | test r/m, r | 84 /r; 85 /r | tst.l r1,r1
@inc|add one|O S Z A P (C unchanged)
r/m | inc r/m | FE /0; FF /0 | inc.b (r3)
r (.w, .l) | inc r | 40+r | inc.l r1
@dec|subtract one|O S Z A P (C unchanged)
r/m | dec r/m | FE /1; FF /1 | dec.l (r3)
r (.w, .l) | dec r | 48+r | dec.w r2
@neg|two's complement|O S Z A P C
r/m | neg r/m | F6 /3; F7 /3 | neg.l r0
@not|one's complement|-
r/m | not r/m | F6 /2; F7 /2 | not.b m1
@s<cc>|set the byte to 1 when the condition holds, else to 0|-
r/m | setcc r/m8 | 0F 90+cc /0 | seq.b r0
@verr|verify a segment for reading|Z
r/m | verr r/m16 | 0F 00 /4 | verr.w r0
@verw|verify a segment for writing|Z
r/m | verw r/m16 | 0F 00 /5 | verw.w (r3)
@invl_tlb|invalidate the TLB entry of a page|-
mem | invlpg m | 0F 01 /7 | invl_tlb (r3)
@prefetch|prefetch the cache line (hint 0: nta, 1..3: t0..t2)|-
#hint,mem | prefetchnta/prefetcht0..t2 m | 0F 18 /hint | prefetch.b #1,(r3)
@movs|move with sign extension|-
r/m,r | movsx r, r/m8 / r/m16 | 0F BE /r; 0F BF /r | movs.bl (r3),r1
@movu|move with zero extension|-
r/m,r | movzx r, r/m8 / r/m16 | 0F B6 /r; 0F B7 /r | movu.wl r0,r1
@xadd|exchange and add|O S Z A P C
r,r/m | xadd r/m, r | 0F C0 /r; 0F C1 /r | lock xadd.l r1,(r3)
@lea|load the address of the memory operand|-
mem,r | lea r, m | 8D /r | lea.l 8.b(r3,r6*4),r1
@ldsl|load the segment limit|Z
r/m,r | lsl r, r/m | 0F 03 /r | ldsl.l r0,r1
@lar|load the access rights|Z
r,r/m | lar r, r/m | 0F 02 /r | lar.l r1,r0
@chk|check an index against bounds (interrupt 5 outside)|-
r,mem | bound r, m | 62 /r | chk.l r1,(r3)
@bscf|bit scan forward: the number of the lowest set bit|Z
r/m,r | bsf r, r/m | 0F BC /r | bscf.l r0,r1
@bscr|bit scan reverse: the number of the highest set bit|Z
r/m,r | bsr r, r/m | 0F BD /r | bscr.l (r3),r1
@arpl|adjust the requested privilege level of a selector|Z
r,r/m | arpl r/m16, r16 | 63 /r | arpl.w r1,r0
@exg|exchange two operands|-
r,r0 or r0,r (.w, .l) | xchg ax/eax, r | 90+r | exg.l r1,r0
r,r/m | xchg r/m, r | 86 /r; 87 /r | exg.b r1,(r3)
@cas|compare r0 with the operand and exchange|O S Z A P C
r0,r,r/m | cmpxchg r/m, r | 0F B0 /r; 0F B1 /r | lock cas.l r0,r1,(r3)
@nop|no operation|-
(none) | nop | 90 | nop
@halt|halt the processor until an interrupt|-
(none) | hlt | F4 | halt
@wait|wait for the coprocessor|-
(none) | wait | 9B | wait
@trapv|interrupt 4 when the overflow flag is set|-
(none) | into | CE | trapv
@invl_cache|invalidate the caches without writing them back|-
(none) | invd | 0F 08 | invl_cache
@invl_cache_wb|write back and invalidate the caches|-
(none) | wbinvd | 0F 09 | invl_cache_wb
@rte|return from an interrupt|all
(none) | iret / iretd | CF | rte.l
@adj_dec_add|decimal adjust after addition|S Z A P C (O undefined)
r0 | daa | 27 | adj_dec_add r0
@adj_dec_sub|decimal adjust after subtraction|S Z A P C (O undefined)
r0 | das | 2F | adj_dec_sub r0
@adj_asc_add|ASCII adjust after addition|A C
r0 | aaa | 37 | adj_asc_add r0
@adj_asc_sub|ASCII adjust after subtraction|A C
r0 | aas | 3F | adj_asc_sub r0
@adj_asc_mul|ASCII adjust after multiplication (base 10, or the given base)|S Z P
r0 | aam | D4 0A | adj_asc_mul r0
#base,r0 | aam imm8 | D4 ib | adj_asc_mul #16,r0
@adj_asc_div|ASCII adjust before division (base 10, or the given base)|S Z P
r0 | aad | D5 0A | adj_asc_div r0
#base,r0 | aad imm8 | D5 ib | adj_asc_div #16,r0
@unlk|release the stack frame (r7 = r4, pop r4)|-
r4 | leave | C9 | unlk.l r4
@bswap|reverse the byte order of a register|-
r | bswap r32 | 0F C8+r | bswap.l r1
@ext|sign-extend r0 into itself (cbw, cwde) or into the pair r1 and r0 (cwd, cdq)|-
r0 | cbw / cwde | 98 | ext.l r0
r0,r1|r0 | cwd / cdq | 99 | ext.w r0,r1|r0
@link|make a stack frame: push r4, r4 = r7, r7 -= size|-
r4,#size,#level | enter imm16, imm8 | C8 iw ib | link.l r4,#16,#0
@trap|software interrupt|-
#vector | int imm8 | CD ib | trap #$21
#3 | int3 | CC | trap #3
@move|move data: registers, memory, immediates, the stack, strings, flags, segment and system registers|- (sr: all)
#imm,r | mov r, imm | B0+r ib; B8+r iw/id | move.l #400,r0
#imm,mem | mov r/m, imm | C6 /0 ib; C7 /0 iw/id | move.w #1,8.b(r3)
r0,abs | mov moffs, al/ax/eax | A2; A3 | move.l r0,$1000
abs,r0 | mov al/ax/eax, moffs | A0; A1 | move.b $1000,r0
r,r/m | mov r/m, r | 88 /r; 89 /r | move.l r1,r3
mem,r | mov r, r/m | 8A /r; 8B /r | move.b (r3),m0
(r5.l)+-,r0 | lodsb/lodsw/lodsd | AC; AD | move.b (r5.l)+-,r0
r0,(r6.l)+-{s1} | stosb/stosw/stosd | AA; AB | rep_r2 move.l r0,(r6.l)+-{s1}
(r5.l)+-,(r6.l)+-{s1} | movsb/movsw/movsd | A4; A5 | rep_r2 move.b (r5.l)+-,(r6.l)+-{s1}
(r3.l,r0.b),r0 | xlat | D7 | move.b (r3.l,r0.b),r0
sr,m0 / m0,sr | lahf / sahf | 9F; 9E | move.b sr,m0
gdtr,mem / idtr,mem | sgdt / sidt | 0F 01 /0; 0F 01 /1 | move.l gdtr,(r3)
mem,gdtr / mem,idtr | lgdt / lidt | 0F 01 /2; 0F 01 /3 | move.l (r3),idtr
mem,sN|r | lds/les/lfs/lgs/lss r, m | C5 /r; C4 /r; 0F B4 /r; 0F B5 /r; 0F B2 /r | move.l (r3),s1|r1
(sp)+,r / r,-(sp) | pop r / push r | 58+r; 50+r | move.l r1,-(sp)
(sp)+,mem / mem,-(sp) | pop m / push m | 8F /0; FF /6 | move.l (r3),-(sp)
(sp)+,sr / sr,-(sp) | popf / pushf | 9D; 9C | move.l sr,-(sp)
#imm,-(sp) | push imm | 68 iw/id | move.l #$1000,-(sp)
sN,-(sp) / (sp)+,sN | push sreg / pop sreg | 1E, 06, 0F A0, ... | move.w s0,-(sp)
sN,r/m / r/m,sN | mov r/m, sreg / mov sreg, r/m | 8C /r; 8E /r | move.w r0,s0
r,crN / crN,r | mov cr, r / mov r, cr | 0F 22 /r; 0F 20 /r | move.l r0,cr0
r,drN / drN,r | mov dr, r / mov r, dr | 0F 23 /r; 0F 21 /r | move.l dr7,r0
r,trN / trN,r | mov tr, r / mov r, tr | 0F 26 /r; 0F 24 /r | move.l r0,tr6
ldtr,r/m / r/m,ldtr | sldt / lldt | 0F 00 /0; 0F 00 /2 | move.w r0,ldtr
cr0,r/m / r/m,cr0 (.w) | smsw / lmsw | 0F 01 /4; 0F 01 /6 | move.w cr0,r0
tr,r/m / r/m,tr | str / ltr | 0F 00 /1; 0F 00 /3 | move.w r0,tr
timestampcounter,r1|r0 | rdtsc | 0F 31 | move.l timestampcounter,r1|r0
cpuid,r3|r2|r1|r0 | cpuid | 0F A2 | move.l cpuid,r3|r2|r1|r0
@moveq|push a sign-extended byte|-
#imm8,-(sp) | push imm8 | 6A ib | moveq.l #5,-(sp)
@movem|push or pop all eight registers|-
r0-r7,-(sp) | pusha / pushad | 60 | movem.l r0-r7,-(sp)
(sp)+,r0-r7 | popa / popad | 61 | movem.l (sp)+,r0-r7
@b<cc>|branch when the condition holds (.b short, .w and .l near)|-
label | jcc rel8 | 70+cc cb | beq.b @
label | jcc rel16/rel32 | 0F 80+cc cw/cd | bne.l @
@br|branch always (.b short, .w and .l near)|-
label | jmp rel8 | EB cb | br.b @
label | jmp rel16/rel32 | E9 cw/cd | br.l @
@bsr|call a subroutine (near)|-
label | call rel16/rel32 | E8 cw/cd | bsr.l @
@dbeq|decrement r2; branch while it is not zero and the zero flag is clear|-
r2,label | loopne rel8 | E0 cb | dbeq.l r2,@
@dbne|decrement r2; branch while it is not zero and the zero flag is set|-
r2,label | loope rel8 | E1 cb | dbne.l r2,@
@dbf|decrement r2; branch while it is not zero|-
r2,label | loop rel8 | E2 cb | dbf.l r2,@
@beqr2w|branch when CX is zero|-
label | jcxz rel8 | E3 cb | beqr2w.b @
@beqr2l|branch when ECX is zero|-
label | jecxz rel8 | E3 cb | beqr2l.b @
@jmp|jump through an operand (.w, .l near) or far (.ww, .wl)|-
(r/m) | jmp r/m | FF /4 | jmp.l (r1)
(mem) (.ww, .wl) | jmp far m | FF /5 | jmp.wl ((r3))
selector:offset | jmp far ptr | EA cd cw | jmp.wl $8:$1000
@jsr|call through an operand (.w, .l near) or far (.ww, .wl)|-
(r/m) | call r/m | FF /2 | jsr.l (8.b(r3))
(mem) (.ww, .wl) | call far m | FF /3 | jsr.wl ((r3))
selector:offset | call far ptr | 9A cd cw | jsr.wl $8:$1000
@rts|return (.w, .l near; .ww, .ll far), optionally releasing bytes of arguments|-
(none) | ret / retf | C3; CB | rts.l
#bytes | ret imm16 / retf imm16 | C2 iw; CA iw | rts.l #8
@asl|shift left (the same instruction as lsl)|O S Z P C (A undefined)
#1,r/m | sal r/m, 1 | D0 /4; D1 /4 | asl.l #1,r0
#imm,r/m | sal r/m, imm8 | C0 /4 ib; C1 /4 ib | asl.w #4,r1
r2,r/m | sal r/m, cl | D2 /4; D3 /4 | asl.b r2,(r3)
@asr|shift right, keeping the sign|O S Z P C (A undefined)
#1,r/m | sar r/m, 1 | D0 /7; D1 /7 | asr.l #1,r0
#imm,r/m | sar r/m, imm8 | C0 /7 ib; C1 /7 ib | asr.w #4,r1
r2,r/m | sar r/m, cl | D2 /7; D3 /7 | asr.b r2,(r3)
@lsl|shift left|O S Z P C (A undefined)
#1,r/m | shl r/m, 1 | D0 /4; D1 /4 | lsl.l #1,r0
#imm,r/m | shl r/m, imm8 | C0 /4 ib; C1 /4 ib | lsl.w #4,r1
r2,r/m | shl r/m, cl | D2 /4; D3 /4 | lsl.b r2,(r3)
@lsr|shift right, zeros in|O S Z P C (A undefined)
#1,r/m | shr r/m, 1 | D0 /5; D1 /5 | lsr.l #1,r0
#imm,r/m | shr r/m, imm8 | C0 /5 ib; C1 /5 ib | lsr.w #4,r1
r2,r/m | shr r/m, cl | D2 /5; D3 /5 | lsr.b r2,(r3)
@rol|rotate left|O C
#1,r/m | rol r/m, 1 | D0 /0; D1 /0 | rol.l #1,r0
#imm,r/m | rol r/m, imm8 | C0 /0 ib; C1 /0 ib | rol.w #4,r1
r2,r/m | rol r/m, cl | D2 /0; D3 /0 | rol.b r2,(r3)
@ror|rotate right|O C
#1,r/m | ror r/m, 1 | D0 /1; D1 /1 | ror.l #1,r0
#imm,r/m | ror r/m, imm8 | C0 /1 ib; C1 /1 ib | ror.w #4,r1
r2,r/m | ror r/m, cl | D2 /1; D3 /1 | ror.b r2,(r3)
@rocl|rotate left through the carry|O C
#1,r/m | rcl r/m, 1 | D0 /2; D1 /2 | rocl.l #1,r0
#imm,r/m | rcl r/m, imm8 | C0 /2 ib; C1 /2 ib | rocl.w #4,r1
r2,r/m | rcl r/m, cl | D2 /2; D3 /2 | rocl.b r2,(r3)
@rocr|rotate right through the carry|O C
#1,r/m | rcr r/m, 1 | D0 /3; D1 /3 | rocr.l #1,r0
#imm,r/m | rcr r/m, imm8 | C0 /3 ib; C1 /3 ib | rocr.w #4,r1
r2,r/m | rcr r/m, cl | D2 /3; D3 /3 | rocr.b r2,(r3)
@dsl|double shift left: dest<src, the bits shifted in come from src|O S Z P C (A undefined)
#imm,r/m<r | shld r/m, r, imm8 | 0F A4 /r ib | dsl.l #4,r0<r1
r2,r/m<r | shld r/m, r, cl | 0F A5 /r | dsl.l r2,r0<r1
@dsr|double shift right: src>dest, the bits shifted in come from src|O S Z P C (A undefined)
#imm,r>r/m | shrd r/m, r, imm8 | 0F AC /r ib | dsr.l #4,r1>r0
r2,r>r/m | shrd r/m, r, cl | 0F AD /r | dsr.l r2,r1>r0
@btst|test a bit: the carry flag is its value|C
#bit,r/m | bt r/m, imm8 | 0F BA /4 ib | btst.l #3,r0
r,r/m | bt r/m, r | 0F A3 /r | btst.l r1,(r3)
@bset|set a bit (the carry flag is its old value); on sr: stc, sti, std|C
#bit,r/m | bts r/m, imm8 | 0F BA /5 ib | bset.l #3,r0
r,r/m | bts r/m, r | 0F AB /r | lock bset.l r1,(r3)
#0,sr / #9,sr / #10,sr | stc / sti / std | F9; FB; FD | bset.l #9,sr
@bclr|clear a bit (the carry flag is its old value); on sr: clc, clts, cli, cld|C
#bit,r/m | btr r/m, imm8 | 0F BA /6 ib | bclr.w #15,r1
r,r/m | btr r/m, r | 0F B3 /r | bclr.l r1,r0
#0,sr / #3,sr / #9,sr / #10,sr | clc / clts / cli / cld | F8; 0F 06; FA; FC | bclr.l #10,sr
@bchg|complement a bit (the carry flag is its old value); on sr: cmc|C
#bit,r/m | btc r/m, imm8 | 0F BA /7 ib | bchg.l #0,(r3)
r,r/m | btc r/m, r | 0F BB /r | bchg.l r1,r0
#0,sr | cmc | F5 | bchg.l #0,sr
@muls|signed multiply|O C (S Z A P undefined)
r/m,r0,m0|r0 (.b) | imul r/m8 | F6 /5 | muls.b r1,r0,m0|r0
r/m,r0,r1|r0 | imul r/m | F7 /5 | muls.l (r3),r0,r1|r0
r/m,r,r (the same r twice) | imul r, r/m | 0F AF /r | muls.l r2,r1,r1
#imm,r/m,r | imul r, r/m, imm | 69 /r iw/id | muls.l #1000,r2,r1
@mulsq|signed multiply by a sign-extended byte|O C (S Z A P undefined)
#imm8,r/m,r | imul r, r/m, imm8 | 6B /r ib | mulsq.l #10,r1,r1
@mulu|unsigned multiply|O C (S Z A P undefined)
r/m,r0,m0|r0 (.b) | mul r/m8 | F6 /4 | mulu.b r1,r0,m0|r0
r/m,r0,r1|r0 | mul r/m | F7 /4 | mulu.l r2,r0,r1|r0
@divs|signed divide|undefined
r/m,m0|r0 (.b) | idiv r/m8 | F6 /7 | divs.b r1,m0|r0
r/m,r1|r0 | idiv r/m | F7 /7 | divs.l (r3),r1|r0
@divu|unsigned divide|undefined
r/m,m0|r0 (.b) | div r/m8 | F6 /6 | divu.b r2,m0|r0
r/m,r1|r0 | div r/m | F7 /6 | divu.w r2,r1|r0
@in|read a port: an immediate port or r1 (DX), or the string form|-
#port,r0 | in al/ax/eax, imm8 | E4 ib; E5 ib | in.b #$60,r0
r1,r0 | in al/ax/eax, dx | EC; ED | in.w r1,r0
r1,(r6.l)+-{s1} | insb/insw/insd | 6C; 6D | rep_r2 in.b r1,(r6.l)+-{s1}
@out|write a port: an immediate port or r1 (DX), or the string form|-
r0,#port | out imm8, al/ax/eax | E6 ib; E7 ib | out.b r0,#$e9
r0,r1 | out dx, al/ax/eax | EE; EF | out.l r0,r1
(r5.l)+-,r1 | outsb/outsw/outsd | 6E; 6F | rep_r2 out.b (r5.l)+-,r1
)";
// clang-format on
