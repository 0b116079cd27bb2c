// The base protocol of LSP: messages framed by a "Content-Length: N" header and an empty line,
// read from a stream that arrives in pieces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum FrameResult {
    FRAME_NONE,        // no whole message yet
    FRAME_BODY,        // a message body
    FRAME_BAD_HEADER,  // a header without a length (dropped)
    FRAME_TOO_LARGE,   // a body over the limit (dropped as it arrives)
};

struct FrameReader {
    size_t max_body = size_t{64} << 20;
    std::string buf;
    size_t pos = 0;  // where the unread bytes begin
    bool have_header = false;
    size_t length = 0;  // of the body whose header was read
    size_t skip = 0;    // bytes of a refused body still to drop
};

void feed_frames(FrameReader& r, std::string_view data);
FrameResult next_frame(FrameReader& r, std::string& body);
// The framed form of a message body.
std::string frame_message(std::string_view body);
