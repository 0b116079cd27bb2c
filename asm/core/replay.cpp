// The notes pass 1 leaves for pass 2: written and read in the same order, one per statement.
#include "asm/core/replay.h"

#include <cstring>

namespace {

// The place of the next note: a new chunk where the rest of this one might not hold it. Both
// passes move on by this one rule, so that they meet the notes at the same places.
inline bool note_fits(size_t at) { return at + REPLAY_NOTE_MOST <= REPLAY_CHUNK_BYTES; }

}  // namespace

void replay_start_pass(ReplayLog& log, bool pass2) {
    log.fixed = false;
    log.units.n = 0;
    log.units.bytes = 0;
    if (!pass2) {
        log.chunks.clear();
        log.write_at = REPLAY_CHUNK_BYTES;
        log.full = false;
        log.notes = 0;
    }
    log.replaying = pass2 && log.notes > 0;
    log.read_note = 0;
    log.read_chunk = 0;
    log.read_at = 0;
}

bool replay_begin(ReplayLog& log) {
    if (log.full) return false;
    if (!note_fits(log.write_at)) {
        if (log.chunks.size() == REPLAY_CHUNKS_MAX) {
            log.full = true;
            return false;
        }
        log.chunks.push_back(std::make_unique<uint8_t[]>(REPLAY_CHUNK_BYTES));
        log.write_at = 0;
    }
    log.fixed = false;
    log.units.n = 0;
    log.units.bytes = 0;
    return true;
}

void replay_note(ReplayLog& log, bool replayable, uint64_t hash) {
    uint8_t* p = log.chunks.back().get() + log.write_at;
    const ReplayUnits& u = log.units;
    ++log.notes;
    if (!replayable || u.n == 0) {
        p[0] = 0;
        ++log.write_at;
        return;
    }
    p[0] = static_cast<uint8_t>(u.n);
    p[1] = static_cast<uint8_t>(u.bytes);
    std::memcpy(p + 2, &hash, 8);
    // Whole arrays, in fixed-size copies: the note's room holds them.
    std::memcpy(p + 10, u.size.data(), REPLAY_UNITS_MAX);
    std::memcpy(p + 10 + u.n, u.code.data(), REPLAY_BYTES_MAX);
    log.write_at += static_cast<size_t>(10 + u.n + u.bytes);
}

uint64_t replay_next(ReplayLog& log, ReplayView& view) {
    if (log.read_note == log.notes) {
        log.replaying = false;
        return 0;
    }
    ++log.read_note;
    if (!note_fits(log.read_at)) {
        ++log.read_chunk;
        log.read_at = 0;
    }
    const uint8_t* p = log.chunks[log.read_chunk].get() + log.read_at;
    const int32_t n = p[0];
    if (n == 0) {
        ++log.read_at;
        return 0;
    }
    view.n = n;
    view.bytes = p[1];
    uint64_t hash;
    std::memcpy(&hash, p + 2, 8);
    view.size = p + 10;
    view.code = p + 10 + n;
    log.read_at += static_cast<size_t>(10 + n + view.bytes);
    return hash;
}
