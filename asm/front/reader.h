// Source reader: characters with one look-ahead, comments, quotes and parentheses, case
// folding, and the statement-level readers (statement word, operand texts, line end).
#pragma once

#include <string>

#include "asm/core/state.h"

// A new pass reads the source from its start.
void reader_start_pass(AsmState& a);
int32_t read_raw_char(AsmState& a);
int32_t read_char(AsmState& a);
// Fills buf (TEXT_BUF characters) with the next operand text, squeezed; empty when none is left.
void read_operand_text(AsmState& a, char* buf);
void squeeze_operand(AsmState& a, char* buf);
// 0 at the end of the source, else 1 with the statement word in a.word. Labels in front of it
// are defined only when define_labels is set (not in a skipped conditional branch).
int32_t read_statement_word(AsmState& a, bool define_labels);
void skip_line(AsmState& a);
void end_statement(AsmState& a);
// The current source line as read, completed to its end without stopping the run; empty when
// no line is being read. For the diagnostic after the run has stopped.
std::string current_line_text(AsmState& a);

// The next operand of the statement in a.operand.
inline char* read_operand(AsmState& a) {
    read_operand_text(a, a.operand.data());
    return a.operand.data();
}
