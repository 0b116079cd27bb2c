// Framing of the base protocol.
#include "lsp/transport.h"

#include <algorithm>

namespace {

// The most bytes searched for the blank line that ends a header block. A block that has not ended
// within this many bytes is dropped as a bad header.
constexpr size_t MAX_HEADER = 8192;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The Content-Length of a header block, or false when it has none or a bad one.
bool content_length(std::string_view header, size_t& length) {
    constexpr std::string_view NAME = "content-length:";
    // Walks the block one CRLF-separated line at a time. A last line without a CRLF runs to the
    // end of the block.
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find("\r\n", start);
        if (end == std::string_view::npos) end = header.size();
        std::string_view line = header.substr(start, end - start);
        start = end + 2;
        if (line.size() < NAME.size()) continue;
        bool same = true;
        // Compares case-insensitively against the lower-case name, so "Content-Length:" and
        // "CONTENT-LENGTH:" both match.
        for (size_t i = 0; i < NAME.size(); ++i) same = same && lower(line[i]) == NAME[i];
        if (!same) continue;
        std::string_view value = line.substr(NAME.size());
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        // At most 15 digits, so with a 64-bit size_t the loop below cannot overflow. Any character
        // that is not a digit refuses the whole header.
        if (value.empty() || value.size() > 15) return false;
        length = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return false;
            length = length * 10 + static_cast<size_t>(c - '0');
        }
        // The first Content-Length line decides the result; later ones are not read.
        return true;
    }
    return false;
}

void compact(FrameReader& r) {
    // Erases the consumed bytes only when all of them are consumed or more than 64 KiB are. This
    // spreads the cost of the erase over many frames.
    if (r.pos > 0 && (r.pos == r.buf.size() || r.pos > (size_t{1} << 16))) {
        r.buf.erase(0, r.pos);
        r.pos = 0;
    }
}

}  // namespace

void feed_frames(FrameReader& r, std::string_view data) {
    // Bytes of a refused body are dropped before they reach buf, so an oversized body never grows
    // the buffer.
    if (r.skip > 0) {
        size_t k = std::min(r.skip, data.size());
        r.skip -= k;
        data.remove_prefix(k);
    }
    r.buf.append(data);
}

FrameResult next_frame(FrameReader& r, std::string& body) {
    compact(r);
    if (r.skip > 0) {  // a refused body's bytes that were already buffered
        size_t k = std::min(r.skip, r.buf.size() - r.pos);
        r.skip -= k;
        r.pos += k;
        if (r.skip > 0) return FRAME_NONE;
    }
    if (!r.have_header) {
        std::string_view rest(r.buf.data() + r.pos, r.buf.size() - r.pos);
        // Searches the first MAX_HEADER + 4 bytes, so a header of exactly MAX_HEADER bytes plus
        // its "\r\n\r\n" is still found.
        size_t end = rest.substr(0, MAX_HEADER + 4).find("\r\n\r\n");
        if (end == std::string_view::npos) {
            if (rest.size() <= MAX_HEADER) return FRAME_NONE;
            r.pos = r.buf.size();  // no header ends within the limit: nothing of it can be used
            return FRAME_BAD_HEADER;
        }
        size_t length = 0;
        const bool ok = content_length(rest.substr(0, end), length);
        // The header is consumed even when it is bad, so the next call starts after it.
        r.pos += end + 4;
        if (!ok) return FRAME_BAD_HEADER;
        if (length > r.max_body) {
            // For example, a length of 100 MiB against the 64 MiB default sets skip to 100 MiB.
            // The bytes already buffered are dropped on the next call, and later feeds drop the
            // rest.
            r.skip = length;
            return FRAME_TOO_LARGE;
        }
        r.have_header = true;
        r.length = length;
    }
    // have_header and length persist across calls, so after more data is fed the next call resumes
    // waiting for this body instead of rereading the header.
    if (r.buf.size() - r.pos < r.length) return FRAME_NONE;
    body.assign(r.buf, r.pos, r.length);
    r.pos += r.length;
    r.have_header = false;
    return FRAME_BODY;
}

std::string frame_message(std::string_view body) {
    // A body "{}" gives "Content-Length: 2\r\n\r\n{}".
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out.append(body);
    return out;
}
