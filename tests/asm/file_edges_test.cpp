// The built zvasm at the edges of its files: links, directories that take no new file, FIFOs,
// signals, closed output streams and long names. Whatever happens, no file of the user's is
// lost and no code file holds bytes of a failed run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "asm/core/report.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// Files in dir whose names begin with '.': the temporary code files.
std::vector<std::string> hidden_files(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".")) out.push_back(e.path().filename().string());
    return out;
}

unsigned mode_of(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777u; }

// One run of the program, started by hand so that its streams, its signals and its user can
// be set up as a caller would.
struct Spawn {
    Spawn(std::vector<std::string> a, fs::path d, fs::path o = {})
        : args(std::move(a)), dir(std::move(d)), out_dir(std::move(o)) {}
    std::vector<std::string> args;
    fs::path dir;
    fs::path out_dir;            // where stdout.txt and stderr.txt go (default: dir)
    bool closed_output = false;  // standard output and error: a pipe whose reader is gone
    std::vector<int> ignored;    // signals ignored by the caller
    bool unprivileged = false;   // run as nobody
    int signal_in_pass2 = 0;     // sent once the temporary code file exists
};

struct Outcome {
    int status = -1;  // exit status, or -signal
    std::string out;
    std::string err;
};

Outcome spawn(const Spawn& s) {
    int pipe_fds[2] = {-1, -1};
    if (s.closed_output) {
        // The reader is gone before the run starts: every write finds no reader.
        EXPECT_EQ(pipe(pipe_fds), 0);
        close(pipe_fds[0]);
    }
    const fs::path out_dir = s.out_dir.empty() ? s.dir : s.out_dir;
    const fs::path out_file = out_dir / "stdout.txt";
    const fs::path err_file = out_dir / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(s.dir.c_str()) != 0) _exit(126);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        if (s.closed_output) {
            dup2(pipe_fds[1], 1);
            dup2(pipe_fds[1], 2);
        } else {
            dup2(open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
            dup2(open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
        }
        for (int sig : s.ignored) signal(sig, SIG_IGN);
        if (s.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
        std::vector<char*> argv;
        std::string program = ZVASM_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> args = s.args;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (s.closed_output) close(pipe_fds[1]);
    if (s.signal_in_pass2 != 0) {
        // Stop the run once its temporary file is there, so the signal surely finds it in pass 2.
        for (int i = 0; i < 20000 && hidden_files(s.dir).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        kill(pid, SIGSTOP);
        EXPECT_FALSE(hidden_files(s.dir).empty()) << "the run was not caught in pass 2";
        kill(pid, s.signal_in_pass2);
        kill(pid, SIGCONT);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    Outcome o;
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? -WTERMSIG(st) : -1000;
    if (!s.closed_output) {
        o.out = read_file(out_file);
        o.err = read_file(err_file);
        fs::remove(out_file);
        fs::remove(err_file);
    }
    return o;
}

Outcome run_q(const fs::path& dir, const std::string& name) { return spawn({{"-q", name}, dir}); }

constexpr const char* GOOD = " nop\n nop\n";
constexpr const char* FAILS_IN_PASS1 = " nop\n dc.b 300\n";
constexpr const char* FAILS_IN_PASS2 = " nop\n br.b nowhere\n";

}  // namespace

// A code file under a symbolic link: the link stays, the file it leads to gets the program on
// success (keeping its mode) and is never removed by a failed run.
TEST(FileEdges, CodeFileBehindASymbolicLink) {
    struct Row {
        const char* what;
        const char* source;
        bool target_exists;
        int status;
        const char* target_after;  // nullptr: the target does not exist afterwards
        bool note;                 // standard error says the old file was left as it was
    };
    const Row rows[] = {
        {"failure in pass 1 leaves the target", FAILS_IN_PASS1, true, 1, "precious\n", true},
        {"failure in pass 2 leaves the target", FAILS_IN_PASS2, true, 1, "precious\n", true},
        {"success replaces the target's bytes", GOOD, true, 0, "\x90\x90", false},
        {"success through a dangling link creates the target", GOOD, false, 0, "\x90\x90", false},
        {"failure through a dangling link creates nothing", FAILS_IN_PASS2, false, 1, nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir d("zvasm-edges");
        write_file(d.path / "p.mac", row.source);
        fs::create_directory(d.path / "keep");
        if (row.target_exists) {
            write_file(d.path / "keep" / "other.bin", "precious\n");
            fs::permissions(d.path / "keep" / "other.bin", fs::perms::owner_read | fs::perms::owner_write);
        }
        fs::create_symlink("keep/other.bin", d.path / "p.com");
        Outcome o = run_q(d.path, "p");
        EXPECT_EQ(o.status, row.status) << o.err;
        EXPECT_TRUE(fs::is_symlink(d.path / "p.com"));
        EXPECT_EQ(fs::exists(d.path / "keep" / "other.bin"), row.target_after != nullptr);
        if (row.target_after != nullptr) {
            EXPECT_EQ(read_file(d.path / "keep" / "other.bin"), row.target_after);
        }
        if (row.target_exists) {
            EXPECT_EQ(mode_of(d.path / "keep" / "other.bin"), 0600u);
        }
        EXPECT_EQ(o.err.find("symbolic link") != std::string::npos, row.note) << o.err;
        EXPECT_EQ(hidden_files(d.path), std::vector<std::string>{});
        EXPECT_EQ(hidden_files(d.path / "keep"), std::vector<std::string>{});
    }
}

// A program replacing one of an earlier run keeps that file's mode.
TEST(FileEdges, ReplacedCodeFileKeepsItsMode) {
    TempDir d("zvasm-edges");
    write_file(d.path / "p.mac", GOOD);
    write_file(d.path / "p.com", "old");
    fs::permissions(d.path / "p.com", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(run_q(d.path, "p").status, 0);
    EXPECT_EQ(read_file(d.path / "p.com"), "\x90\x90");
    EXPECT_EQ(mode_of(d.path / "p.com"), 0600u);
}

// A directory that takes no new file (mode 555, an unprivileged user) with a writable old code
// file: a good run writes the program into it, a failed run leaves it as it was and says so.
TEST(FileEdges, DirectoryThatTakesNoNewFile) {
    struct Row {
        const char* what;
        const char* source;
        int status;
        bool program_written;
    };
    const Row rows[] = {
        {"a failed run leaves the old file", " blk.b 70000,$aa\n dc.w undefined_sym\n", 1, false},
        {"a good run writes the program", " blk.b 70000,$aa\n dc.w 0\n", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir d("zvasm-edges");
        const fs::path dir = d.path / "ro";
        fs::create_directory(dir);
        write_file(dir / "c.mac", row.source);
        write_file(dir / "c.lst", "");
        write_file(dir / "c.com", "earlier program");
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), geteuid() == 0 ? 0 : -1);
        for (const char* f : {"c.lst", "c.com"})
            fs::permissions(dir / f,
                            fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        Spawn s{{"-q", "c"}, dir, d.path};
        s.unprivileged = true;
        Outcome o = spawn(s);
        EXPECT_EQ(o.status, row.status) << o.err;
        const std::string code = read_file(dir / "c.com");
        if (row.program_written) {
            EXPECT_EQ(code.size(), 70002u);
            EXPECT_EQ(code.substr(0, 2), "\xaa\xaa");
        } else {
            EXPECT_EQ(code, "earlier program");
            EXPECT_NE(o.err.find("c.com: the code file of an earlier run could not be removed"), std::string::npos)
                << o.err;
        }
        EXPECT_EQ(hidden_files(dir), std::vector<std::string>{});
    }
}

// A signal that ends the run in pass 2 removes the temporary file first; a signal the caller
// ignores stays ignored, and SIGPIPE never ends the run.
TEST(FileEdges, SignalsInPass2) {
    struct Row {
        int sig;
        bool ignored_by_caller;
        int status;  // -sig: ended by the signal
    };
    const Row rows[] = {
        {SIGINT, false, -SIGINT},   {SIGTERM, false, -SIGTERM}, {SIGHUP, false, -SIGHUP},   {SIGQUIT, false, -SIGQUIT},
        {SIGUSR1, false, -SIGUSR1}, {SIGUSR2, false, -SIGUSR2}, {SIGALRM, false, -SIGALRM}, {SIGPIPE, false, 0},
        {SIGHUP, true, 0},          {SIGINT, true, 0},
    };
    std::string big;
    for (int i = 0; i < 400000; ++i) big += " move.l #$12345678,r1\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(strsignal(row.sig)) + (row.ignored_by_caller ? " (ignored by the caller)" : ""));
        TempDir d("zvasm-edges");
        write_file(d.path / "big.mac", big);
        Spawn s{{"-q", "big"}, d.path};
        s.signal_in_pass2 = row.sig;
        if (row.ignored_by_caller) s.ignored.push_back(row.sig);
        Outcome o = spawn(s);
        EXPECT_EQ(o.status, row.status) << o.err;
        EXPECT_EQ(hidden_files(d.path), std::vector<std::string>{});
        EXPECT_EQ(fs::exists(d.path / "big.com"), row.status == 0);
        if (row.status == 0) {
            EXPECT_EQ(fs::file_size(d.path / "big.com"), 400000u * 6u);
        }
    }
}

// With standard output and error a pipe nobody reads, a failed run still cleans up (no
// temporary file, no stale program) and ends with status 1; a good run with status 0.
TEST(FileEdges, ClosedOutputStreams) {
    struct Row {
        const char* source;
        std::vector<std::string> args;
        int status;
        bool program;
    };
    const Row rows[] = {
        {FAILS_IN_PASS2, {"-q", "p2"}, 1, false},
        {FAILS_IN_PASS2, {"p2"}, 1, false},
        {FAILS_IN_PASS1, {"p2"}, 1, false},
        {GOOD, {"p2"}, 0, true},
        {GOOD, {"--help"}, 1, true},
        {GOOD, {"--version"}, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.back() + ": " + printable(row.source));
        TempDir d("zvasm-edges");
        write_file(d.path / "p2.mac", row.source);
        write_file(d.path / "p2.com", "\x90\x90");  // an earlier run's program
        Spawn s{row.args, d.path};
        s.closed_output = true;
        EXPECT_EQ(spawn(s).status, row.status);
        EXPECT_EQ(fs::exists(d.path / "p2.com"), row.program);
        EXPECT_EQ(hidden_files(d.path), std::vector<std::string>{});
    }
}

// Help and version text that cannot be written is a failure.
TEST(FileEdges, HelpIntoAFullDevice) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        ProgramRun run = run_shell("/tmp", std::string("'") + ZVASM_BINARY + "' " + option + " > /dev/full");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.console.find("zvasm: cannot write to standard output"), std::string::npos) << run.console;
    }
}

// Every base name whose NAME.com is a valid file name works, up to the 255-byte limit.
TEST(FileEdges, LongBaseNames) {
    for (size_t length : {200u, 244u, 247u, 251u}) {
        SCOPED_TRACE(length);
        TempDir d("zvasm-edges");
        const std::string name(length, 'n');
        write_file(d.path / (name + ".mac"), GOOD);
        Outcome o = run_q(d.path, name);
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_EQ(read_file(d.path / (name + ".com")), "\x90\x90");
        EXPECT_EQ(hidden_files(d.path), std::vector<std::string>{});
    }
}

// Special files: a FIFO is never waited on (a source that is no regular file is code 1 at
// once; a FIFO as an output is refused as that output's creation); devices work as outputs;
// the listing and the code file as one file is refused before anything is written.
TEST(FileEdges, SpecialFilesAndOneFileUnderBothNames) {
    struct Row {
        const char* what;
        const char* make;  // shell commands run in the directory first
        int status;
        const char* report;  // begins the report line on standard output
        const char* after;   // a shell check that must succeed afterwards
    };
    const Row rows[] = {
        {"FIFO as the source", "rm k.mac; mkfifo k.mac", 1, "1 : Quelltextdatei", "test -p k.mac"},
        {"FIFO as the code file", "mkfifo k.com", 1, "4 : COM-Datei", "test -p k.com"},
        {"FIFO as the listing", "mkfifo k.lst", 1, "3 : Listdatei", "test -p k.lst && ! test -e k.com"},
        {"/dev/null as the code file", "ln -s /dev/null k.com", 0, "", "test -L k.com && test -s k.lst"},
        {"a full device as the listing", "printf old > k.com; ln -s /dev/full k.lst", 1,
         "351 : Fehler beim Schreiben der Listdatei", "test -L k.lst && ! test -e k.com"},
        {"/dev/null as the listing", "ln -s /dev/null k.lst", 0, "", "test -L k.lst && test -s k.com"},
        {"listing a link to the code file", "printf old > k.com; ln -s k.com k.lst", 1, "4 : COM-Datei",
         "test \"$(cat k.com)\" = old && test -L k.lst"},
        {"code file a link to the listing", "printf old > k.lst; ln -s k.lst k.com", 1, "4 : COM-Datei",
         "test \"$(cat k.lst)\" = old && test -L k.com"},
        {"listing a dangling link to the code file", "ln -s k.com k.lst", 1, "4 : COM-Datei",
         "! test -e k.com && test -L k.lst"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir d("zvasm-edges");
        write_file(d.path / "k.mac", GOOD);
        ASSERT_EQ(run_shell(d.path, row.make).status, 0);
        ProgramRun run = run_shell(d.path, std::string("timeout 20 '") + ZVASM_BINARY + "' -q k 2>/dev/null");
        EXPECT_EQ(run.status, row.status) << run.console;
        EXPECT_TRUE(run.console.starts_with(row.report)) << run.console;
        EXPECT_EQ(run_shell(d.path, row.after).status, 0) << row.after;
        EXPECT_EQ(hidden_files(d.path), std::vector<std::string>{});
    }
}

// A check that is no check ends the program loudly instead of passing for the normal end.
TEST(FileEdgesDeathTest, FatalErrorWithoutACheckFailsLoudly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto u = make_unit_asm(false, false);
    EXPECT_DEATH(fatal_error(*u->a, NO_CHECK), "internal error");
    EXPECT_DEATH(fatal_error(*u->a, RC_NORMAL_END), "internal error");
}

namespace {

// A source of `lines` empty lines and then `tail`, made as it is read.
struct ManyLines : InStream {
    uint64_t left;
    std::string tail;
    size_t tail_pos = 0;
    ManyLines(uint64_t lines, std::string t) : left(lines), tail(std::move(t)) {}
    ptrdiff_t read(uint8_t* buf, size_t n) override {
        if (left > 0) {
            size_t k = static_cast<size_t>(std::min<uint64_t>(left, n));
            std::memset(buf, '\n', k);
            left -= k;
            return static_cast<ptrdiff_t>(k);
        }
        size_t k = std::min(n, tail.size() - tail_pos);
        std::memcpy(buf, tail.data() + tail_pos, k);
        tail_pos += k;
        return static_cast<ptrdiff_t>(k);
    }
};

struct ManyLinesIo : MemoryIo {
    uint64_t lines;
    explicit ManyLinesIo(uint64_t n) : lines(n) {}
    std::unique_ptr<InStream> open_read(const std::string&) override {
        return std::make_unique<ManyLines>(lines, " dc.b 300\n");
    }
};

}  // namespace

// Lines are counted past 2^31 without wrapping, in the report and the diagnostic. (Some 30 s
// of reading empty lines; the sanitizer build, ten times slower, leaves it to the plain build.)
TEST(FileEdges, LineNumbersPastTwoToTheThirtyFirst) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "2^31 source lines take minutes under the sanitizers; the plain build runs this";
#endif
    const uint64_t lines = (uint64_t{1} << 31) + 2;
    ManyLinesIo io(lines);
    io.console_in = "t\n";
    AsmResult r = assemble_with(io, "t", RunOptions{true, "t", true});
    EXPECT_EQ(r.report.code, 90);
    EXPECT_EQ(r.report.line, static_cast<int64_t>(lines + 1));
    EXPECT_EQ(r.console, "90 : Byte-Wert zu gross in Zeile 2147483651\n");
    EXPECT_TRUE(r.errors.starts_with("t.mac:2147483651: error 90: Byte-Wert zu gross \u2014 ")) << r.errors;
}
