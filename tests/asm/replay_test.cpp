// Pass 2 replaying what pass 1 noted: every run must leave what reading and encoding each
// statement again leaves. A source read one byte at a time has no short line in the buffer, so
// nothing is noted or replayed: that run is the measure for the one read whole.
#include <gtest/gtest.h>

#include <random>

#include "asm/core/replay.h"
#include "asm/front/line_scan.h"
#include "support.h"

using namespace std::literals;

namespace {

struct ReplayCase {
    const char* name;
    std::string source;
    int32_t code = 0;  // how the run ends
};

// clang-format off
const ReplayCase REPLAY_CASES[] = {
    {"plain instructions", " nop\n move.l (r1),r2\n add.w #$1234,-5.b(r3)\n movu.bw (r5.w){s3},r1\n"},
    {"one line in both modes", " move.l (r1),r2\n seg32\n move.l (r1),r2\n seg16\n move.l (r1),r2\n"},
    {"forward symbol", " move.l #fwd,r1\n add.l #fwd,(r2)\nfwd = 5\n nop\n"},
    {"address counter", " move.l #@,r1\n nop\n move.l #@,r1\n"},
    {"labels and branches", "top: nop\n@l: addq.l #1,r0\n bne.b @l\n beq.l top\n dbf.l r2,@l\n br.b next\n bsr.l top\nnext: nop\n"},
    {"labels before instructions", "a1: move.l (r1),r2\n_a: nop\ng1:: add.w #1,r3\n@b: lock add.l r1,(r2)\na2:  a3: nop\n dc.l a1,g1,a2,a3\n"},
    {"branches to numbers after a statement pass 2 makes longer", " move.l fwd,r1\n br.b $20\n beq.l $40\n bsr.l $80\n nop\nfwd = $12345\n"},
    {"prefix words", " lock add.l r1,(r2)\n rep_r2 move.b (r5.l)+-,(r6.l)+-{s1}\n nop\n"},
    {"listing wraps", " add.l #$12345678,$12345678(r1,r2*4)\n add.l #$12345678,$12345678(r1,r2*4)\n nop\n"},
    {"indirect jumps", " jmp.w (127.b(r5))\n jsr.l ((r3,r5))\n jmp.w (r1)\n"},
    {"warnings", " add.b r1,(r0)\n add.b r1,(r0)\n move.l 5,r1\n move.l 5,r1\n"},
    {"blk then code", " nop\n blk.b 4\n nop\n nop\n"},
    {"listing off", " nop\n nolist\n nop\n move.l (r1),r2\n list\n nop\n"},
    {"conditionals", " if 1\n nop\n else\n bclr.l #10,sr\n endif\n if 0\n nop\n endif\n nop\n"},
    {"quotes and comments", " dc.b 'a;b'\n nop ; comment, with 'quote\n; alone\n\n move.l #'ab',r1\n"},
    {"long line", " add.l #$12345678,$12345678(r1,r2*4)" + std::string(40, ' ') + "; long\n nop\n"},
    {"carriage returns and tabs", " nop\r\n\tnop\n nop\r\n nop\n"},
    {"no line feed at the end", " nop\n nop\n nop\n nop\n nop\n nop\n nop\n nop\n nop\n nop\n nop\n nop\n nop\n nop\n nop\n nop\n nop"},
    {"error in pass 2", " nop\n move.l #fwd,r1\n nop\n dc.b fwd\nfwd = 300\n", 90},
};
// clang-format on

// Lines are noted and replayed only where the buffer holds 64 bytes behind them: this comment
// line at the end of a source lets every line before it in.
const std::string TAIL = ";" + std::string(70, '-') + "\n";

AsmResult assemble_read(const std::string& source, size_t chunk, bool warnings) {
    MemoryIo io;
    load_source(io, source);
    if (chunk != 0) io.read_chunk["t.mac"] = chunk;
    RunOptions options;
    options.no_warnings = !warnings;
    return assemble_with(io, "t", options);
}

}  // namespace

