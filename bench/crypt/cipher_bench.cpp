// In-process throughput of the block-run operations on every cipher path the processor has
// (1 MiB per run), and of the whole filter on memory buffers: the paths the program does not
// pick here can only be measured here (bench/crypt/run.sh measures the programs).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypt/cipher.h"
#include "crypt/filter.h"

namespace {

// Each block-run benchmark works on one 1 MiB buffer per iteration (1 << 20 = 1,048,576 bytes).
constexpr size_t RUN_BYTES = size_t{1} << 20;

enum BenchOp { OP_ECB_ENCRYPT, OP_ECB_DECRYPT, OP_CBC_ENCRYPT, OP_CBC_DECRYPT };

// Indexed by BenchOp, so the names must stay in the enum's order.
constexpr const char* OP_NAMES[] = {"ECB_encrypt", "ECB_decrypt", "CBC_encrypt", "CBC_decrypt"};

Cipher bench_cipher(CipherPath path) {
    AesKey key{};
    // A fixed key pattern (key[0] = 1, key[1] = 8, ...) keeps every path and run on the same key.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
    Cipher cipher{};
    cipher_init(cipher, key, path);
    return cipher;
}

void bm_cipher(benchmark::State& state, CipherPath path, BenchOp op) {
    Cipher cipher = bench_cipher(path);
    std::vector<uint8_t> data(RUN_BYTES, 0xA5);
    // One chaining block serves all iterations; whatever the CBC calls leave in it carries into
    // the next run.
    AesBlock chain{};
    for (auto _ : state) {
        switch (op) {
        case OP_ECB_ENCRYPT: cipher_ecb_encrypt(cipher, data); break;
        case OP_ECB_DECRYPT: cipher_ecb_decrypt(cipher, data); break;
        case OP_CBC_ENCRYPT: cipher_cbc_encrypt(cipher, chain, data); break;
        case OP_CBC_DECRYPT: cipher_cbc_decrypt(cipher, chain, data); break;
        }
        // Keeps the compiler from dropping the cipher work whose result is never read.
        benchmark::DoNotOptimize(data.data());
    }
    // Throughput is iterations times 1 MiB, e.g. 100 iterations count 104,857,600 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RUN_BYTES));
}

class ZeroReader final : public ByteReader {
public:
    explicit ZeroReader(size_t total) : left_(total) {}
    // Hands out 0x3C bytes until the total is used up, then returns 0 on every later call.
    size_t read(std::span<uint8_t> into) override {
        size_t n = std::min(left_, into.size());
        std::memset(into.data(), 0x3C, n);
        left_ -= n;
        return n;
    }

private:
    size_t left_;
};

class NullWriter final : public ByteWriter {
public:
    bool write(std::span<const uint8_t> bytes) override {
        benchmark::DoNotOptimize(bytes.data());
        return true;
    }
};

// The whole filter (buffering, trailer handling) in ECB encryption over 16 MiB.
void bm_filter(benchmark::State& state, CipherPath path) {
    Cipher cipher = bench_cipher(path);
    const size_t total = size_t{16} << 20;
    for (auto _ : state) {
        // The five extra bytes leave the input short of a whole 16-byte block at the end, so the
        // filter's tail handling runs; they are not counted in the bytes processed.
        ZeroReader reader(total + 5);
        NullWriter writer;
        benchmark::DoNotOptimize(run_filter(MODE_ECB_ENCRYPT, cipher, 0, reader, writer));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

}  // namespace

int main(int argc, char** argv) {
    for (CipherPath path : cipher_available_paths()) {
        std::string name(cipher_path_name(path));
        // One benchmark per operation and per path, named "cipher/<path>/<operation>".
        for (BenchOp op : {OP_ECB_ENCRYPT, OP_ECB_DECRYPT, OP_CBC_ENCRYPT, OP_CBC_DECRYPT})
            benchmark::RegisterBenchmark(("cipher/" + name + "/" + OP_NAMES[op]).c_str(), bm_cipher, path, op)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("filter/" + name + "/ECB_encrypt").c_str(), bm_filter, path)
            ->Unit(benchmark::kMillisecond);
    }
    // Registration comes first so that command-line filters see every registered name.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
