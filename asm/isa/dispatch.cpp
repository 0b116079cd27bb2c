// The statement dispatch.
#include "asm/isa/dispatch.h"

#include "asm/isa/alu.h"
#include "asm/isa/bit.h"
#include "asm/isa/branch.h"
#include "asm/isa/directives.h"
#include "asm/isa/fixed.h"
#include "asm/isa/move.h"
#include "asm/isa/muldiv.h"
#include "asm/isa/port.h"
#include "asm/isa/reg_rm.h"
#include "asm/isa/rm_digit.h"
#include "asm/isa/shift.h"

// The segment mode set by seg16 and seg32 does not carry from one pass into the next.
void isa_start_pass(AsmState& a) { a.seg32 = false; }

void dispatch_statement(AsmState& a) {
    // Any statement word that fits the word limit also fits the text buffer.
    static_assert(TEXT_BUF > WORD_TEXT_MAX);
    // The word text is looked up among all families' statement words.
    const StatementWord* w = find_statement_word_in(a.word.data());
    if (w == nullptr) unknown_statement_word(a);
    // Directives are carried out again in pass 2; pass 2 may replay instructions.
    if (w->family == FAM_DIRECTIVE) a.replay.fixed = false;
    switch (w->family) {
    case FAM_DIRECTIVE: isa_directive(a, *w); break;
    case FAM_ALU: isa_alu(a, *w); break;
    case FAM_RM_DIGIT: isa_rm_digit(a, *w); break;
    case FAM_REG_RM: isa_reg_rm(a, *w); break;
    case FAM_FIXED: isa_fixed(a, *w); break;
    case FAM_MOVE: isa_move(a, *w); break;
    case FAM_RELATIVE: isa_relative(a, *w); break;
    case FAM_TRANSFER: isa_transfer(a, *w); break;
    case FAM_RETURN: isa_return(a, *w); break;
    case FAM_SHIFT: isa_shift(a, *w); break;
    case FAM_DOUBLE_SHIFT: isa_double_shift(a, *w); break;
    case FAM_BIT: isa_bit(a, *w); break;
    case FAM_MULDIV: isa_muldiv(a, *w); break;
    case FAM_PORT: isa_port(a, *w); break;
    // FAM_COUNT counts the families and has no handler, so it is reported as an unknown word.
    case FAM_COUNT: unknown_statement_word(a);
    }
}
