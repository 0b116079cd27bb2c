// The server's answers to messages that are broken, out of order or unknown, the framing of the
// base protocol, and sources that are binary or too large: answered as the protocol asks, and
// never a crash or a hang.
#include <gtest/gtest.h>

#include "harness.h"
#include "lsp/transport.h"

namespace {

// One malformed or misplaced message and its expected answer; initialized decides whether the
// handshake runs first, since some answers depend on the lifecycle phase.
struct BadMessage {
    const char* name;
    std::string body;
    bool initialized;
    int code;  // the error code answered; 0: no answer at all
};

}  // namespace

// Each case gets a new client so no state carries over. Codes are JSON-RPC's: -32700 for a body
// that is not valid JSON, -32600 for valid JSON that is not a valid request (a second initialize
// included), -32601 for an unknown method, -32602 for invalid params, -32002 for a request before
// initialize.
TEST(LspProtocol, AnswersBrokenMessages) {
    // Left open after params: so each case appends its own params and closing brace.
    const std::string hover = R"({"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":)";
    // Notifications are never answered, whether unknown, malformed or early, since there is no id
    // to answer; a response sent to the server is ignored too. The array nested 5000 deep must be
    // refused as a parse error.
    const BadMessage cases[] = {
        {"empty body", "", false, -32700},
        {"no JSON", "{oops", true, -32700},
        {"bad UTF-8 in a string", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xff\"}", true, -32700},
        {"nested too deep", std::string(5000, '[') + std::string(5000, ']'), true, -32700},
        {"an array", "[]", true, -32600},
        {"a number", "42", true, -32600},
        {"method not a string", R"({"jsonrpc":"2.0","id":1,"method":5})", true, -32600},
        {"id an object", R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})", true, -32600},
        {"request before initialize", hover + R"({}})", false, -32002},
        {"unknown method", R"({"jsonrpc":"2.0","id":1,"method":"zvasm/nothing"})", true, -32601},
        {"unknown notification", R"({"jsonrpc":"2.0","method":"zvasm/nothing"})", true, 0},
        {"notification before initialize", R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":1})", false,
         0},
        {"a response", R"({"jsonrpc":"2.0","id":3,"result":null})", true, 0},
        {"params missing", hover + R"(null})", true, -32602},
        {"position missing", hover + R"({"textDocument":{"uri":"file:///x.mac"}}})", true, -32602},
        {"negative line", hover + R"({"textDocument":{"uri":"file:///x.mac"},"position":{"line":-1,"character":0}}})",
         true, -32602},
        {"uri a number", hover + R"({"textDocument":{"uri":7},"position":{"line":0,"character":0}}})", true, -32602},
        {"bad notification params", R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":[1]})", true, 0},
        {"change of a document never opened",
         R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///n.mac"},"contentChanges":[{"text":"x"}]}})",
         true, 0},
        {"initialize twice", R"({"jsonrpc":"2.0","id":9,"method":"initialize","params":{}})", true, -32600},
    };
    for (const BadMessage& c : cases) {
        SCOPED_TRACE(c.name);
        InProcessClient client;
        if (c.initialized) client.initialize();
        std::vector<json> out = client.exchange(c.body);
        // The streamed out[0].dump() is evaluated only when the expectation fails, that is when
        // out is not empty, so it never indexes an empty vector.
        if (c.code == 0) {
            EXPECT_TRUE(out.empty()) << out[0].dump();
            continue;
        }
        // The follow-up shutdown expects an error for a client never initialized and a result
        // otherwise.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]["error"]["code"], c.code) << out[0].dump();
        // The server goes on: a request after it is answered.
        EXPECT_TRUE(client.request("shutdown", nullptr).contains(c.initialized ? "result" : "error"));
    }
}

// After shutdown, requests other than exit are refused with -32600; exit then ends with status 0
// because shutdown came first, and later messages get no answer at all.
TEST(LspProtocol, Lifecycle) {
    InProcessClient client;
    client.initialize();
    EXPECT_EQ(client.server.phase, PHASE_RUNNING);
    client.request("shutdown", nullptr);
    EXPECT_EQ(client.request("textDocument/hover", text_position("file:///a.mac", 0, 0))["error"]["code"], -32600);
    client.notify("exit", nullptr);
    EXPECT_EQ(client.server.phase, PHASE_EXITED);
    EXPECT_EQ(client.server.exit_status, 0);
    EXPECT_TRUE(client.exchange(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})").empty());  // nothing after exit
}