TEST(Replay, ReplayedRunsLeaveWhatReadingAgainLeaves) {
    for (const ReplayCase& c : REPLAY_CASES) {
        const std::string source = c.source.back() == '\n' ? c.source + TAIL : c.source;
        for (bool warnings : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (warnings ? "" : ", -w"));
            const AsmResult replayed = assemble_read(source, 0, warnings);
            EXPECT_EQ(replayed.report.code, c.code) << replayed.console;
            expect_same_run(replayed, assemble_read(source, 1, warnings));
        }
    }
}

// Included lines: the listing marks them, and the notes go on across the file changes.
TEST(Replay, IncludedFilesReplayAsTheyRead) {
    AsmResult runs[2];
    for (size_t chunk : {size_t{0}, size_t{1}}) {
        MemoryIo io;
        load_source(io, " nop\n include 'inc.mac'\n move.l (r1),r2\n include 'inc.mac'\n nop\n" + TAIL);
        io.files["inc.mac"] = " move.l (r1),r2\n add.w #1,r3\n" + TAIL;
        if (chunk != 0) io.read_chunk["t.mac"] = io.read_chunk["inc.mac"] = chunk;
        runs[chunk] = assemble_with(io, "t");
    }
    const AsmResult& r = runs[0];
    EXPECT_EQ(r.report.code, 0);
    EXPECT_EQ(hex_bytes(r.code), "90 67 66 8b 0a 81 c3 01 00 67 66 8b 0a 67 66 8b 0a 81 c3 01 00 90");
    EXPECT_NE(r.listing.find("00000009: 00000009: 67 66 8b 0a          move.l (r1),r2\n"), std::string::npos);
    EXPECT_NE(r.listing.find("0000000d: 0000000d: 67 66 8b 0a        + move.l (r1),r2\n"), std::string::npos);
    expect_same_run(runs[0], runs[1]);
}

namespace {

// A source whose text changes between the passes: the second open reads `second`.
struct ChangingIo : MemoryIo {
    std::string second;
    int opens = 0;
    std::unique_ptr<InStream> open_read(const std::string& name) override {
        if (name == "t.mac" && ++opens == 2) files[name] = second;
        return MemoryIo::open_read(name);
    }
};

AsmResult assemble_changing(const std::string& first, const std::string& second, size_t chunk) {
    ChangingIo io;
    load_source(io, first);
    io.second = second;
    if (chunk != 0) io.read_chunk["t.mac"] = chunk;
    return assemble_with(io, "t");
}

}  // namespace

// Pass 2 reads the file again: a line that is not the one pass 1 noted is read, never replayed.
TEST(Replay, ChangedLinesAreReadAgain) {
    const std::string first = " nop\n move.l (r1),r2\n nop\n nop\n" + TAIL;
    const std::string same_size = " nop\n move.l (r2),r1\n nop\n bclr.l #10,sr\n" + TAIL;
    const AsmResult changed = assemble_changing(first, same_size, 0);
    EXPECT_EQ(hex_bytes(changed.code), "90 67 66 8b 11 90 fc");
    expect_same_run(changed, assemble_changing(first, same_size, 1));
    const std::string labelled = " nop\nl1: move.l (r1),r2\n nop\n nop\n" + TAIL;
    const std::string relabelled = " nop\nl1: move.l (r2),r1\n nop\n nop\n" + TAIL;
    const AsmResult label_changed = assemble_changing(labelled, relabelled, 0);
    EXPECT_EQ(hex_bytes(label_changed.code), "90 67 66 8b 11 90 90");
    expect_same_run(label_changed, assemble_changing(labelled, relabelled, 1));
    const std::string other = " move.l (r1),r2\n nop\n nop\n" + TAIL;
    expect_same_run(assemble_changing(first, other, 0), assemble_changing(first, other, 1));
}

