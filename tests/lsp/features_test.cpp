// The editor features on programs in memory: the line scanner, names resolved through the
// assembler's scopes (label blocks, locals, '@' names), hover, symbols, completion in scope,
// the main-file rule and positions in UTF-16 units.
#include <gtest/gtest.h>

#include "harness.h"
#include "lsp/scan.h"
#include "lsp/text.h"

namespace {

std::vector<std::string> names_of(const std::vector<Token>& tokens) {
    std::vector<std::string> out;
    for (const Token& t : tokens)
        if (t.kind == TOK_NAME) out.push_back(t.text);
    return out;
}

// The line and column a definition request at (line, column) leads to; {-1, -1} for none.
std::pair<int, int> definition_at(InProcessClient& c, const std::string& uri, int line, int column) {
    json r = c.request("textDocument/definition", text_position(uri, line, column))["result"];
    if (r.is_null()) return {-1, -1};
    return {r["range"]["start"]["line"].get<int>(), r["range"]["start"]["character"].get<int>()};
}

std::vector<std::string> completion_labels(InProcessClient& c, const std::string& uri, int line, int column) {
    std::vector<std::string> out;
    const json response = c.request("textDocument/completion", text_position(uri, line, column));
    for (const json& item : response["result"]["items"]) out.push_back(item["label"]);
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

TEST(LspScan, LinesReadAsTheAssemblerReadsThem) {
    struct Case {
        const char* line;
        std::vector<std::string> names;
        std::vector<std::string> definitions;
        std::string word;  // "" for none
    };
    const Case cases[] = {
        {"Loop: MOVE.L table.w(r3),R0 ; comment loop", {"loop", "move.l", "table.w", "r3", "r0"}, {"loop"}, "move.l"},
        {"a: b:: lock  nop", {"a", "b", "lock", "nop"}, {"a", "b"}, "nop"},
        {"x == y+1", {"x", "y"}, {"x"}, ""},
        {" dc.b 'a;b',\"q\" ; c", {"dc.b"}, {}, "dc.b"},
        {" move.l 4(r3;r1),r0", {"move.l", "r3", "r1", "r0"}, {}, "move.l"},
        {" dc.b $ff,%101,12,name2", {"dc.b", "name2"}, {}, "dc.b"},
        {"lock", {"lock"}, {}, "lock"},  // a prefix word with no space after it is the statement word
        {"_l :nop", {"_l", "nop"}, {"_l"}, "nop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Token> tokens = scan_line(c.line);
        EXPECT_EQ(names_of(tokens), c.names);
        LineHead head = read_head(c.line, tokens);
        std::vector<std::string> defs;
        for (const HeadDefinition& d : head.definitions) defs.push_back(d.name);
        EXPECT_EQ(defs, c.definitions);
        EXPECT_EQ(head.word >= 0 ? tokens[static_cast<size_t>(head.word)].text : "", c.word);
    }
    EXPECT_EQ(symbol_part("table.w"), "table");
    EXPECT_EQ(symbol_part(".local"), ".local");
}

TEST(LspFeatures, DefinitionFollowsTheScopes) {
    InProcessClient c;
    c.initialize();
    const std::string uri = "file:///tmp/zvlsp-scopes.mac";
    c.open_documents({{uri,
                       "one: nop\n"         // 0
                       "_l: br.b _l\n"      // 1
                       "two: nop\n"         // 2
                       "_l: br.b _l\n"      // 3
                       "@1: nop\n"          // 4
                       " br.b @1\n"         // 5
                       "@1: nop\n"          // 6
                       " br.b @1\n"         // 7
                       " label_block\n"     // 8
                       "one: dc.w one,g\n"  // 9
                       "g == 5\n"           // 10
                       " dc.w fwd\n"        // 11
                       "fwd = 2\n"}});      // 12
    EXPECT_TRUE(c.diagnostics[uri]["diagnostics"].empty()) << c.diagnostics[uri].dump();
    EXPECT_EQ(definition_at(c, uri, 1, 10), std::make_pair(1, 0));  // the local of one
    EXPECT_EQ(definition_at(c, uri, 3, 10), std::make_pair(3, 0));  // the local of two
    EXPECT_EQ(definition_at(c, uri, 5, 7), std::make_pair(4, 0));   // the nearer '@1' above
    EXPECT_EQ(definition_at(c, uri, 7, 7), std::make_pair(6, 0));
    EXPECT_EQ(definition_at(c, uri, 9, 11), std::make_pair(9, 0));   // the block's own "one"
    EXPECT_EQ(definition_at(c, uri, 9, 14), std::make_pair(10, 0));  // a global defined later
    EXPECT_EQ(definition_at(c, uri, 11, 7), std::make_pair(12, 0));  // forward reference
    EXPECT_EQ(definition_at(c, uri, 0, 6), std::make_pair(-1, -1));  // a statement word
    json refs = c.request("textDocument/references", json{{"textDocument", {{"uri", uri}}},
                                                          {"position", {{"line", 0}, {"character", 1}}},
                                                          {"context", {{"includeDeclaration", false}}}})["result"];
    EXPECT_TRUE(refs.empty()) << refs.dump();  // the "one" of the label block is another entry
    refs = c.request("textDocument/references", json{{"textDocument", {{"uri", uri}}},
                                                     {"position", {{"line", 3}, {"character", 0}}},
                                                     {"context", {{"includeDeclaration", true}}}})["result"];
    EXPECT_EQ(refs.size(), 2u) << refs.dump();
}

TEST(LspFeatures, HoverSymbolsAndCompletion) {
    InProcessClient c;
    c.initialize();
    const std::string uri = "file:///tmp/zvlsp-hover.mac";
    c.open_documents({{uri,
                       "count = 3\n"          // 0
                       "start: seg32\n"       // 1
                       " move.l #count,r1\n"  // 2
                       "_in: dc.b 1,2\n"      // 3
                       " blk.b 4\n"           // 4
                       " label_block\n"       // 5
                       "other: nop\n"         // 6
                       " \n"}});              // 7
    json h = c.request("textDocument/hover", text_position(uri, 2, 2))["result"];
    std::string text = h["contents"]["value"];
    EXPECT_NE(text.find("Intel `mov`"), std::string::npos) << text;
    EXPECT_NE(text.find("`00000000: ba 03 00 00 00`"), std::string::npos) << text;  // seg32: no prefix
    text = c.request("textDocument/hover", text_position(uri, 2, 10))["result"]["contents"]["value"];
    EXPECT_NE(text.find("**`count`** equate"), std::string::npos) << text;
    EXPECT_NE(text.find("value $00000003 (3)"), std::string::npos) << text;
    text = c.request("textDocument/hover", text_position(uri, 4, 2))["result"]["contents"]["value"];
    EXPECT_NE(text.find("moves the address from $00000007 by 4"), std::string::npos) << text;

    json symbols = c.request("textDocument/documentSymbol", json{{"textDocument", {{"uri", uri}}}})["result"];
    ASSERT_EQ(symbols.size(), 3u) << symbols.dump();
    EXPECT_EQ(symbols[0]["name"], "count");
    EXPECT_EQ(symbols[0]["kind"], 14);
    EXPECT_EQ(symbols[1]["name"], "start");
    ASSERT_EQ(symbols[1]["children"].size(), 1u);
    EXPECT_EQ(symbols[1]["children"][0]["name"], "_in");
    EXPECT_EQ(symbols[2]["name"], "label_block");
    EXPECT_EQ(symbols[2]["kind"], 3);
    ASSERT_EQ(symbols[2]["children"].size(), 1u);
    EXPECT_EQ(symbols[2]["children"][0]["name"], "other");

    std::vector<std::string> in_block = completion_labels(c, uri, 7, 1);
    EXPECT_TRUE(contains(in_block, "move.l"));
    EXPECT_TRUE(contains(in_block, "lock"));
    std::vector<std::string> operands = completion_labels(c, uri, 2, 9);  // after "move.l #"
    EXPECT_TRUE(contains(operands, "count"));
    EXPECT_TRUE(contains(operands, "start"));
    EXPECT_TRUE(contains(operands, "r0"));
    c.change(uri, c.server.documents[key_of_uri(uri)].source.text + " dc.b s\n", 2);
    c.settle();
    std::vector<std::string> after_block = completion_labels(c, uri, 8, 7);  // "s" in the new block
    EXPECT_FALSE(contains(after_block, "start")) << "a label of another block is not in scope";
    EXPECT_TRUE(contains(after_block, "s1"));
}

// The main file rule: the client's main file, else the first line's "; zvasm-main: PATH".
TEST(LspFeatures, MainFileRule) {
    Server s;
    EXPECT_EQ(main_file_of(s, "/p/a.mac", "; zvasm-main: ../top.mac\n nop\n"), "/top.mac");
    EXPECT_EQ(main_file_of(s, "/p/a.mac", ";zvasm-main:sub/m.mac"), "/p/sub/m.mac");
    EXPECT_EQ(main_file_of(s, "/p/a.mac", " nop ; zvasm-main: m.mac"), "/p/a.mac");  // a statement first
    EXPECT_EQ(main_file_of(s, "/p/a.mac", "\n; zvasm-main: m.mac"), "/p/a.mac");     // not the first line
    EXPECT_EQ(main_file_of(s, "untitled:1", "; zvasm-main: m.mac"), "untitled:1");
    s.settings.main_file = "/q/main.mac";
    EXPECT_EQ(main_file_of(s, "/p/a.mac", "; zvasm-main: m.mac"), "/q/main.mac");

    // A document naming another open document as its main is assembled from it: the error
    // of the main file is reported on the main file.
    InProcessClient c;
    c.initialize();
    c.open_documents({{"file:///tmp/zvlsp-m/main.mac", " dc.b 999\n"},
                      {"file:///tmp/zvlsp-m/part.mac", "; zvasm-main: main.mac\n nop\n"}});
    EXPECT_EQ(c.diagnostics["file:///tmp/zvlsp-m/main.mac"]["diagnostics"].size(), 1u);
    EXPECT_EQ(c.diagnostics.count("file:///tmp/zvlsp-m/part.mac"), 0u);
}

TEST(LspFeatures, PositionsInUtf16Units) {
    EXPECT_EQ(key_of_uri("file:///tmp/a%20b/%C3%A4.mac"), "/tmp/a b/\xC3\xA4.mac");
    EXPECT_EQ(uri_of_key("/tmp/a b/\xC3\xA4.mac"), "file:///tmp/a%20b/%C3%A4.mac");
    const std::string line = "\xC3\xA4\xF0\x9F\x98\x80x: nop";  // a, an emoji (two units), x
    EXPECT_EQ(editor_column(line, 6, false), 3u);
    EXPECT_EQ(editor_column(line, 6, true), 6u);
    EXPECT_EQ(byte_column(line, 3, false), 6u);
    EXPECT_EQ(byte_column(line, 100, false), line.size());
    EXPECT_EQ(editor_column("\xff\xfe", 2, false), 2u);  // bytes that are no UTF-8: one unit each

    InProcessClient c;
    c.initialize();
    const std::string uri = "file:///tmp/zvlsp-utf.mac";
    c.open_documents({{uri, " dc.b '\xC3\xA4\xC3\xA4', 300 ; \xF0\x9F\x98\x80\n"}});
    json range = c.diagnostics[uri]["diagnostics"][0]["range"];
    EXPECT_EQ(range["end"]["character"], 15);  // the statement ends before the comment, in units
}

// A program in two files, both open: the included file belongs to the program that includes
// it; names resolve across the include; the path of an include leads to its file; an error in
// the included file is shown there and at the include; a file that cannot be read is named.
TEST(LspFeatures, ProgramsInSeveralFiles) {
    InProcessClient c;
    c.initialize();
    const std::string main = "file:///tmp/zvlsp-inc/main.mac";
    const std::string lib = "file:///tmp/zvlsp-inc/lib/put.mac";
    // Alone, the included file names a label it does not define: once the program that
    // includes it is known, that error goes.
    c.open_documents(
        {{lib, "put:: nop\n_skip: dc.w start\n"}, {main, "start: nop\n include 'lib\\put.mac'\n bsr.w put\n"}});
    EXPECT_EQ(main_file_of(c.server, key_of_uri(lib), ""), key_of_uri(main));
    EXPECT_TRUE(c.diagnostics[lib]["diagnostics"].empty()) << c.diagnostics[lib].dump();
    EXPECT_TRUE(c.diagnostics[main]["diagnostics"].empty()) << c.diagnostics[main].dump();
    json def = c.request("textDocument/definition", text_position(main, 2, 8))["result"];
    EXPECT_EQ(def["uri"], lib);
    EXPECT_EQ(def["range"]["start"]["line"], 0);
    def = c.request("textDocument/definition", text_position(lib, 1, 15))["result"];
    EXPECT_EQ(def["uri"], main);
    def = c.request("textDocument/definition", text_position(main, 1, 12))["result"];
    EXPECT_EQ(def["uri"], lib);
    std::string hover = c.request("textDocument/hover", text_position(main, 2, 8))["result"]["contents"]["value"];
    EXPECT_NE(hover.find("value $00000001"), std::string::npos) << hover;

    c.change(lib, "put:: nop\n dc.b 300\n", 2);
    c.settle();
    ASSERT_EQ(c.diagnostics[lib]["diagnostics"].size(), 1u);
    const json& error = c.diagnostics[lib]["diagnostics"][0];
    EXPECT_EQ(error["code"], 90);
    EXPECT_EQ(error["range"]["start"]["line"], 1);
    EXPECT_EQ(error["relatedInformation"][0]["location"]["uri"], main);
    EXPECT_EQ(error["relatedInformation"][0]["location"]["range"]["start"]["line"], 1);
    ASSERT_EQ(c.diagnostics[main]["diagnostics"].size(), 1u);
    const json& note = c.diagnostics[main]["diagnostics"][0];
    EXPECT_EQ(note["code"], 90);
    EXPECT_EQ(note["range"]["start"]["line"], 1);
    EXPECT_NE(note["message"].get<std::string>().find("in the included file /tmp/zvlsp-inc/lib/put.mac, line 2"),
              std::string::npos)
        << note.dump();

    c.change(lib, "put:: nop\n", 3);
    c.settle();
    EXPECT_TRUE(c.diagnostics[lib]["diagnostics"].empty());
    EXPECT_TRUE(c.diagnostics[main]["diagnostics"].empty());

    c.change(main, " include 'lib/gone.mac'\n", 2);
    c.settle();
    ASSERT_EQ(c.diagnostics[main]["diagnostics"].size(), 1u);
    const json& missing = c.diagnostics[main]["diagnostics"][0];
    EXPECT_EQ(missing["code"], 354);
    EXPECT_NE(missing["message"].get<std::string>().find("/tmp/zvlsp-inc/lib/gone.mac"), std::string::npos)
        << missing.dump();
}

// The assembler's warnings are warnings, on their own lines; hover names the statement word's
// Intel mnemonic and what it does, from the instruction reference.
TEST(LspFeatures, WarningsAndTheInstructionReference) {
    InProcessClient c;
    c.initialize();
    const std::string uri = "file:///tmp/zvlsp-warn.mac";
    c.open_documents({{uri, " blk.b 4\n nop\n add.l #5,r0\n"}});
    const json& list = c.diagnostics[uri]["diagnostics"];
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["severity"], 2);
    EXPECT_EQ(list[0]["range"]["start"]["line"], 1);
    EXPECT_NE(list[0]["message"].get<std::string>().find("code follows a blk reservation"), std::string::npos);
    std::string hover = c.request("textDocument/hover", text_position(uri, 2, 2))["result"]["contents"]["value"];
    EXPECT_NE(hover.find("Intel `add`"), std::string::npos) << hover;
    EXPECT_NE(hover.find("add the source to the destination"), std::string::npos) << hover;
}
