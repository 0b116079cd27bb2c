// The residue check's own proof: a filter that keeps the key text and the input it read in
// static memory, as a program that forgot to wipe would. The check must report it.
#include <unistd.h>

#include <cstring>

namespace {
char kept_key[64];
unsigned char kept_data[4096];
}  // namespace

int main(int argc, char** argv) {
    std::strncpy(kept_key, argv[argc - 1], sizeof kept_key - 1);
    ssize_t n;
    while ((n = read(0, kept_data, sizeof kept_data)) > 0) {
        if (write(1, kept_data, static_cast<size_t>(n)) != n) return 1;
    }
    return n < 0 ? 1 : 0;
}
