// Source reader: characters with one look-ahead, comments, quotes and parentheses, case
// folding, and the statement-level readers (statement word, operand texts, line end).
#pragma once

#include <string>

#include "asm/core/state.h"

// Starts reading the source stream (just opened) at its first byte: the look-ahead holds it,
// no character is consumed yet. A failed read shows in a.src.failed.
void reader_start_source(AsmState& a);
// A new pass: no line read yet. The quote state stays: a quote or parenthesis left open at the
// end of pass 1 is still open when pass 2 begins.
void reader_start_pass(AsmState& a);
int32_t read_raw_char(AsmState& a);
int32_t read_char(AsmState& a);
// Fills buf (TEXT_BUF characters) with the next operand text, squeezed; empty when none is left.
// Returns the text's length.
int32_t read_operand_text(AsmState& a, char* buf);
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
