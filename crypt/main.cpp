// zvcrypt: encrypts or decrypts standard input to standard output with AES-256.
// Binds the filter to the command line and the standard streams; prints nothing but the
// texts that --help and --version ask for.
#include <cstdlib>
#include <string>
#include <string_view>

#include "crypt/platform.h"
#include "crypt/wipe.h"

namespace {

constexpr std::string_view USAGE_TEXT =
    "usage: zvcrypt [-] [*] KEY < input > output\n"
    "Encrypts ('-') or decrypts standard input to standard output with AES-256, in CBC mode\n"
    "or, with '*', in ECB mode. KEY is 44 Base64 characters, or the usual 43 and '=';\n"
    "every other character is skipped. Nothing else is printed.\n"
    "Exit status: 0 done, 1 a read or write failed, 2 no key or input too short.\n";

// The path this run takes: the fastest this processor has. A test build may name another in
// ZVCRYPT_CIPHER, so that every path goes through the whole program.
CipherPath chosen_path() {
    CipherPath path = cipher_best_path();
#if defined(ZV_CIPHER_FROM_ENVIRONMENT)
    const char* name = std::getenv("ZVCRYPT_CIPHER");
    CipherPath named = path;
    if (name != nullptr && cipher_path_by_name(name, named) && cipher_path_available(named)) path = named;
#endif
    return path;
}

// The version, then the cipher path this processor gets.
std::string version_text() {
    return std::string("zvcrypt " ZV_VERSION "\ncipher: ") + std::string(cipher_path_name(chosen_path())) + "\n";
}

int print_text(std::string_view text) {
    platform_prepare_streams();
    FdWriter output(1);
    bool written = output.write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return written ? FILTER_OK : FILTER_IO_FAILED;
}

// The whole run. Everything that touches the key text, the key or the data lives in this
// function's frame or below it, so that main can overwrite all of it once this has returned.
[[gnu::noinline]] int run(int argc, char** argv) {
    std::vector<std::string_view> arguments = platform_arguments(argc, argv);
    switch (command_request(arguments)) {
    case REQUEST_HELP: return print_text(USAGE_TEXT);
    case REQUEST_VERSION: return print_text(version_text());
    case REQUEST_FILTER: break;
    }
    KeyText text = parse_command_line(arguments);
    WipeOnExit<KeyText> wipe_text{text};
    platform_wipe_arguments(argc, argv);
    arguments.clear();
    if (text.collected == 0) return FILTER_BAD_INPUT;

    FilterMode mode = key_text_mode(text);
    AesKey key = key_from_text(text);
    wipe_memory(&text, sizeof text);
    Cipher cipher{};
    cipher_init(cipher, key, chosen_path());
    wipe_memory(key.data(), key.size());

    platform_prepare_streams();
    FdReader input(0);
    FdWriter output(1);
    FilterStatus status = run_filter(mode, cipher, platform_timestamp(), input, output);
    cipher_wipe(cipher);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The key is on the command line from the first instruction on.
    platform_protect_memory();
    int status = run(argc, argv);
    wipe_stack();
    // The vector registers still hold pieces of the key and the data. The exit handlers would
    // call the dynamic linker's lazy binder, which saves every register on the stack just
    // wiped; nothing is left for them to do (output goes out unbuffered), so leave without them.
    std::_Exit(status);
}
