// The files of a program: the path an include names, and the stack of the files being read.
#include "asm/front/sources.h"

#include <algorithm>
#include <vector>

#include "asm/core/report.h"
#include "asm/core/watch.h"
#include "asm/front/reader.h"

namespace {

// The separators of the name a file was opened by: only Windows reads '\' in a file name as one
// (elsewhere it is a character of the name). An include's own path takes both everywhere.
#ifdef _WIN32
constexpr const char* NAME_SEPARATORS = "/\\";
#else
constexpr const char* NAME_SEPARATORS = "/";
#endif

bool is_absolute(std::string_view path) {
    if (!path.empty() && path[0] == '/') return true;
#ifdef _WIN32
    const char d = path.size() >= 2 ? path[0] : 0;
    return ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) && path[1] == ':';
#else
    return false;
#endif
}

void note_file_read(AsmState& a, const std::string& name) {
    if (std::find(a.files_read.begin(), a.files_read.end(), name) == a.files_read.end()) a.files_read.push_back(name);
}

// Whether the file is one of those being read: an include of it would never end.
bool is_being_read(const AsmState& a, const std::string& name) {
    const std::string plain = plain_path(name);
    if (plain_path(a.source_name) == plain) return true;
    return std::any_of(a.includers.begin(), a.includers.end(),
                       [&](const SourceFile& f) { return plain_path(f.name) == plain; });
}

}  // namespace

std::string include_path(std::string_view including, std::string_view path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (is_absolute(p)) return p;
    const size_t slash = including.find_last_of(NAME_SEPARATORS);
    if (slash == std::string_view::npos) return p;
    return std::string(including.substr(0, slash + 1)) + p;
}

std::string plain_path(std::string_view path) {
    std::vector<std::string_view> parts;
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    while (!path.empty()) {
        const size_t end = std::min(path.find_first_of("/\\"), path.size());
        const std::string_view part = path.substr(0, end);
        path.remove_prefix(std::min(end + 1, path.size()));
        if (part.empty() || part == ".") continue;
        if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else
            parts.push_back(part);
    }
    std::string plain = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) plain += '/';
        plain += parts[i];
    }
    return plain;
}

void sources_start_main(AsmState& a, const std::string& name) {
    a.source_name = name;
    a.includers.clear();
    a.include_in.reset();
    a.include_name.clear();
    note_file_read(a, name);
}

void open_include(AsmState& a, std::string_view path) {
    a.include_name = include_path(a.source_name, path);
    if (a.includers.size() >= static_cast<size_t>(INCLUDE_MAX_DEPTH)) fatal_error(a, RC_INCLUDE_DEPTH);
    if (is_being_read(a, a.include_name)) fatal_error(a, RC_INCLUDE_CYCLE);
    // A name with a NUL character in it names no file (the system would see only its start).
    if (a.io != nullptr && a.include_name.find('\0') == std::string::npos)
        a.include_in = a.io->open_read(a.include_name);
    if (!a.include_in) fatal_error(a, RC_INCLUDE_OPEN);
    note_file_read(a, a.include_name);
}

void enter_include(AsmState& a) {
    if (!a.include_in) return;
    SourceFile& outer = a.includers.emplace_back();
    outer.name = std::move(a.source_name);
    outer.src = std::move(a.src);
    outer.line = a.line;
    outer.line_number = a.line_number;
    a.source_name = std::move(a.include_name);
    a.include_name.clear();
    a.src = SourceIn{};
    a.src.stream = std::move(a.include_in);
    a.src.set_capacity(SOURCE_BUFFER_SIZE);
    a.line_number = 1;
    a.line = SourceLine{};
    reader_start_source(a);
    if (a.watch) a.watch->file_changed(a, a.source_name);
    if (a.src.failed) fatal_error(a, RC_INCLUDE_READ);
}

bool leave_include(AsmState& a) {
    if (a.includers.empty()) return false;
    SourceFile& outer = a.includers.back();
    a.source_name = std::move(outer.name);
    a.src = std::move(outer.src);
    a.line = outer.line;
    a.line_number = outer.line_number;
    a.includers.pop_back();
    if (a.watch) a.watch->file_changed(a, a.source_name);
    return true;
}
