// The diagnostic of a run that stopped: the check's English cause, the token it did not
// understand with its columns, and the hints of what this language writes instead.
#pragma once

#include <string>

#include "asm/core/diagnostic.h"
#include "asm/core/report.h"

// The diagnostic of a stop on a source line (the line as read, completed to its end).
Diagnostic stop_diagnostic(const AsmState& a, const RunStop& stop, std::string file, std::string source_line);

// The notes of a stop: the words, registers, names and forms this language writes where the
// source wrote what another assembler takes. Adds to d.notes.
void add_hints(const AsmState& a, const RunStop& stop, Diagnostic& d);

// Edit distance of two short texts (insertions, deletions, substitutions, transpositions).
int32_t edit_distance(std::string_view x, std::string_view y);
