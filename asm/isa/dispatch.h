// The statement dispatch: the word in a.word to the walker of its family.
#pragma once

#include "asm/core/state.h"

// A new pass starts in the 16-bit segment mode.
void isa_start_pass(AsmState& a);
// Runs the handler of the word in a.word, or stops with "Unbekannter Opcode".
void dispatch_statement(AsmState& a);
