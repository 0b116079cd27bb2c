// zvasm: reads the command line, binds the run to the real files and the console, and turns
// the report into the exit status (0 normal end, 1 an error, 2 a usage error).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "asm/driver/file_io.h"
#include "asm/driver/run.h"

namespace {

constexpr std::string_view USAGE =
    "Usage: zvasm [-q] [-w] [NAME]\n"
    "       zvasm --deps NAME\n"
    "Assembles NAME.mac into the flat binary NAME.com and the listing NAME.lst.\n"
    "Without NAME, zvasm asks for the base name (at most 8 characters are used).\n"
    "\n"
    "  NAME          the source, with or without .mac; a path is allowed\n"
    "  -q, --quiet   print nothing on success; on failure only the report line\n"
    "                and the diagnostic on standard error\n"
    "  -w, --no-warnings  no warnings on standard error\n"
    "  --deps        assemble nothing: print a make rule naming the source files\n"
    "                NAME.com depends on (NAME.mac and the files it includes)\n"
    "  --help        print this text\n"
    "  --version     print the version\n"
    "\n"
    "A failed run prints NAME.mac:LINE: error CODE: MESSAGE, its English, the source\n"
    "line and notes on standard error; warnings (NAME.mac:LINE: warning: ...) change\n"
    "nothing else. The statement words: man zvasm-instructions.\n"
    "Exit status: 0 after \"Normales Ende\", 1 after an error, 2 after a usage error.\n";

// --help and --version: a text that cannot be written is a failure, not a success.
int print_text(std::string_view text) {
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    ok = std::fflush(stdout) == 0 && ok;
    if (ok) return 0;
    std::fprintf(stderr, "zvasm: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

int usage_error(std::string_view message, std::string_view argument) {
    std::fprintf(stderr, "zvasm: %.*s '%.*s' (try 'zvasm --help')\n", static_cast<int>(message.size()), message.data(),
                 static_cast<int>(argument.size()), argument.data());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A closed standard output or error makes a write fail instead of ending the process: the
    // files are what a run makes, and a run that fails still cleans up and reports status 1.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    RunOptions options;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && (arg == "-q" || arg == "--quiet")) {
            options.quiet = true;
        } else if (!options_end && (arg == "-w" || arg == "--no-warnings")) {
            options.no_warnings = true;
        } else if (!options_end && arg == "--deps") {
            options.list_files = true;
        } else if (!options_end && arg == "--help") {
            return print_text(USAGE);
        } else if (!options_end && arg == "--version") {
            return print_text("zvasm " ZV_VERSION "\n");
        } else if (!options_end && arg.starts_with("-")) {
            return usage_error("unknown option", arg);
        } else if (options.name_given) {
            return usage_error("only one source name may be given; also got", arg);
        } else {
            options.name_given = true;
            options.name = std::string(arg);
        }
    }
#ifdef SIGXFSZ
    // Past a file-size limit a write then fails and the run reports it, instead of the process
    // being killed with its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (options.list_files && !options.name_given) return usage_error("a source name must be given with", "--deps");
    FileIo io;
    AsmReport report = run_assembler(io, options);
    return report.code == 0 ? 0 : 1;
}