// The notes written and read back in order: statements without a note between them, notes of
// every size, chunk after chunk up to the limit, and nothing past it.
TEST(Replay, NotesReadBackAsWritten) {
    ReplayLog log;
    replay_start_pass(log, false, true);
    std::mt19937 rng(7);
    struct Written {
        int64_t statement;
        uint64_t hash;
        std::vector<uint8_t> sizes;
        std::vector<uint8_t> code;
    };
    std::vector<Written> written;
    const uint8_t unit_sizes[] = {1, 2, 4};
    while (!log.full) {
        ++log.statement;
        if (rng() % 1024 == 0) log.statement += rng() % 5000;  // a long stretch without notes
        if (rng() % 3 == 0) continue;                          // a statement that is not noted
        log.fixed = true;                                      // as the pass loop sets it for an instruction
        log.units.n = 0;
        log.units.bytes = 0;
        Written w{log.statement, rng() | 1u, {}, {}};
        const int32_t n = 1 + static_cast<int32_t>(rng() % (REPLAY_UNITS_MAX + 2));
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t size = unit_sizes[rng() % 3];
            const uint32_t value = rng();
            replay_note_units(log, &value, &size, 1, size);
            w.sizes.push_back(size);
            for (int32_t k = 0; k < size; ++k) w.code.push_back(static_cast<uint8_t>(value >> (8 * k)));
        }
        // More units than a note holds clear `fixed`: the statement is not noted.
        EXPECT_EQ(log.fixed, n <= REPLAY_UNITS_MAX);
        if (!log.fixed) continue;
        const int64_t notes = log.notes;
        replay_note(log, w.hash);
        if (log.notes > notes) written.push_back(w);
    }
    EXPECT_EQ(log.chunks.size(), REPLAY_CHUNKS_MAX);
    const int64_t statements = log.statement;
    replay_start_pass(log, true, true);
    ASSERT_TRUE(log.replaying);
    size_t next = 0;
    for (int64_t s = 1; s <= statements + 10; ++s) {
        if (!replay_due(log)) continue;
        ASSERT_LT(next, written.size());
        const Written& w = written[next++];
        ASSERT_EQ(s, w.statement);
        ReplayView view;
        replay_take(log, view);
        ASSERT_EQ(view.hash, w.hash);
        ASSERT_EQ(view.n, static_cast<int32_t>(w.sizes.size()));
        ASSERT_EQ(view.bytes, static_cast<int32_t>(w.code.size()));
        EXPECT_TRUE(std::equal(w.sizes.begin(), w.sizes.end(), view.size));
        EXPECT_TRUE(std::equal(w.code.begin(), w.code.end(), view.code));
    }
    EXPECT_EQ(next, written.size());
}

// The line hash counts the line's bytes and the mode, nothing behind the line; a change of one
// byte anywhere, or of the length, changes it.
TEST(Replay, LineHashSeesEveryByteOfTheLine) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> line(72);
        for (uint8_t& b : line) b = static_cast<uint8_t>(rng());
        const int32_t n = 1 + static_cast<int32_t>(rng() % 64);
        const uint64_t h = line_hash(line.data(), n, 0);
        EXPECT_NE(h, 0u);
        EXPECT_NE(line_hash(line.data(), n, 0x10000), h);
        if (n < 64) {
            EXPECT_NE(line_hash(line.data(), n + 1, 0), h);
        }
        std::vector<uint8_t> behind = line;
        for (size_t i = static_cast<size_t>(n); i < behind.size(); ++i) behind[i] ^= 0x5a;
        EXPECT_EQ(line_hash(behind.data(), n, 0), h);
        std::vector<uint8_t> one = line;
        one[rng() % static_cast<size_t>(n)] ^= static_cast<uint8_t>(1 + rng() % 255);
        EXPECT_NE(line_hash(one.data(), n, 0), h);
    }
}
