// The files of a program: the path an include names, and the stack of the files being read
// (the reader goes on in an included file and comes back to the line after its include).
#pragma once

#include <string>
#include <string_view>

#include "asm/core/state.h"

// The file an include of `path` reads from the file `including`: relative to that file's folder
// unless absolute, with '/' and '\' both taken as separators (written '/').
std::string include_path(std::string_view including, std::string_view path);
// The same file name with "." and empty parts dropped and "dir/.." parts taken out, for
// telling whether two names lead to the same file.
std::string plain_path(std::string_view path);

// Starts reading the main file, opened as a.src: depth 0, no include waiting.
void sources_start_main(AsmState& a, const std::string& name);
// The include directive: opens the file the path names from the file being read. The reader
// goes on in it with the next statement.
void open_include(AsmState& a, std::string_view path);
// The reader's side, before it reads a statement: enters a file an include opened. At the end
// of an included file, leave_include goes back to the file that included it and returns true;
// at the end of the main file it returns false.
void enter_include(AsmState& a);
bool leave_include(AsmState& a);
