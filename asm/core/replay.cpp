// The notes pass 1 leaves for pass 2: written and read in the same order, one per statement.
#include "asm/core/replay.h"

#include <cstring>

void replay_next_chunk(ReplayLog& log) { log.read = log.chunks[++log.read_chunk].get(); }

void replay_start_pass(ReplayLog& log, bool pass2, bool noting) {
    log.statement = 0;
    log.fixed = false;
    log.units.n = 0;
    log.units.bytes = 0;
    if (!pass2) {
        log.chunks.clear();
        log.write = log.write_end = nullptr;
        log.full = !noting;
        log.notes = 0;
        log.last_noted = 0;
    }
    log.replaying = pass2 && log.notes > 0;
    log.read_note = 0;
    log.read_chunk = 0;
    log.read = log.chunks.empty() ? nullptr : log.chunks[0].get();
    log.next_noted = 0;
    if (log.replaying) replay_find_next(log);
}

void replay_note(ReplayLog& log, uint64_t hash) {
    if (log.full) return;
    // The statements from one note to the next are counted in 32 bits.
    if (log.statement - log.last_noted > int64_t{UINT32_MAX}) {
        log.full = true;
        return;
    }
    if (log.write == nullptr || !replay_note_fits(log.write, log.write_end)) {
        if (log.chunks.size() == REPLAY_CHUNKS_MAX) {
            log.full = true;
            return;
        }
        // Not cleared: only the bytes a note writes are read as data.
        log.chunks.push_back(std::make_unique_for_overwrite<uint8_t[]>(REPLAY_CHUNK_BYTES));
        log.write = log.chunks.back().get();
        log.write_end = log.write + REPLAY_CHUNK_BYTES;
    }
    const ReplayUnits& u = log.units;
    uint8_t* p = log.write;
    const uint32_t since = static_cast<uint32_t>(log.statement - log.last_noted);
    p[0] = static_cast<uint8_t>(since < REPLAY_SINCE_LONG ? since : REPLAY_SINCE_LONG);
    p[1] = static_cast<uint8_t>(u.n);
    p[2] = static_cast<uint8_t>(u.bytes);
    std::memcpy(p + 3, &hash, 8);
    uint8_t* body = p + REPLAY_NOTE_HEAD;
    if (since >= REPLAY_SINCE_LONG) {
        std::memcpy(body, &since, 4);
        body += 4;
    }
    // Fixed-size copies, the bytes in 16-byte blocks: the note's room holds them.
    std::memcpy(body, u.size.data(), REPLAY_UNITS_MAX);
    for (int32_t i = 0; i < u.bytes; i += 16) std::memcpy(body + u.n + i, u.code.data() + i, 16);
    log.write = body + u.n + u.bytes;
    log.last_noted = log.statement;
    ++log.notes;
}
