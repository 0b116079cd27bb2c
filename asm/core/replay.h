// What pass 1 learns about each statement for pass 2 to replay: an instruction whose bytes follow
// from its line's text and the segment mode alone (no symbol, no address counter, no warning
// that pass 2 could give) is noted with a hash of its line and its units. Pass 2 meets the same
// statements in the same order; where the line it reads has the hash noted, it lists and writes
// the noted units and echoes the line instead of reading and encoding it again.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Units one noted statement may hold; a statement with more is not noted.
constexpr int32_t REPLAY_UNITS_MAX = 16;
constexpr int32_t REPLAY_BYTES_MAX = 4 * REPLAY_UNITS_MAX;
// The notes of a run stop growing at this many bytes; the statements after are not noted.
constexpr size_t REPLAY_CHUNK_BYTES = size_t{1} << 16;
constexpr size_t REPLAY_CHUNKS_MAX = 64;
// A note: the statements since the note before (a byte; 255 there: in 4 more bytes behind the
// hash), its unit and byte counts, its line's hash, then its units' sizes and its bytes.
constexpr size_t REPLAY_NOTE_HEAD = 1 + 2 + 8;
constexpr uint32_t REPLAY_SINCE_LONG = 255;
constexpr size_t REPLAY_NOTE_MOST = REPLAY_NOTE_HEAD + 4 + REPLAY_UNITS_MAX + REPLAY_BYTES_MAX;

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
    uint64_t hash = 0;
    const uint8_t* size = nullptr;
    const uint8_t* code = nullptr;
};

struct ReplayLog {
    // Statements counted in this pass (the statement being read is number `statement`).
    int64_t statement = 0;

    // The statement being read in pass 1 may still be noted: cleared by whatever makes its bytes
    // depend on more than its text and the mode, and when it has more units than a note holds.
    bool fixed = false;
    ReplayUnits units;  // the units of that statement so far

    // The notes of the statements that may be replayed, in the order read: the unit and byte
    // counts, the statements since the note before (or since the start), the line's hash, the
    // units' sizes and their bytes. A note never spans two chunks.
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
    uint8_t* write = nullptr;      // the place of the next note in the last chunk
    uint8_t* write_end = nullptr;  // the end of that chunk
    bool full = false;             // the notes stopped growing
    int64_t notes = 0;
    int64_t last_noted = 0;  // the statement of the last note

    // Pass 2: the next note and the statement it is for (none: past every statement).
    bool replaying = false;
    int64_t next_noted = 0;
    int64_t read_note = 0;
    size_t read_chunk = 0;
    const uint8_t* read = nullptr;
};

// Pass 1: empties the notes, and takes new ones where `noting` (not while the run is watched:
// an observer sees every statement read). Pass 2: reads them from the first.
void replay_start_pass(ReplayLog& log, bool pass2, bool noting);

// Pass 1, for an instruction that starts: gathers its units while nothing shows that its bytes
// depend on more than its line.
inline void replay_gather(ReplayLog& log) {
    log.fixed = true;
    log.units.n = 0;
    log.units.bytes = 0;
}

// Pass 1, at the end of a statement whose bytes follow from its line: its note, with the
// line's hash (not 0) and the units gathered. Nothing once the notes are full.
void replay_note(ReplayLog& log, uint64_t hash);

// The place of a note: a new chunk where the rest of this one (to end) might not hold it. Both
// passes move on by this one rule, so that they meet the notes at the same places.
inline bool replay_note_fits(const uint8_t* at, const uint8_t* end) {
    return static_cast<size_t>(end - at) >= REPLAY_NOTE_MOST;
}

// Pass 2: reads on in the next chunk.
void replay_next_chunk(ReplayLog& log);

// Pass 2: the statement of the next note, or none past the last.
inline void replay_find_next(ReplayLog& log) {
    if (log.read_note == log.notes) {
        log.next_noted = -1;
        return;
    }
    if (!replay_note_fits(log.read, log.chunks[log.read_chunk].get() + REPLAY_CHUNK_BYTES)) replay_next_chunk(log);
    uint32_t since = log.read[0];
    if (since == REPLAY_SINCE_LONG) std::memcpy(&since, log.read + REPLAY_NOTE_HEAD, 4);
    log.next_noted += since;
}

// Pass 2: the note of the statement that starts (one is due: replay_due) into view; moves on
// to the next note.
inline void replay_take(ReplayLog& log, ReplayView& view) {
    const uint8_t* p = log.read;
    view.n = p[1];
    view.bytes = p[2];
    std::memcpy(&view.hash, p + 3, 8);
    view.size = p + REPLAY_NOTE_HEAD + (p[0] == REPLAY_SINCE_LONG ? 4 : 0);
    view.code = view.size + view.n;
    log.read = view.code + view.bytes;
    ++log.read_note;
    replay_find_next(log);
}

// Pass 2, for each statement that starts while replaying: true where a note is due for it.
inline bool replay_due(ReplayLog& log) { return ++log.statement == log.next_noted; }

// Notes the units of a piece of the statement in pass 1.
inline void replay_note_units(ReplayLog& log, const uint32_t* values, const uint8_t* sizes, int32_t n, int32_t bytes) {
    ReplayUnits& u = log.units;
    if (n > REPLAY_UNITS_MAX - u.n) {
        log.fixed = false;
        return;
    }
    uint8_t* code = u.code.data() + u.bytes;
    uint8_t* size = u.size.data() + u.n;
    for (int32_t i = 0; i < n; ++i) {
        // The value's four bytes little-endian; the next unit overwrites those past its size.
        uint32_t v = values[i];
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
        std::memcpy(code, &v, 4);
        code += sizes[i];
        size[i] = sizes[i];
    }
    u.n += n;
    u.bytes += bytes;
}
