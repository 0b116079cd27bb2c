// The run of zvasm: the start-up dialogue, the files of both passes, and the report line and
// diagnostic at the end.
#include "asm/driver/run.h"

#include <memory>

#include "asm/core/output.h"
#include "asm/core/report.h"
#include "asm/driver/diagnose.h"
#include "asm/driver/pass.h"
#include "asm/front/reader.h"
#include "asm/front/sources.h"
#include "asm/front/symbols.h"

namespace {

constexpr size_t WRITE_BUFFER = 1 << 16;

constexpr std::string_view LETTER_ROWS[5] = {
    "   ZZZZZ   OOO   RRRR   V   V  EEEEE  N   N   AAA     ", "      Z   O   O  R   R  V   V  E      NN  N  A   A    ",
    "     Z    O   O  RRRR   V   V  EEEE   N N N  AAAAA    ", "    Z     O   O  R  R    V V   E      N  NN  A   A    ",
    "   ZZZZZ   OOO   R   R    V    EEEEE  N   N  A   A    ",
};

// One frame row: content placed at positions within 51 characters, between two '*'.
std::string frame_row(std::initializer_list<std::pair<size_t, std::string_view>> parts) {
    std::string content(51, ' ');
    for (const auto& [pos, text] : parts) content.replace(pos, text.size(), text);
    return "\n  *" + content + "*";
}

void print_banner(AsmState& a) {
    std::string banner = "\n  " + std::string(53, '*');
    banner += frame_row({});
    for (std::string_view row : LETTER_ROWS) banner += frame_row({{0, row.substr(0, 51)}});
    banner += frame_row({});
    banner += frame_row({{3, "ZORVENA"}});
    banner += frame_row({{3, "486"}, {31, "Version 0.39"}});
    banner += frame_row({{3, "Assembler"}, {33, "21.03.08"}});
    banner += frame_row({});
    banner += frame_row({});
    banner += "\n  " + std::string(53, '*');
    banner += "\n\n";
    print_string(a, banner);
}

// Reads the base name line: at most 8 characters are kept, the rest of the line is dropped.
// The end of the input ends the name like a line feed.
void read_base_name(AsmState& a) {
    std::string& name = a.base_name;
    name.clear();
    for (;;) {
        int32_t c = a.io->read_console_char();
        if (c == '\n' || c == -1 || c == '\r') break;
        if (name.size() < 8) name.push_back(static_cast<char>(c));
    }
}

std::string output_name(const AsmState& a, const char* ext) { return a.base_name + ext; }

void open_source(AsmState& a, ReportCode check, ReportCode read_check) {
    // A name with a NUL character in it names no file (the system would see only its start).
    if (a.base_name.find('\0') != std::string::npos) fatal_error(a, check);
    a.src.stream = a.io->open_read(a.base_name + ".mac");
    if (!a.src.stream) fatal_error(a, check);
    a.src.set_capacity(SOURCE_BUFFER_SIZE);
    sources_start_main(a, a.base_name + ".mac");
    reader_start_source(a);
    if (a.src.failed) fatal_error(a, read_check);
}

void open_output(AsmState& a, OutBuf& out, const char* ext, OutputKind kind, ReportCode check, ReportCode write_check) {
    out.stream = a.io->open_write(output_name(a, ext), kind);
    if (!out.stream) fatal_error(a, check);
    out.buf.resize(WRITE_BUFFER);
    out.len = 0;
    out.owner = &a;
    out.fail_report = write_check;
}

// "Normales Ende" may only follow complete files: the listing flushed and closed, the code
// file flushed, closed and in place under its name.
void finish_outputs(AsmState& a) {
    if (!a.lst.finish()) fatal_error(a, RC_LISTING_WRITE);
    if (!a.com.finish()) fatal_error(a, RC_CODE_WRITE);
}

// A name from the command line is taken whole; a trailing ".mac" is the source's own extension.
void take_given_name(AsmState& a, const std::string& name) {
    a.base_name = name;
    if (a.base_name.ends_with(".mac")) a.base_name.resize(a.base_name.size() - 4);
}

// The whole run; it returns at the normal end, and any check ends it through fatal_error.
void assemble(AsmState& a, const RunOptions& options) {
    print_banner(a);
    if (options.name_given) {
        take_given_name(a, options.name);
    } else {
        print_string(a, "\n\n  Filename (ohne .mac): ");
        a.io->flush_console();
        read_base_name(a);
    }
    open_source(a, RC_SOURCE_OPEN, RC_SOURCE_READ);
    init_symbols(a);
    start_pass(a, false);
    print_string(a, "\n Pass 1\n");
    run_pass(a);
    // Pass 1 reads every file pass 2 reads: the list of them is complete here.
    if (options.list_files) return;

    a.src.close();
    open_source(a, RC_SOURCE_REOPEN, RC_SOURCE_REREAD);
    // One file under both names (a link from one to the other) would lose the listing or the
    // program: refused as the file opened second, before either is written.
    if (a.io->same_output(output_name(a, ".lst"), output_name(a, ".com"))) fatal_error(a, RC_CODE_CREATE);
    open_output(a, a.lst, ".lst", OUTPUT_LISTING, RC_LISTING_CREATE, RC_LISTING_WRITE);
    open_output(a, a.com, ".com", OUTPUT_CODE, RC_CODE_CREATE, RC_CODE_WRITE);
    start_pass(a, true);
    print_string(a, " Pass 2\n");
    run_pass(a);
    dump_symbols(a);
    finish_outputs(a);
}

std::string report_text(const AsmState& a, const RunStop& stop) {
    return decimal_text(stop.code) + " : " + std::string(MessageTable[stop.message]) + " in Zeile " +
           decimal_text(a.line_number) + "\n";
}

void print_report(AsmState& a, const RunStop& stop) {
    if (!a.quiet)
        print_string(a, "\n\n" + report_text(a, stop));
    else if (stop.code != 0)
        a.io->write_console(report_text(a, stop));
}

// The file a failure is about, for the checks of the files themselves; nullptr for the checks
// of a source line.
const char* failed_file_extension(int32_t code) {
    auto is = [code](ReportCode check) { return code == REPORT_ROWS[check].code; };
    if (is(RC_SOURCE_OPEN) || is(RC_SOURCE_REOPEN)) return ".mac";
    if (is(RC_LISTING_CREATE) || is(RC_LISTING_WRITE)) return ".lst";
    if (is(RC_CODE_CREATE) || is(RC_CODE_WRITE)) return ".com";
    return nullptr;
}

// The diagnostic of the stop, in the form make, Vim's quickfix, Emacs and VS Code read:
// "NAME.mac:LINE: error CODE: MESSAGE — ..." with the source line, a caret and notes, or
// "NAME.com: error 4: ..." for a file.
Diagnostic stop_of_run(AsmState& a, const RunStop& stop) {
    if (const char* ext = failed_file_extension(stop.code)) {
        Diagnostic d;
        d.code = stop.code;
        d.file = output_name(a, ext);
        d.message = std::string(MessageTable[stop.message]);
        d.english = std::string(MessageEnglish[stop.message]);
        d.cause = std::string(REPORT_ROWS[stop.check].cause);
        d.notes.push_back("code " + std::to_string(d.code) + ": " + d.cause);
        return d;
    }
    std::string line = current_line_text(a);  // reads the rest of the line: before the source closes
    // Warnings of the failing line have no source line yet: they take it now.
    if (a.place.warnings_open != 0) complete_warnings(a);
    Diagnostic d = stop_diagnostic(a, stop, a.source_name, std::move(line));
    // A file that cannot be read is named: the one an include names, or the one being read.
    if (stop.code == REPORT_ROWS[RC_INCLUDE_OPEN].code) {
        d.token = a.include_name.empty() ? a.source_name : a.include_name;
        d.column_begin = d.column_end = -1;
    }
    // The includes that led to the file, innermost first; each waits past its include line.
    for (size_t i = a.includers.size(); i-- > 0;)
        d.notes.push_back("included from " + a.includers[i].name + ":" + decimal_text(a.includers[i].line_number - 1));
    return d;
}

// A make rule: the code file depends on every source file the program reads. Each file read is
// also a target without prerequisites, so that make goes on when one is no longer included.
std::string dependency_rule(const AsmState& a) {
    auto escaped = [](const std::string& name) {
        std::string out;
        for (char c : name) {
            if (c == '$')
                out += '$';
            else if (c == ' ' || c == '#')
                out += '\\';
            out += c;
        }
        return out;
    };
    std::string rule = escaped(output_name(a, ".com")) + ":";
    for (const std::string& file : a.files_read) rule += " " + escaped(file);
    rule += "\n";
    for (size_t i = 1; i < a.files_read.size(); ++i) rule += escaped(a.files_read[i]) + ":\n";
    return rule;
}

// A run that did not end normally leaves no code file: the open one is abandoned, and one
// from an earlier run is removed unless the source could not be opened at all (nothing was
// assembled) or the code file itself could not be created.
void abandon_outputs(AsmState& a, int32_t code) {
    a.src.close();
    a.lst.abandon();
    const bool source_not_read = code == REPORT_ROWS[RC_SOURCE_OPEN].code;
    const bool code_file_not_created = code == REPORT_ROWS[RC_CODE_CREATE].code;
    if (a.com.is_open())
        a.com.abandon();
    else if (!source_not_read && !code_file_not_created)
        a.io->remove_stale(output_name(a, ".com"));
}

}  // namespace

