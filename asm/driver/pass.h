// One pass over the source: the statement loop with conditional assembly and equates, and the
// one reset that starts a pass.
#pragma once

#include "asm/core/state.h"

// Starts a pass: the driver's own fields (pass, line counter, conditional state) and then each
// module's part through its own start-pass function. The symbol table's entries stay, and so
// does the reader's quote state: a quote left open in pass 1 is still open in pass 2.
void start_pass(AsmState& a, bool pass2);
// Reads and handles every statement to the end of the source; stops the run when the source
// ends inside an if block.
void run_pass(AsmState& a);