// Each piece is fed and every complete frame drained before the next piece, so bodies and headers
// split anywhere, even inside the header name or the CRLF, must still be found. The header name
// matches without regard to case and its value may be padded with spaces.
TEST(LspProtocol, Framing) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<int> results;  // FrameResult of each message found, in order
        std::vector<std::string> bodies;
    };
    const Case cases[] = {
        {"whole", {"Content-Length: 2\r\n\r\n{}"}, {FRAME_BODY}, {"{}"}},
        {"two at once", {"Content-Length: 1\r\n\r\naContent-Length: 1\r\n\r\nb"}, {FRAME_BODY, FRAME_BODY}, {"a", "b"}},
        {"byte by byte", {"C", "ontent-Length: 3\r", "\n\r\n", "a", "bc"}, {FRAME_BODY}, {"abc"}},
        {"other headers", {"Content-Type: x\r\ncontent-length:  1 \r\n\r\nz"}, {FRAME_BODY}, {"z"}},
        {"no length", {"Content-Type: x\r\n\r\nContent-Length: 1\r\n\r\nq"}, {FRAME_BAD_HEADER, FRAME_BODY}, {"q"}},
        {"bad length", {"Content-Length: 1x\r\n\r\n"}, {FRAME_BAD_HEADER}, {}},
        {"over the limit, then one",
         {"Content-Length: 20\r\n\r\n0123456789", "0123456789Content-Length: 1\r\n\r\nk"},
         {FRAME_TOO_LARGE, FRAME_BODY},
         {"k"}},
        {"endless header", {std::string(10000, 'x')}, {FRAME_BAD_HEADER}, {}},
        {"empty body", {"Content-Length: 0\r\n\r\n"}, {FRAME_BODY}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader r;
        // With a 16-byte limit, the 20-byte body is reported as FRAME_TOO_LARGE, its bytes are
        // skipped across both pieces, and the message after it is still read.
        r.max_body = 16;
        std::vector<int> results;
        std::vector<std::string> bodies;
        std::string body;
        for (const std::string& piece : c.pieces) {
            feed_frames(r, piece);
            // Reads until FRAME_NONE, which means more bytes are needed; FRAME_BAD_HEADER and
            // FRAME_TOO_LARGE are recorded and reading goes on.
            for (FrameResult f; (f = next_frame(r, body)) != FRAME_NONE;) {
                results.push_back(f);
                if (f == FRAME_BODY) bodies.push_back(body);
            }
        }
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(bodies, c.bodies);
    }
}

namespace {

// Returns an empty object when the list is empty instead of indexing past its end.
json only_diagnostic(InProcessClient& c, const std::string& uri) {
    const json& list = c.diagnostics[uri]["diagnostics"];
    EXPECT_EQ(list.size(), 1u) << c.diagnostics[uri].dump();
    return list.empty() ? json::object() : list[0];
}

}  // namespace

// A binary file, a source over the size limit and a program whose output passes the limit
// are reported, not assembled on and on.
TEST(LspProtocol, BinaryAndHugeSources) {
    InProcessClient c;
    c.initialize();
    // Limits are lowered on the live settings after initialize, so small inputs can cross them:
    // 4096 bytes of source, 1 MiB (1 << 20) of code.
    c.server.settings.limits.max_source = 4096;
    c.server.settings.limits.max_code = 1 << 20;
    c.server.settings.limits.max_listing = 4 << 20;
    std::string binary;
    // 3000 bytes stay under the source limit, so this document is rejected for its content, not
    // its size; the low byte of i times the odd 7919 runs through all 256 values, including ones
    // that are not UTF-8.
    for (int i = 0; i < 3000; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    c.open("file:///tmp/zvlsp-binary.mac", binary);
    // 5000 bytes of newlines pass the 4096-byte limit; code 1 is expected for it.
    c.open("file:///tmp/zvlsp-huge.mac", std::string(5000, '\n'));
    // A 19-byte source whose reservation of $7fffffff bytes far passes the 1 MiB code limit.
    c.open("file:///tmp/zvlsp-fill.mac", " blk.b $7fffffff,0\n");
    c.settle();
    // Only a positive code is required for the binary file.
    EXPECT_GT(only_diagnostic(c, "file:///tmp/zvlsp-binary.mac")["code"].get<int>(), 0);
    json huge = only_diagnostic(c, "file:///tmp/zvlsp-huge.mac");
    EXPECT_EQ(huge["code"], 1);
    EXPECT_NE(huge["message"].get<std::string>().find("source files of up to 4096 bytes"), std::string::npos);
    json fill = only_diagnostic(c, "file:///tmp/zvlsp-fill.mac");
    EXPECT_NE(fill["message"].get<std::string>().find("up to 1 MiB of code"), std::string::npos) << fill.dump();
    // Every request on them is still answered.
    for (const char* uri : {"file:///tmp/zvlsp-binary.mac", "file:///tmp/zvlsp-huge.mac"}) {
        // Positions past the end of such documents must still get a result, not an error.
        EXPECT_TRUE(c.request("textDocument/hover", text_position(uri, 0, 3)).contains("result"));
        EXPECT_TRUE(
            c.request("textDocument/documentSymbol", json{{"textDocument", {{"uri", uri}}}}).contains("result"));
        EXPECT_TRUE(c.request("textDocument/completion", text_position(uri, 1, 0)).contains("result"));
    }
}
