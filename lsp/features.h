// The editor features on one program's analysis: hover, go to definition, references,
// document symbols and completion. Lines and columns here are the editor's (from 0); the
// answers are LSP JSON.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lsp/analysis.h"
#include "lsp/scan.h"
#include "lsp/text.h"

struct SourceText {
    std::string text;
    LineIndex lines;
};

// A program as the features see it: its analysis and the texts of its files.
struct ProgramView {
    const Analysis& an;
    std::function<const SourceText*(int32_t file)> source;  // nullptr when the file cannot be read
    bool utf8 = false;
};

// A place in a file the editor asks about: a file of the program, a line and column from 0.
struct EditorPlace {
    int32_t file;
    uint32_t line;
    uint32_t column;
};

// A definition a name leads to: the file, the line (from 1) and the name defined there.
struct Target {
    int32_t file = -1;
    int64_t line = 0;
    std::string name;
    bool operator==(const Target&) const = default;
};

// The LSP range of a byte span of a line (line from 0).
nlohmann::json range_json(const ProgramView& view, int32_t file, uint32_t line, size_t begin, size_t end);
nlohmann::json location_json(const ProgramView& view, int32_t file, uint32_t line, size_t begin, size_t end);

// The definition a token of a line names, where one is known.
std::optional<Target> resolve_token(const ProgramView& view, int32_t file, uint32_t line, const Token& token);
// The definition sites recorded for a target (the same pass as the target's line), or nullptr.
const DefinitionSite* definition_site(const ProgramView& view, const Target& target);

nlohmann::json hover(const ProgramView& view, EditorPlace at);
nlohmann::json definition(const ProgramView& view, EditorPlace at);
nlohmann::json references(const ProgramView& view, EditorPlace at, bool include_declaration);
nlohmann::json document_symbols(const ProgramView& view, int32_t file);
nlohmann::json completion(const ProgramView& view, EditorPlace at);
