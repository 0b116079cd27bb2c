// The run's file and console seam: the streams a run reads and writes (real files in the
// program, memory in the tests and the statement encoder), and the buffered reader and writer
// the run keeps over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asm/core/report_codes.h"

struct InStream {
    virtual ~InStream() = default;
    // Reads up to n bytes; returns the count, 0 at the end of the input, -1 on a read error.
    virtual ptrdiff_t read(uint8_t* buf, size_t n) = 0;
};

struct OutStream {
    virtual ~OutStream() = default;
    // false when not all n bytes could be written.
    virtual bool write(const uint8_t* data, size_t n) = 0;
    // Completes the file: flushes and closes it, and puts the code file in place under its
    // name. false when any step failed; abandon() then still cleans up.
    virtual bool finish() = 0;
    // Ends the file of a run that did not end normally: the listing keeps what was written,
    // the code file of the run does not appear and one left from an earlier run is removed.
    virtual void abandon() = 0;
};

enum OutputKind {
    OUTPUT_LISTING,  // a text file, written in place
    OUTPUT_CODE,     // a binary file that appears under its name only when it is complete
};

struct AsmIo {
    virtual ~AsmIo() = default;
    // nullptr when the file cannot be opened or is not a file that can be read twice.
    virtual std::unique_ptr<InStream> open_read(const std::string& name) = 0;
    // nullptr when the file cannot be created or written.
    virtual std::unique_ptr<OutStream> open_write(const std::string& name, OutputKind kind) = 0;
    // Removes a code file left by an earlier run, so that a failed run leaves none behind.
    virtual void remove_stale(const std::string& name) = 0;
    // true when the two output names lead to one file (one a link to the other).
    virtual bool same_output(const std::string&, const std::string&) { return false; }
    // Lines for standard error about old files the cleanup had to leave in place.
    virtual std::string take_notes() { return {}; }
    // One character of the console line, or -1 at the end of the input.
    virtual int read_console_char() = 0;
    virtual void write_console(std::string_view text) = 0;
    virtual void flush_console() {}
    // Standard error: the diagnostic in the form editors and make read.
    virtual void write_error(std::string_view text) = 0;
};

struct AsmState;

// Bytes after the end of a scanned buffer that a scan may read or write (whole 16-byte blocks
// near the end of the data); never part of the data.
constexpr size_t SCAN_PAD = 16;

// Buffered byte reader over an InStream, with getc-like results (0..255, -1 at the end).
// A read error also reads as the end; `failed` tells the two apart. The buffer holds `cap`
// bytes of data and SCAN_PAD bytes behind them, so that a scan of the data may read whole blocks.
struct SourceIn {
    std::unique_ptr<InStream> stream;
    std::vector<uint8_t> buf;
    size_t cap = 0;
    size_t pos = 0;
    size_t len = 0;
    bool failed = false;

    void set_capacity(size_t n) {
        buf.assign(n + SCAN_PAD, 0);
        cap = n;
    }
    int get() {
        if (pos == len && !refill()) return -1;
        return buf[pos++];
    }
    // The next byte without taking it, or -1.
    int peek() {
        if (pos == len && !refill()) return -1;
        return buf[pos];
    }
    bool refill();
    void close() {
        stream.reset();
        pos = len = 0;
    }
    bool is_open() const { return stream != nullptr; }
};

// Buffered writer over an OutStream. A failed write stops the run with the writer's report
// code; finish and abandon end the file.
struct OutBuf {
    std::unique_ptr<OutStream> stream;
    std::vector<uint8_t> buf;
    size_t len = 0;
    AsmState* owner = nullptr;
    ReportCode fail_report = RC_NORMAL_END;

    void put(uint8_t c) {
        if (len == buf.size()) flush();
        buf[len++] = c;
    }
    void put_n(const void* data, size_t n) {
        if (n <= buf.size() - len) {
            std::memcpy(buf.data() + len, data, n);
            len += n;
            return;
        }
        put_n_across(data, n);
    }
    // Room for n more bytes without a flush: where they go, else nullptr. Writing there and
    // adding their count to len puts them.
    uint8_t* room_for(size_t n) { return buf.size() - len >= n ? buf.data() + len : nullptr; }
    // put_n of a run that fills the buffer: written in pieces between flushes.
    void put_n_across(const void* data, size_t n);
    void flush();
    bool finish();
    void abandon();
    bool is_open() const { return stream != nullptr; }
};
