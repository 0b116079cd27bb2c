// The built zvasm-lsp through a whole exchange on its standard input and output, as an editor
// drives it: initialize, a document with an error, the change that fixes it, hover, definition,
// symbols, completion, references, shutdown and exit; and the ways it ends.
#include <gtest/gtest.h>

#include "harness.h"
#include "support.h"

namespace {

// An answer counts only if it is an object whose "id" equals the one asked for; notifications
// carry no id and answers to other requests carry another, so both are passed over.
bool has_id(const json& m, int id) { return m.is_object() && m.contains("id") && m["id"] == id; }
// value() with the default "" lets a response that has no "method" field be checked without
// throwing.
bool is_diagnostics(const json& m) {
    return m.is_object() && m.value("method", "") == "textDocument/publishDiagnostics";
}

// Sends a request and waits for the message with the same id, skipping any diagnostics published
// meanwhile. A missing answer is recorded as a failure naming the method, and the caller still
// gets an empty object to index into.
json call(ServerProcess& p, int id, const std::string& method, const json& params) {
    p.send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    json m = p.receive([id](const json& r) { return has_id(r, id); });
    EXPECT_FALSE(m.is_null()) << method << ": no answer";
    return m.is_null() ? json::object() : m;
}

// A notification has no id, so the server sends no answer and nothing is awaited here.
void tell(ServerProcess& p, const std::string& method, const json& params) {
    p.send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// Hover answers are read as result.contents.value, the markup-content form, which is the text the
// checks search.
std::string hover_text(const json& response) { return response["result"]["contents"]["value"].get<std::string>(); }

}  // namespace

TEST(LspExchange, WholeSession) {
    TempDir dir("zvasm-lsp");
    const std::string uri = file_uri((dir.path / "prog.mac").string());
    ServerProcess p(ZVASM_LSP_BINARY);
    // Request ids run from 1 upward and each is used once, so call() can pair every answer with
    // its own request even when diagnostics arrive in between.
    json init =
        call(p, 1, "initialize",
             json{{"processId", nullptr}, {"rootUri", file_uri(dir.path.string())}, {"capabilities", json::object()}});
    ASSERT_TRUE(init.contains("result")) << init.dump();
    // Positions are counted in UTF-16 code units; for this all-ASCII source they equal the
    // character columns used below.
    EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], "utf-16");
    tell(p, "initialized", json::object());

    const std::string broken = "start: move.l #5,r0\n dc.b 300\nloop: addq.l #1,r0\n br.b loop\n";
    tell(p, "textDocument/didOpen",
         json{{"textDocument", {{"uri", uri}, {"languageId", "zvasm"}, {"version", 1}, {"text", broken}}}});
    json d = p.receive(is_diagnostics);
    ASSERT_FALSE(d.is_null());
    ASSERT_EQ(d["params"]["diagnostics"].size(), 1u) << d.dump();
    const json& error = d["params"]["diagnostics"][0];
    EXPECT_EQ(error["code"], 90);
    EXPECT_EQ(error["severity"], 1);
    EXPECT_EQ(error["range"]["start"]["line"], 1);
    EXPECT_NE(
        error["message"].get<std::string>().find("Byte-Wert zu gross \u2014 value too large for a byte: '300': a dc.b"),
        std::string::npos)
        << error.dump();
    EXPECT_EQ(error["range"]["start"]["character"], 6);  // the token the assembler names
    // The range ends one past the token: in " dc.b 300" the digits sit at columns 6, 7 and 8, so
    // the end is 9.
    EXPECT_EQ(error["range"]["end"]["character"], 9);
    // The diagnostics carry the version of the text they were computed from, here the version 1
    // sent with didOpen.
    EXPECT_EQ(d["params"]["version"], 1);

    const std::string fixed = "start: move.l #5,r0\n dc.b 30\nloop: addq.l #1,r0\n br.b loop\n";
    // One change that holds only "text" replaces the whole document.
    tell(p, "textDocument/didChange",
         json{{"textDocument", {{"uri", uri}, {"version", 2}}},
              {"contentChanges", json::array({json{{"text", fixed}}})}});
    d = p.receive(is_diagnostics);
    ASSERT_FALSE(d.is_null());
    // After the fix the server publishes an empty list rather than nothing, which clears the
    // earlier error.
    EXPECT_TRUE(d["params"]["diagnostics"].empty()) << d.dump();
    EXPECT_EQ(d["params"]["version"], 2);

    // move.l #5,r0 in the 16-bit mode: the operand-size prefix, mov eax, imm32.
    std::string statement = hover_text(call(p, 2, "textDocument/hover", text_position(uri, 0, 9)));
    EXPECT_NE(statement.find("Intel `mov`"), std::string::npos) << statement;
    EXPECT_NE(statement.find("`00000000: 66 b8 05 00 00 00`"), std::string::npos) << statement;
    std::string label = hover_text(call(p, 3, "textDocument/hover", text_position(uri, 3, 7)));
    EXPECT_NE(label.find("value $00000007"), std::string::npos) << label;
    EXPECT_NE(label.find("line 3"), std::string::npos) << label;

    json def = call(p, 4, "textDocument/definition", text_position(uri, 3, 8))["result"];
    EXPECT_EQ(def["uri"], uri);
    EXPECT_EQ(def["range"]["start"], (json{{"line", 2}, {"character", 0}}));
    EXPECT_EQ(def["range"]["end"], (json{{"line", 2}, {"character", 4}}));

    json symbols = call(p, 5, "textDocument/documentSymbol", json{{"textDocument", {{"uri", uri}}}})["result"];
    ASSERT_EQ(symbols.size(), 2u) << symbols.dump();
    EXPECT_EQ(symbols[0]["name"], "start");
    EXPECT_EQ(symbols[1]["name"], "loop");
    // Symbols come in source order. The detail holds the label's value as eight hex digits,
    // followed by its kind.
    EXPECT_EQ(symbols[1]["detail"], "$00000007  label");

    // Column 3 is inside the statement word "br.b", so instruction words are offered. Column 7 is
    // inside the operand, so labels are offered.
    json words = call(p, 6, "textDocument/completion", text_position(uri, 3, 3))["result"]["items"];
    std::vector<std::string> labels;
    for (const json& item : words) labels.push_back(item["label"]);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "br.b"), labels.end());
    json operands = call(p, 7, "textDocument/completion", text_position(uri, 3, 7))["result"]["items"];
    bool has_loop = false;
    for (const json& item : operands) has_loop = has_loop || item["label"] == "loop";
    EXPECT_TRUE(has_loop) << operands.dump();

    // Asked at the label's definition with includeDeclaration, the answer holds the definition and
    // the one use in br.b, which makes 2.
    json refs = call(p, 8, "textDocument/references",
                     json{{"textDocument", {{"uri", uri}}},
                          {"position", {{"line", 2}, {"character", 1}}},
                          {"context", {{"includeDeclaration", true}}}})["result"];
    EXPECT_EQ(refs.size(), 2u) << refs.dump();

    // A shutdown answered with a null result, followed by exit, ends the process with status 0.
    EXPECT_TRUE(call(p, 9, "shutdown", nullptr)["result"].is_null());
    tell(p, "exit", nullptr);
    EXPECT_EQ(p.wait_exit(), 0);
}