AsmReport run_assembler(AsmIo& io, const RunOptions& options) {
    auto a = std::make_unique<AsmState>();
    a->io = &io;
    a->quiet = options.quiet || options.list_files;
    a->warnings_off = options.no_warnings;
    a->watch = options.watch;
    RunStop stop;
    AsmReport report;
    std::string notes;
    if (!run_or_stop([&] { assemble(*a, options); }, &stop)) {
        report.diagnostics.push_back(stop_of_run(*a, stop));
        // The files are cleaned up before anything is printed: a closed standard output or
        // error cannot keep a failed run from removing what it must.
        if (!options.list_files) abandon_outputs(*a, stop.code);
        notes = a->io->take_notes();
    }
    a->src.close();
    // Warnings first, in the order of their lines, then the error that ended the run.
    report.diagnostics.insert(report.diagnostics.begin(), a->warnings.begin(), a->warnings.end());
    std::string errors;
    for (const Diagnostic& d : report.diagnostics) errors += format_diagnostic(d);
    errors += notes;
    if (!options.list_files) {
        print_report(*a, stop);
        if (!errors.empty()) a->io->write_error(errors);
    } else if (stop.code == 0) {
        a->io->write_console(dependency_rule(*a));
    } else {
        a->io->write_error(report_text(*a, stop) + errors);
    }
    io.flush_console();
    report.code = stop.code;
    report.message = stop.message;
    report.line = a->line_number;
    return report;
}
