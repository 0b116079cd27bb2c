// zvdis's command line as a user meets it: options, the output file, and every failure (a bad
// option, an unreadable input, a write, flush, close or rename that fails) as exactly one line
// on standard error with status 2, leaving the file an earlier run wrote as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A command run by the shell in dir: its status, standard output and standard error apart.
struct Cli {
    int status = -1;
    std::string out, err;
};

Cli run_cli(const fs::path& dir, const std::string& command) {
    write_text(dir / "cmd.sh", command + "\n");
    const std::string line = "cd '" + dir.string() + "' && sh ./cmd.sh </dev/null >.out 2>.err";
    Cli r;
    const int st = std::system(line.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = read_text(dir / ".out");
    r.err = read_text(dir / ".err");
    return r;
}

const std::string ZVDIS = std::string("'") + ZVDIS_BINARY + "'";

// One line on standard error, beginning as expected; nothing when nothing is expected.
void expect_stderr(const Cli& r, const std::string& begins) {
    if (begins.empty()) {
        EXPECT_EQ(r.err, "");
        return;
    }
    EXPECT_EQ(r.err.rfind(begins, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
}

struct Dir {
    fs::path path;
    explicit Dir(const std::string& tag) {
        path = fs::temp_directory_path() / ("zvdis-" + tag + "-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
        fs::permissions(path, fs::perms::all);  // reachable by the unprivileged runs below
    }
    ~Dir() {
        std::error_code ec;
        fs::permissions(path / "ro", fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
};

}  // namespace

// Options and usage errors: the source on standard output (or in the -o file, with nothing on
// standard output), a usage error as one line on standard error and nothing on standard output.
TEST(ZvdisCli, OptionsAndUsageErrors) {
    Dir dir("cli");
    fs::create_directories(dir.path / "sub");
    write_text(dir.path / "hello.com", std::string("\xb4\x09\xcd\x21\xc3", 5));
    struct Row {
        std::string args;
        int status;
        const char* out_has;  // "" : standard output must be empty
        const char* err;      // the beginning of the one line on standard error, "" for none
    };
    const Row rows[] = {
        {"--help", 0, "Usage: zvdis", ""},
        {"--version", 0, "zvdis 0.39", ""},
        {"hello.com", 0, "trap #$21", ""},
        {"--org '$100' --listing hello.com", 0, "blk.b $100", ""},
        {"--seg32 -o out.mac hello.com", 0, "", ""},
        {"--frob hello.com", 2, "", "zvdis: unknown option '--frob'"},
        {"--org x hello.com", 2, "", "zvdis: --org needs a number"},
        {"missing.com", 2, "", "zvdis: cannot open 'missing.com': No such file"},
        {"sub", 2, "", "zvdis: cannot read 'sub': Is a directory"},
        {"", 2, "", "zvdis: no input file"},
        {"a.com b.com", 2, "", "zvdis: only one input file"},
        {"-o sub/none/x.mac hello.com", 2, "", "zvdis: cannot create 'sub/none/x.mac'"},
        {"-o sub hello.com", 2, "", "zvdis: cannot create 'sub'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        Cli r = run_cli(dir.path, ZVDIS + " " + row.args);
        EXPECT_EQ(r.status, row.status) << r.err;
        if (*row.out_has == 0) {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_NE(r.out.find(row.out_has), std::string::npos) << r.out;
        }
        expect_stderr(r, row.err);
    }
    // The -o file holds the source the command wrote: seg32, the DOS call, back to the bytes.
    const std::string written = read_text(dir.path / "out.mac");
    EXPECT_EQ(written.rfind("; zvdis: hello.com, 5 bytes, seg32", 0), 0u) << written;
    EXPECT_NE(written.find("\n        seg32\n"), std::string::npos) << written;
    EXPECT_NE(written.find("trap #$21"), std::string::npos) << written;
    EXPECT_EQ(run_cli(dir.path, ZVDIS + " --org '$100' hello.com > back.mac").status, 0);
    EXPECT_EQ(run_cli(dir.path, std::string("'") + ZVASM_BINARY + "' -q back").status, 0);
    EXPECT_EQ(read_text(dir.path / "back.com"), read_text(dir.path / "hello.com"));
}

// Every way writing can fail is status 2 with one line on standard error; the -o file an earlier
// run left is kept whole (the source goes to a temporary file renamed only at the end), no
// temporary file stays behind, and a link, a device or a pipe stays what it was.
TEST(ZvdisCli, WriteFailuresAndWhereTheOutputGoes) {
    Dir dir("write");
    std::string bin;
    for (int i = 0; i < 60000; ++i) bin.push_back(static_cast<char>((i * 7919u) >> 3));
    write_text(dir.path / "in.bin", bin);
    const std::string old = "old source\n";
    // A run without the privilege to ignore file permissions (the tests run as root in CI).
    const std::string plain_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    struct Row {
        const char* name;
        std::string command;
        int status;
        const char* err;        // the beginning of the one line on standard error, "" for none
        const char* file;       // a file to look at afterwards, or ""
        const char* file_must;  // "old": the earlier content; "source": a zvdis source; "input"
    };
    const Row rows[] = {
        {"a full device as standard output", ZVDIS + " in.bin > /dev/full", 2,
         "zvdis: cannot write standard output: No space left on device", "", ""},
        {"a full device as -o", ZVDIS + " -o /dev/full in.bin", 2,
         "zvdis: cannot write '/dev/full': No space left on device", "", ""},
        {"standard output closed", ZVDIS + " in.bin >&-", 2, "zvdis: cannot write standard output: Bad file", "", ""},
        {"a closed pipe, SIGPIPE ignored",
         "trap '' PIPE; { " + ZVDIS + " in.bin; echo $? > rc; } | head -c 1 > /dev/null; exit $(cat rc)", 2,
         "zvdis: cannot write standard output: Broken pipe", "", ""},
        {"help on a full device", ZVDIS + " --help > /dev/full", 2, "zvdis: cannot write standard output", "", ""},
        {"version on a closed output", ZVDIS + " --version >&-", 2, "zvdis: cannot write standard output", "", ""},
        {"a full file system (file size limit)",
         "echo 'old source' > full.mac; trap '' XFSZ; ulimit -f 16; " + ZVDIS + " -o full.mac in.bin", 2,
         "zvdis: cannot write 'full.mac': File too large", "full.mac", "old"},
        {"-o the input, failing", "cp in.bin self.bin; trap '' XFSZ; ulimit -f 16; " + ZVDIS + " -o self.bin self.bin",
         2, "zvdis: cannot write 'self.bin'", "self.bin", "input"},
        {"-o the input", "cp in.bin self2.bin; " + ZVDIS + " -o self2.bin self2.bin", 0, "", "self2.bin", "source"},
        {"-o into a read-only directory",
         "mkdir ro; echo 'old source' > ro/x.mac; chmod 555 ro; " + plain_user + ZVDIS + " -o ro/x.mac in.bin", 2,
         "zvdis: cannot create 'ro/x.mac': Permission denied", "ro/x.mac", "old"},
        {"-o a symbolic link",
         "echo 'old source' > real.mac; chmod 640 real.mac; ln -s real.mac link.mac; " + ZVDIS +
             " -o link.mac in.bin && test -L link.mac && test \"$(stat -c %a real.mac)\" = 640",
         0, "", "real.mac", "source"},
        {"-o a device", ZVDIS + " -o /dev/null in.bin && test -c /dev/null", 0, "", "", ""},
        {"-o a pipe", "mkfifo fo; cat fo > piped.mac & " + ZVDIS + " -o fo in.bin; s=$?; wait; test -p fo && exit $s",
         0, "", "piped.mac", "source"},
        {"a pipe with no writer as input", "mkfifo fi; timeout 20 " + ZVDIS + " fi > empty.mac", 0, "", "empty.mac",
         "source"},
        {"standard input as input", "cat in.bin | " + ZVDIS + " /dev/stdin > stdin.mac", 0, "", "stdin.mac", "source"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cli r = run_cli(dir.path, row.command);
        EXPECT_EQ(r.status, row.status) << r.err;
        expect_stderr(r, row.err);
        if (*row.file != 0) {
            const std::string got = read_text(dir.path / row.file);
            const std::string must = row.file_must;
            if (must == "old") {
                EXPECT_EQ(got, old);
            } else if (must == "input") {
                EXPECT_TRUE(got == bin);
            } else {
                EXPECT_EQ(got.rfind("; zvdis: ", 0), 0u) << got.substr(0, 200);
            }
        }
        for (const auto& entry : fs::recursive_directory_iterator(dir.path)) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name[0] == '.' && name != ".out" && name != ".err") << "a temporary file stayed: " << name;
        }
    }
}
