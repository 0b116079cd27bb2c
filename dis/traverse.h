// Separating code from data: the instructions reached from the entries by following branches,
// jumps and calls, then the stretches no path reaches that decode cleanly as code by a
// conservative rule; every other byte is data. Sets BYTE_START, BYTE_CODE and the labels of
// branch targets.
#pragma once

#include <span>

#include "dis/layout.h"
#include "dis/unit.h"

void find_code(std::span<const uint8_t> bytes, const DisassemblyOptions& options, Layout& layout, UnitReader& reader);