// The same exchange on a program in two files: the main file open, the file it includes read
// from the disk. The error, once fixed, is cleared; hover and definition reach the included
// file's label; an error in the included file is shown there and at the include.
TEST(LspExchange, ProgramInSeveralFiles) {
    TempDir dir("zvasm-lsp");
    std::filesystem::create_directories(dir.path / "lib");
    // The library exists only on disk. The server gets no text for it until the later didOpen, so
    // it must read the file itself to follow the include.
    write_file(dir.path / "lib" / "print.mac", "; prints\nprint:: nop\n rts.w\n");
    const std::string uri = file_uri((dir.path / "boot.mac").string());
    const std::string lib_uri = file_uri((dir.path / "lib" / "print.mac").string());
    ServerProcess p(ZVASM_LSP_BINARY);
    json init = call(p, 1, "initialize", json{{"processId", nullptr}, {"capabilities", json::object()}});
    ASSERT_TRUE(init.contains("result")) << init.dump();
    tell(p, "initialized", json::object());

    const std::string broken = "start: bsr.w print\n include 'lib/print.mac'\n dc.w start,nowhere\n";
    tell(p, "textDocument/didOpen",
         json{{"textDocument", {{"uri", uri}, {"languageId", "zvasm"}, {"version", 1}, {"text", broken}}}});
    // The server also publishes diagnostics for the included file, so only messages for the main
    // file's URI are taken here.
    auto for_main = [&](const json& m) { return is_diagnostics(m) && m["params"]["uri"] == uri; };
    json d = p.receive(for_main);
    ASSERT_EQ(d["params"]["diagnostics"].size(), 1u) << d.dump();
    EXPECT_EQ(d["params"]["diagnostics"][0]["code"], 286);
    EXPECT_EQ(d["params"]["diagnostics"][0]["range"]["start"]["line"], 2);

    const std::string fixed = "start: bsr.w print\n include 'lib/print.mac'\n dc.w start,print\n";
    tell(p, "textDocument/didChange",
         json{{"textDocument", {{"uri", uri}, {"version", 2}}},
              {"contentChanges", json::array({json{{"text", fixed}}})}});
    d = p.receive(for_main);
    ASSERT_FALSE(d.is_null());
    EXPECT_TRUE(d["params"]["diagnostics"].empty()) << d.dump();

    std::string hover = hover_text(call(p, 2, "textDocument/hover", text_position(uri, 0, 14)));
    EXPECT_NE(hover.find("value $00000003"), std::string::npos) << hover;
    EXPECT_NE(hover.find("print.mac"), std::string::npos) << hover;
    json def = call(p, 3, "textDocument/definition", text_position(uri, 2, 14))["result"];
    EXPECT_EQ(def["uri"], lib_uri);
    EXPECT_EQ(def["range"]["start"], (json{{"line", 1}, {"character", 0}}));
    EXPECT_EQ(def["range"]["end"], (json{{"line", 1}, {"character", 5}}));

    json symbols = call(p, 4, "textDocument/documentSymbol", json{{"textDocument", {{"uri", uri}}}})["result"];
    // Only the main document's own label is listed; the included file's label is not.
    ASSERT_EQ(symbols.size(), 1u) << symbols.dump();
    EXPECT_EQ(symbols[0]["name"], "start");
    json items = call(p, 5, "textDocument/completion", text_position(uri, 2, 12))["result"]["items"];
    bool has_print = false;
    for (const json& item : items) has_print = has_print || item["label"] == "print";
    EXPECT_TRUE(has_print) << items.dump();
    // Column 3 of " include" is inside the statement word, so directives are offered along with
    // instructions.
    json words = call(p, 6, "textDocument/completion", text_position(uri, 1, 3))["result"]["items"];
    bool has_include = false;
    for (const json& item : words) has_include = has_include || item["label"] == "include";
    EXPECT_TRUE(has_include);

    // The included file, opened with an error: shown in it, and at the include of the main file.
    tell(p, "textDocument/didOpen",
         json{{"textDocument",
               {{"uri", lib_uri},
                {"languageId", "zvasm"},
                {"version", 1},
                {"text", "; prints\nprint:: nop\n rts.w 1\n"}}}});
    d = p.receive(for_main);  // the program's files are published in the order of their names
    ASSERT_EQ(d["params"]["diagnostics"].size(), 1u) << d.dump();
    EXPECT_EQ(d["params"]["diagnostics"][0]["range"]["start"]["line"], 1);
    d = p.receive([&](const json& m) { return is_diagnostics(m) && m["params"]["uri"] == lib_uri; });
    ASSERT_EQ(d["params"]["diagnostics"].size(), 1u) << d.dump();
    EXPECT_EQ(d["params"]["diagnostics"][0]["code"], 236);
    EXPECT_EQ(d["params"]["diagnostics"][0]["range"]["start"]["line"], 2);

    EXPECT_TRUE(call(p, 7, "shutdown", nullptr)["result"].is_null());
    tell(p, "exit", nullptr);
    EXPECT_EQ(p.wait_exit(), 0);
}

