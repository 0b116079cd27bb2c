// Documents as the editor holds them: URIs and file names, the lines of a text, and positions
// in the editor's units (UTF-16 code units, or bytes when the client takes UTF-8 positions).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The name a document goes by in the assembler's file seam: the path of a file: URI (its
// escapes decoded), otherwise the URI itself (an unsaved "untitled:" document).
std::string key_of_uri(std::string_view uri);
// The file: URI of a path (an absolute path; other keys are URIs already).
std::string uri_of_key(std::string_view key);
// The folder part of a key, with its trailing '/' ("" when it has none).
std::string folder_of(std::string_view key);
// A path relative to a folder made absolute, with "." and ".." parts resolved.
std::string resolve_path(std::string_view folder, std::string_view path);

// The start of every line of a text; a line's text excludes its line feed and a carriage
// return before it.
struct LineIndex {
    std::vector<uint32_t> starts;
};
LineIndex index_lines(std::string_view text);
size_t line_count(const LineIndex& index);
std::string_view line_text(std::string_view text, const LineIndex& index, size_t line);

// A column in the editor's units from a byte column of the line, and back (clamped to the line).
uint32_t editor_column(std::string_view line, size_t byte_column, bool utf8_positions);
size_t byte_column(std::string_view line, uint32_t editor_col, bool utf8_positions);
