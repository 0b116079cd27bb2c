// What pass 1 learns about each statement for pass 2 to replay: an instruction whose bytes follow
// from its line's text and the segment mode alone (no symbol, no address counter, no warning
// that pass 2 could give) is noted with a hash of its line and its units. Pass 2 meets the same
// statements in the same order; where the line it reads has the hash noted, it lists and writes
// the noted units and echoes the line instead of reading and encoding it again.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Units one noted statement may hold; a statement with more is not noted.
constexpr int32_t REPLAY_UNITS_MAX = 16;
constexpr int32_t REPLAY_BYTES_MAX = 4 * REPLAY_UNITS_MAX;
// The notes of a run stop growing at this many bytes; the statements after are not noted.
constexpr size_t REPLAY_CHUNK_BYTES = size_t{1} << 16;
constexpr size_t REPLAY_CHUNKS_MAX = 128;
// The most one statement's note takes: its unit and byte counts, its hash, its units' sizes and
// its bytes.
constexpr size_t REPLAY_NOTE_MOST = 2 + 8 + REPLAY_UNITS_MAX + REPLAY_BYTES_MAX;

// A statement's units as a note holds them: each unit's size (1, 2 or 4) and all their bytes
// in the order the code file takes them.
struct ReplayUnits {
    int32_t n = 0;
    int32_t bytes = 0;
    // Only the first n sizes and the first `bytes` bytes mean anything: a unit's 4 bytes are
    // stored whatever its size (hence the room behind), and notes copy the arrays whole.
    std::array<uint8_t, REPLAY_UNITS_MAX> size{};
    std::array<uint8_t, REPLAY_BYTES_MAX + 4> code{};
};

// A note as pass 2 reads it, in place.
struct ReplayView {
    int32_t n = 0;
    int32_t bytes = 0;
    const uint8_t* size = nullptr;
    const uint8_t* code = nullptr;
};

struct ReplayLog {
    // The statement being read in pass 1 may still be noted: cleared by whatever makes its bytes
    // depend on more than its text and the mode, and when it has more units than a note holds.
    bool fixed = false;
    ReplayUnits units;  // the units of that statement so far

    // The notes: one per statement in the order read, a zero byte for a statement not noted, or
    // the unit and byte counts, the line's hash, the units' sizes and their bytes. A note never
    // spans two chunks.
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
    size_t write_at = REPLAY_CHUNK_BYTES;  // in the last chunk (full when there is none)
    bool full = false;                     // the notes stopped growing
    int64_t notes = 0;

    // Pass 2's place in the notes.
    bool replaying = false;
    int64_t read_note = 0;
    size_t read_chunk = 0;
    size_t read_at = 0;
};

// Pass 1: empties the notes. Pass 2: reads them from the first.
void replay_start_pass(ReplayLog& log, bool pass2);

// Pass 1, for the statement that starts: whether it is noted at all (the notes have room).
bool replay_begin(ReplayLog& log);
// Pass 1, after a statement replay_begin let in: its note, with hash when it may be replayed
// (hash is then not 0), a zero byte when not.
void replay_note(ReplayLog& log, bool replayable, uint64_t hash);

// Pass 2, for the statement that starts: the hash its note holds (0 for none, or past the
// notes) and its units in view; moves on to the next note.
uint64_t replay_next(ReplayLog& log, ReplayView& view);

// Notes the units of a piece of the statement in pass 1.
inline void replay_note_units(ReplayLog& log, const uint32_t* values, const uint8_t* sizes, int32_t n,
                              int32_t bytes) {
    ReplayUnits& u = log.units;
    if (n > REPLAY_UNITS_MAX - u.n) {
        log.fixed = false;
        return;
    }
    uint8_t* code = u.code.data() + u.bytes;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t v = values[i];
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
        std::memcpy(code, b, 4);
        code += sizes[i];
        u.size[static_cast<size_t>(u.n + i)] = sizes[i];
    }
    u.n += n;
    u.bytes += bytes;
}
