" Vim syntax file
" Language:  zvasm (a 486 assembler with a 68000-style source language)
" Files:     *.mac
" The lines between BEGIN and END STATEMENT WORDS are written from the assembler's own word
" table by tools/editor_words.cpp (build the editor_words target); edit everything else here.

if exists('b:current_syntax')
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

" zvasm folds letters outside quotes, so case never matters.
syn case ignore
" Name characters are letters, digits, '_', '.' and '@'; with '.' a suffixed statement word such
" as move.l is one word, so \< and \k see it whole.
syn iskeyword 48-57,a-z,A-Z,_,.,@-@

" Operands. They come before the head items: where both match at the start of a line, the item
" defined last wins, and that must be the head item (a label such as _loop: is no operand).
syn match zvasmComment ";.*$"
syn region zvasmString start=+"+ end=+"+ oneline
syn region zvasmCharacter start=+'+ end=+'+ oneline
" Registers r0..r7, m0..m3, segment registers, sp, sr, control, debug and test registers, the
" descriptor-table registers; they may carry a size suffix, as in (r3.w).
syn match zvasmRegister "\<\%(r[0-7]\|m[0-3]\|s[0-367]\|sp\|sr\|cr[0-3]\|dr[0-7]\|tr[3-7]\|tr\|ldtr\|gdtr\|idtr\)\%([a-z0-9_@]\)\@!"
" The operand words of move.l: timestampcounter,r1|r0 and cpuid,r3|r2|r1|r0.
syn match zvasmOperandWord "\<\%(cpuid\|timestampcounter\)\%([a-z0-9_@]\)\@!"
syn match zvasmSegment "{s[0-367]}"
" Numbers: decimal, $hexadecimal and %binary ('$' and '%' alone are 0); a size suffix may follow.
syn match zvasmNumber "\<\d\+\%([a-z0-9_@]\)\@!"
syn match zvasmNumber "\$\x*\%([a-z0-9_@]\)\@!"
syn match zvasmNumber "%[01]*\%([a-z0-9_@]\)\@!"
" .b .w .l after a displacement, register or address, and the suffix of a statement word.
syn match zvasmSize "\%([a-z0-9_@]\)\@<=\.\%(bw\|bl\|wl\|ww\|ll\|b\|w\|l\)_\=\%([a-z0-9_@.]\)\@!"
syn match zvasmLocalName "\<_[a-z0-9_@]*"
syn match zvasmAnonName "\<@[a-z0-9_@]*"
syn match zvasmImmediate "#"
syn match zvasmOperator "[-+*/\\<>=!~&|^]"

" The head of a line: labels, a prefix word and then the statement word, an equate or one of
" if, else and endif. Each part hands on to the next through nextgroup, so a word is taken as
" a statement word only where zvasm reads one.
syn match zvasmLineStart "^\s*\ze[._@a-z]" nextgroup=@zvasmHead
syn cluster zvasmHead contains=zvasmUnknownWord,zvasmLabel,zvasmGlobalLabel,zvasmLocalLabel,zvasmAnonLabel,
      \zvasmEquate,zvasmGlobalEquate,zvasmPrefix,zvasmConditional,zvasmMnemonic,zvasmDirective

" Any word in the statement-word place that the word table does not hold (zvasm stops with
" "Unbekannter Opcode"). Defined first, so that every other head item that matches the same
" text wins over it.
syn match zvasmUnknownWord contained "[._@a-z]\k*\%(\k\|\s*[:=]\)\@!"

" name: a label of this label block; name:: global; _name: local to the last label; @name: may
" be defined again. More labels and a prefix word may follow on the line.
syn match zvasmLabel       contained "[.a-z][a-z0-9_@]*\s*:\%(\s*:\)\@!" nextgroup=@zvasmHead skipwhite
syn match zvasmGlobalLabel contained "[.a-z][a-z0-9_@]*\s*:\s*:" nextgroup=@zvasmHead skipwhite
syn match zvasmLocalLabel  contained "_[a-z0-9_@]*\s*:\%(\s*:\)\=" nextgroup=@zvasmHead skipwhite
syn match zvasmAnonLabel   contained "@[a-z0-9_@]*\s*:\%(\s*:\)\=" nextgroup=@zvasmHead skipwhite

" name = value (this label block) and name == value (global).
syn match zvasmEquate       contained "[._@a-z][a-z0-9_@]*\ze\s*=\%(=\)\@!"
syn match zvasmGlobalEquate contained "[._@a-z][a-z0-9_@]*\ze\s*=="

