// The line scanner: one source line out of the buffered source into the reader's line, found
// and copied in blocks rather than a character at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "asm/core/state.h"

// Copies src[0, n) to dst up to the first line feed, carriage return or tab and returns how
// many bytes come before it (n when there is none). Reads and writes whole blocks: up to
// SCAN_PAD - 1 bytes behind src + n and dst + n must exist.
size_t copy_plain_run(const uint8_t* src, size_t n, char* dst);
// The same on 8-byte words, for processors without the 16-byte compares (and to prove the
// block version against).
size_t copy_plain_run_portable(const uint8_t* src, size_t n, char* dst);

// Reads the next line of the source into `line` (nothing taken yet): at most LINE_HELD
// characters, up to its line feed or the end of the source, and notes where taking a character
// meets a failed read.
void load_line(SourceIn& in, SourceLine& line);
// Copies src[0, n) to dst with the capital letters folded to lower case. Reads and writes whole
// 16-byte blocks: up to 15 bytes behind src + n and dst + n must exist.
void copy_folded(const char* src, size_t n, char* dst);

// The next line of the source where it is a short one, as load_line would take it whole from the
// buffer: at most 64 characters up to its line feed, with a byte behind it, the source read
// without a failure. Its start and length (line feed included); false for any other line.
bool find_short_line(const SourceIn& in, const uint8_t** line, int32_t* n);

// A hash of the n bytes at p (n <= 64; the bytes up to the next multiple of 8 are read but do
// not count) and of salt, never 0.
uint64_t line_hash(const uint8_t* p, int32_t n, uint64_t salt);
