// The directives: data, reservation and alignment, listing switches, segment mode and label
// blocks.
#pragma once

#include "asm/isa/words.h"

void isa_directive(AsmState& a, const StatementWord& w);