" A prefix word counts only when another word follows it on the line.
syn match zvasmPrefix contained "\%(rep_r2\|repeq_r2\|repne_r2\|lock\|word\|long\)\ze\s\+[._@a-z]"
      \ nextgroup=@zvasmHead skipwhite
syn match zvasmConditional contained "\%(if\|else\|endif\)\%(\k\|\s*[:=]\)\@!"

" BEGIN STATEMENT WORDS
syn match zvasmMnemonic contained "\<\%(add\|addc\|and\|asl\|asr\|bcc\|bcs\|beq\)\ze\.\%(b\|l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(bge\|bgt\|bhi\|bhs\|ble\|blo\|bls\|blt\)\ze\.\%(b\|l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(bmi\|bne\|bpc\|bpl\|bps\|br\|bvc\|bvs\)\ze\.\%(b\|l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(cas\|cmp\|dec\|divs\|divu\|eor\|exg\|in\)\ze\.\%(b\|l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(inc\|lsl\|lsr\|move\|muls\|mulu\|neg\|not\)\ze\.\%(b\|l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(or\|out\|rocl\|rocr\|rol\|ror\|sub\|subc\)\ze\.\%(b\|l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(tst\|xadd\)\ze\.\%(b\|l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(addcq\|addq\|andq\|bchg\|bclr\|bscf\|bscr\)\ze\.\%(l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(bset\|bsr\|btst\|chk\|cmpq\|dbeq\|dbf\|dbne\)\ze\.\%(l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(dsl\|dsr\|eorq\|ext\|lar\|ldsl\|lea\|link\)\ze\.\%(l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(movem\|moveq\|mulsq\|orq\|rte\|subcq\|subq\)\ze\.\%(l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(unlk\)\ze\.\%(l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(adj_asc_add\|adj_asc_div\|adj_asc_mul\|adj_asc_sub\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(adj_dec_add\|adj_dec_sub\|halt\|invl_cache\|invl_cache_wb\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(invl_tlb\|nop\|trap\|trapv\|wait\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(arpl\|verr\|verw\)\ze\.\%(w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(beqr2l\|beqr2w\|prefetch\|scc\|scs\|seq\|sge\)\ze\.\%(b\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(sgt\|shi\|shs\|sle\|slo\|sls\|slt\|smi\|sne\)\ze\.\%(b\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(spc\|spl\|sps\|svc\|svs\)\ze\.\%(b\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmDirective contained "\<\%(blk\)\ze\.\%(b\|l\|w\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(bswap\)\ze\.\%(l\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmDirective contained "\<\%(dc\)\ze\.\%(b\|bw\|l\|l_\|w\|w_\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmDirective contained "\<\%(even\|even16\|even4\|evencom\|include\|label_block\|list\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmDirective contained "\<\%(nolist\|odd\|seg16\|seg32\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(jmp\|jsr\)\ze\.\%(l\|w\|wl\|ww\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(movs\|movu\)\ze\.\%(bl\|bw\|wl\)\%(\k\|\s*[:=]\)\@!"
syn match zvasmMnemonic contained "\<\%(rts\)\ze\.\%(l\|ll\|w\|ww\)\%(\k\|\s*[:=]\)\@!"
" END STATEMENT WORDS

hi def link zvasmUnknownWord  Error
hi def link zvasmLabel        Label
hi def link zvasmGlobalLabel  Function
hi def link zvasmLocalLabel   Label
hi def link zvasmAnonLabel    Label
hi def link zvasmEquate       Constant
hi def link zvasmGlobalEquate Constant
hi def link zvasmPrefix       Keyword
hi def link zvasmConditional  PreCondit
hi def link zvasmMnemonic     Statement
hi def link zvasmDirective    PreProc
hi def link zvasmComment      Comment
hi def link zvasmString       String
hi def link zvasmCharacter    Character
hi def link zvasmRegister     Identifier
hi def link zvasmOperandWord  Identifier
hi def link zvasmSegment      Special
hi def link zvasmNumber       Number
hi def link zvasmSize         Type
hi def link zvasmLocalName    Label
hi def link zvasmAnonName     Label
hi def link zvasmImmediate    Special
hi def link zvasmOperator     Operator

let b:current_syntax = 'zvasm'
let &cpo = s:cpo_save
unlet s:cpo_save
