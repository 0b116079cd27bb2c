// libFuzzer target for zvasm-lsp: bytes as the server reads them from its standard input
// (framed messages, delivered in pieces), or, when the first byte is odd, one message body per
// line after an initialize. Every message the server sends must be JSON, every answer must
// carry an id, and changed programs are assembled (on small limits) after each piece.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lsp/server.h"
#include "lsp/transport.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& message) {
    std::fprintf(stderr, "fuzz_lsp: %s: %.300s\n", what, message.c_str());
    std::abort();
}

void check_outbox(Server& s) {
    for (const std::string& m : s.outbox) {
        nlohmann::json j = nlohmann::json::parse(m, nullptr, false);
        if (j.is_discarded() || !j.is_object() || j.value("jsonrpc", "") != "2.0") fail("not a JSON-RPC message", m);
        if (!j.contains("method") && !j.contains("id")) fail("an answer without an id", m);
        if (j.contains("error") && !j["error"]["code"].is_number_integer()) fail("an error without a code", m);
    }
    s.outbox.clear();
}

void feed_stream(Server& s, std::string_view data) {
    FrameReader reader;
    reader.max_body = 1 << 16;
    std::string body;
    // Pieces of growing size, as a pipe delivers them.
    for (size_t at = 0, piece = 1; at < data.size() && s.phase != PHASE_EXITED; at += piece, piece = piece * 2 + 1) {
        feed_frames(reader, data.substr(at, piece));
        for (FrameResult r; s.phase != PHASE_EXITED && (r = next_frame(reader, body)) != FRAME_NONE;) {
            if (r == FRAME_BODY)
                handle_message(s, body);
            else
                reject_message(s, RPC_PARSE_ERROR, "bad frame");
        }
        run_due(s, LspClock::now(), true);
        check_outbox(s);
    }
}

void feed_lines(Server& s, std::string_view data) {
    handle_message(s, R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
    while (!data.empty() && s.phase != PHASE_EXITED) {
        size_t end = data.find('\n');
        handle_message(s, data.substr(0, end));
        run_due(s, LspClock::now(), true);
        check_outbox(s);
        data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Server s;
    s.settings.limits.max_source = 1 << 16;
    s.settings.limits.max_code = 1 << 18;
    s.settings.limits.max_listing = 1 << 20;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        feed_lines(s, text);
    else
        feed_stream(s, text);
    check_outbox(s);
    return 0;
}