// The server ends when its input ends; without shutdown that is no clean end.
TEST(LspExchange, EndsWhenInputCloses) {
    {
        ServerProcess p(ZVASM_LSP_BINARY);
        call(p, 1, "initialize", json{{"capabilities", json::object()}});
        p.close_input();
        // The input closed after initialize but without shutdown, so the exit status is 1.
        EXPECT_EQ(p.wait_exit(), 1);
    }
    {
        ServerProcess p(ZVASM_LSP_BINARY);
        call(p, 1, "initialize", json{{"capabilities", json::object()}});
        call(p, 2, "shutdown", nullptr);
        p.close_input();
        // After shutdown, the end of input counts as a clean end, with status 0.
        EXPECT_EQ(p.wait_exit(), 0);
    }
    {
        ServerProcess p(ZVASM_LSP_BINARY);
        tell(p, "exit", nullptr);  // exit without shutdown
        EXPECT_EQ(p.wait_exit(), 1);
    }
}

// Bytes that are no message and a message in pieces: each is answered and the server goes on.
TEST(LspExchange, SurvivesBrokenFraming) {
    ServerProcess p(ZVASM_LSP_BINARY);
    // The five-byte body "{oops" is not JSON, so the answer is the parse error -32700 with a null
    // id, since no id could be read.
    p.send_raw("Content-Length: 5\r\n\r\n{oops");
    json e = p.receive([](const json& m) { return m.is_object() && m.contains("error"); });
    ASSERT_FALSE(e.is_null());
    EXPECT_EQ(e["error"]["code"], -32700);
    EXPECT_TRUE(e["id"].is_null());
    // A header block with no Content-Length gets the same parse error, and the server keeps
    // reading.
    p.send_raw("X-Nothing: 1\r\n\r\n");
    e = p.receive([](const json& m) { return m.is_object() && m.contains("error"); });
    EXPECT_EQ(e["error"]["code"], -32700);
    // A message in three pieces, with the header's name in other letters.
    std::string body = json{{"jsonrpc", "2.0"}, {"id", 7}, {"method", "initialize"}, {"params", json::object()}}.dump();
    // The header name is matched whatever the case of its letters.
    std::string framed = "content-LENGTH: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // The first cut falls inside the header name. The second piece runs past the blank line into
    // the body, so the server must gather the pieces before it parses.
    p.send_raw(framed.substr(0, 10));
    p.send_raw(framed.substr(10, 20));
    p.send_raw(framed.substr(30));
    // The answered initialize with id 7 shows the message was put back together whole.
    EXPECT_TRUE(p.receive([](const json& m) { return has_id(m, 7); }).contains("result"));
    call(p, 8, "shutdown", nullptr);
    tell(p, "exit", nullptr);
    EXPECT_EQ(p.wait_exit(), 0);
}
