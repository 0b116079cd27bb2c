// The tables of report codes for the README and the manual page, made from the registry.
#pragma once

#include <string>
#include <string_view>

// A Markdown table cell: a bare '|' escaped.
std::string markdown_cell(std::string_view text);
// roff text: a backslash written \e, '-' as \-, and no '.' or '\'' at the start of a line.
std::string roff_text(std::string_view text);

// The README section: one table of code, message and cause per group.
std::string report_codes_markdown();
// The manual page section, in roff.
std::string report_codes_roff();

// The text between the line holding `begin` and the line holding `end` (both excluded), or
// npos-free empty text when a marker is missing; `found` tells which.
std::string_view generated_part(std::string_view document, std::string_view begin, std::string_view end, bool* found);
// The document with the part between the markers replaced.
std::string replace_generated_part(std::string_view document, std::string_view begin, std::string_view end,
                                   std::string_view part);

inline constexpr std::string_view README_BEGIN = "<!-- report codes: generated from the registry";
inline constexpr std::string_view README_END = "<!-- end of report codes -->";
inline constexpr std::string_view MAN_BEGIN = ".\\\" report codes: generated from the registry";
inline constexpr std::string_view MAN_END = ".\\\" end of report codes";
