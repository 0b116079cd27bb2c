// zvdis: reads the command line and the binary, writes the source to standard output or a file.
// Exit status 0, or 2 with one line on standard error for a bad option or a file it cannot read
// or write.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "dis/files.h"
#include "dis/source.h"

namespace {

// Printed whole to standard output by --help, with exit status 0 unless that write fails.
constexpr std::string_view USAGE =
    "Usage: zvdis [--seg16 | --seg32] [--seg16-at OFF] [--seg32-at OFF] [--org N] [--entry OFF]\n"
    "             [--no-symbols] [--sweep] [--listing] [-o OUT.mac] FILE\n"
    "Writes the flat binary FILE as a zvasm source that assembles back into the same bytes.\n"
    "\n"
    "  --seg16        16-bit segment mode from offset 0 (the default)\n"
    "  --seg32        32-bit segment mode from offset 0\n"
    "  --seg16-at OFF 16-bit code from file offset OFF on (repeatable; OFF is also an entry)\n"
    "  --seg32-at OFF 32-bit code from file offset OFF on (repeatable; OFF is also an entry)\n"
    "  --org N        the address of the first byte (decimal, $hex or 0xhex; a DOS .com is $100)\n"
    "  --entry OFF    code starts at file offset OFF (repeatable; without it: offset 0)\n"
    "  --no-symbols   addresses in operands as numbers (branch targets keep their labels)\n"
    "  --sweep        read every byte as code, one instruction after the other\n"
    "  --listing      the file offset and the bytes of each statement in a trailing comment\n"
    "  -o OUT.mac     write the source to OUT.mac instead of standard output\n"
    "  --help         print this text\n"
    "  --version      print the version\n";

// Prints the message after "zvdis: " on standard error and returns 2, so main can return it
// straight as the exit status.
int fail(const std::string& message) {
    std::fprintf(stderr, "zvdis: %s\n", message.c_str());
    return 2;
}

// A number as decimal, $hex or 0xhex that fits in 32 bits.
bool parse_number(std::string_view text, uint32_t& value) {
    // "$1F" and "0x1F" read 31 in base 16, "31" in base 10; a bare "$" or "0x" leaves nothing and
    // is rejected.
    int base = 10;
    if (text.starts_with("$")) {
        text.remove_prefix(1);
        base = 16;
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        // 99 marks any other character, which then fails the base test below, so signs, spaces and
        // an "0x" after "$" are rejected.
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : 99;
        if (digit >= base) return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Checked after each digit, so v never exceeds 0xFFFFFFFF * 16 + 15 and the 64-bit
        // arithmetic cannot overflow; "0x100000000" fails here.
        if (v > 0xFFFFFFFFu) return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// Help and version text: a failed write is a failure too.
int print(std::string_view text) {
    // The empty name opens standard output; a write error only comes out through finish_output.
    SourceOut out;
    open_output("", out);
    write_output(out, text);
    return finish_output(out) ? 0 : fail(out.error);
}

}  // namespace

int main(int argc, char** argv) {
    DisassemblyOptions options;
    std::string input;
    std::string output;
    bool have_input = false;
    // Arguments are taken in order: --help and --version act where they stand, so an error in an
    // earlier argument wins and later ones are never read.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help") return print(USAGE);
        if (arg == "--version") return print(std::string("zvdis ") + ZV_VERSION + "\n");
        if (arg == "--seg16") {
            options.seg32 = false;
        } else if (arg == "--seg32") {
            options.seg32 = true;
        } else if (arg == "--listing") {
            options.listing = true;
        } else if (arg == "--no-symbols") {
            options.symbols = false;
        } else if (arg == "--sweep") {
            options.sweep = true;
        } else if (arg == "--org" || arg == "-o" || arg == "--entry" || arg == "--seg16-at" || arg == "--seg32-at") {
            // An option given last on the line has no value to take.
            if (i + 1 == argc) return fail("option " + std::string(arg) + " needs a value (try 'zvdis --help')");
            std::string_view value = argv[++i];
            uint32_t n = 0;
            if (arg == "-o") {
                output = std::string(value);
                continue;
            }
            if (!parse_number(value, n))
                return fail(std::string(arg) + " needs a number (decimal, $hex or 0xhex), not '" + std::string(value) +
                            "'");
            if (arg == "--org") options.origin = n;
            if (arg == "--entry") options.entries.push_back(n);
            if (arg == "--seg16-at" || arg == "--seg32-at") options.modes.push_back(ModeSwitch{n, arg == "--seg32-at"});
        } else if (arg.starts_with("-") && arg != "-") {
            return fail("unknown option '" + std::string(arg) + "' (try 'zvdis --help')");
        } else if (have_input) {
            return fail("only one input file may be given; also got '" + std::string(arg) + "'");
        } else {
            input = std::string(arg);
            have_input = true;
        }
    }
    // The input is read whole before the output is opened, so an unreadable input leaves any -o
    // file untouched.
    if (!have_input) return fail("no input file (try 'zvdis --help')");
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_input(input, bytes, error)) return fail(error);
    options.name = input;

    SourceOut out;
    // For a regular file the writes go to a temporary beside it; the target is not replaced until
    // finish_output.
    if (!open_output(output, out)) return fail(out.error);
    std::string buffer;
    // Room for 2 MiB of source reserved ahead of the run.
    buffer.reserve(1u << 21);
    // Each chunk the callback receives is written and then cleared, so the same string is
    // refilled; a write failure is kept in out and does not stop the run.
    disassemble(bytes, options, buffer, [&out](std::string& chunk) {
        write_output(out, chunk);
        chunk.clear();
    });
    // finish_output reports the first failed write, a failed close or a failed rename; then the
    // status is 2 and an existing -o file is left as it was.
    return finish_output(out) ? 0 : fail(out.error);
}
