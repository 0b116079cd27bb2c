// The lifecycle, the documents and the programs, and the dispatch of the methods.
#include "lsp/server.h"

#include <algorithm>

#include "lsp/reference.h"
#include "lsp/source_io.h"

using nlohmann::json;

namespace {

// A request whose params do not have the shape its method needs.
struct BadParams {
    // This text follows "invalid params: " in the error answer, as in "missing uri".
    std::string what;
};

void send(Server& s, const json& message) {
    // dump(-1) writes the message on one line. The replace handler puts a replacement character in
    // place of invalid UTF-8 instead of throwing. Messages are only queued in outbox here.
    s.outbox.push_back(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void respond(Server& s, const json& id, const json& result) {
    send(s, json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void respond_error(Server& s, const json& id, int code, const std::string& message) {
    send(s, json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void notify(Server& s, const char* method, const json& params) {
    send(s, json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// ---- params --------------------------------------------------------------------------------

const json& member(const json& object, const char* name) {
    // A nested lookup such as member(member(params, "textDocument"), "uri") names the innermost
    // missing member. handle_message answers BadParams with INVALID_PARAMS for requests and drops
    // it for notifications.
    if (!object.is_object() || !object.contains(name)) throw BadParams{std::string("missing ") + name};
    return object[name];
}

std::string string_member(const json& object, const char* name) {
    const json& v = member(object, name);
    if (!v.is_string()) throw BadParams{std::string(name) + " is not a string"};
    return v.get<std::string>();
}

uint32_t position_member(const json& position, const char* name) {
    const json& v = member(position, name);
    // Only integers from 0 to UINT32_MAX pass; -1 and 1.5 are both refused.
    if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > UINT32_MAX)
        throw BadParams{std::string(name) + " is not a position"};
    return static_cast<uint32_t>(v.get<int64_t>());
}

std::string document_key(const json& params) {
    return key_of_uri(string_member(member(params, "textDocument"), "uri"));
}

// ---- programs ------------------------------------------------------------------------------

Overlay overlay_of(const Server& s) {
    // The lambda holds the server by reference, so the overlay must not outlive s. An open
    // document's text is served in place of the disk's, and nullptr lets the disk be read.
    return [&s](const std::string& key) -> const std::string* {
        auto it = s.documents.find(key);
        return it == s.documents.end() ? nullptr : &it->second.source.text;
    };
}

// The texts of a program's files for the features: open documents, else the disk's.
struct ViewSources {
    const Server& s;
    const Analysis& an;
    // Disk texts are cached by file index for the life of this ViewSources, so each file is read
    // at most once per publish or request.
    std::map<int32_t, SourceText> read;
    const SourceText* get(int32_t file) {
        // An out-of-range index gives nullptr, and every caller allows for that.
        if (file < 0 || static_cast<size_t>(file) >= an.files.size()) return nullptr;
        const std::string& key = an.files[static_cast<size_t>(file)];
        // An open document's text wins over the disk, so features see unsaved edits.
        if (auto it = s.documents.find(key); it != s.documents.end()) return &it->second.source;
        // try_emplace inserts an empty text only on the first request; later calls return the
        // cached entry unchanged.
        auto [it, fresh] = read.try_emplace(file);
        if (fresh) {
            bool too_large = false;
            // The read is bounded by the source limit, and the line index is built right after it,
            // since line_text needs it.
            read_regular_file(key, s.settings.limits.max_source, it->second.text, &too_large);
            it->second.lines = index_lines(it->second.text);
        }
        return &it->second;
    }
};

// The statement is marked without its trailing comment: "  mov a,b ; x" gives columns 2 to 9. A
// blank or comment-only line marks the whole text.
std::pair<size_t, size_t> line_span(std::string_view text) {
    std::vector<Token> tokens = scan_line(text);
    size_t begin = 0, end = text.size();
    while (!tokens.empty() && tokens.back().kind == TOK_COMMENT) tokens.pop_back();
    if (!tokens.empty()) {
        begin = tokens.front().begin;
        end = tokens.back().end;
    }
    return {begin, end};
}

// The columns a diagnostic marks on its line.
std::pair<size_t, size_t> diagnostic_span(const Analysis& an, const LspDiagnostic& d, std::string_view text) {
    std::vector<Token> tokens = scan_line(text);
    LineHead head = read_head(text, tokens);
    if (d.token == TOKEN_NAME) {
        for (const Token& t : tokens)
            if (t.kind == TOK_NAME && symbol_part(t.text) == d.name) return {t.begin, t.begin + d.name.size()};
    } else if (d.token == TOKEN_STATEMENT_WORD && head.word >= 0) {
        const Token& w = tokens[static_cast<size_t>(head.word)];
        return {w.begin, w.end};
    } else if (d.token == TOKEN_DEFINITION && !head.definitions.empty()) {
        // The definition the run stopped at is the first one of the line it did not record.
        const int pass = an.reached_pass2 ? 1 : 0;
        auto at = an.definitions_at[pass].find(place_key(d.place));
        for (const HeadDefinition& h : head.definitions) {
            bool recorded = at != an.definitions_at[pass].end() &&
                            std::any_of(at->second.begin(), at->second.end(), [&](int32_t i) {
                                return an.pass[pass].definitions[static_cast<size_t>(i)].name == h.name;
                            });
            // For "a: b: nop" where the run recorded a but not b, b is marked.
            if (!recorded) return {h.begin, h.end};
        }
        // When every definition on the line was recorded, the last one is marked.
        return {head.definitions.back().begin, head.definitions.back().end};
    }
    // This is the fallback when the name or the statement word is not found on the line.
    return line_span(text);
}

// The span of a whole statement on a line of a program's file (the line from 1).
json statement_location(const ProgramView& view, ViewSources& sources, SourcePlace place) {
    const SourceText* src = sources.get(place.file);
    const uint32_t line = static_cast<uint32_t>(std::max<int64_t>(place.line - 1, 0));
    std::string_view text = src && line < line_count(src->lines) ? line_text(src->text, src->lines, line) : "";
    auto [begin, end] = line_span(text);
    return location_json(view, place.file, line, begin, end);
}

json diagnostic_json(const ProgramView& view, ViewSources& sources, const LspDiagnostic& d) {
    const SourceText* src = sources.get(d.place.file);
    // Without a source the line count is taken as 1, so the line clamps to 0.
    const size_t lines = src ? line_count(src->lines) : 1;
    const uint32_t line =
        static_cast<uint32_t>(std::clamp<int64_t>(d.place.line - 1, 0, static_cast<int64_t>(lines - 1)));
    std::string_view text = src ? line_text(src->text, src->lines, line) : std::string_view();
    // The token's columns where the assembler knows them, else what the line tells.
    auto [begin, end] = diagnostic_span(view.an, d, text);
    // The assembler's columns replace the span only when they are nonempty and lie within the
    // line. Begin 4 and end 7 on a 20-byte line are used; -1, or an end past the line, keeps the
    // scanned span.
    if (d.column_begin >= 0 && d.column_end > d.column_begin && static_cast<size_t>(d.column_end) <= text.size()) {
        begin = static_cast<size_t>(d.column_begin);
        end = static_cast<size_t>(d.column_end);
    }
    std::string message = d.message;
    // The text reads "message: cause", followed by one "note: hint" line for each hint.
    if (!d.cause.empty()) message += ": " + d.cause;
    for (const std::string& hint : d.hints) message += "\nnote: " + hint;
    json j{{"range", range_json(view, d.place.file, line, begin, end)},
           {"severity", static_cast<int>(d.severity)},
           {"source", "zvasm"},
           {"message", message}};
    // The code -1 of warnings leaves out the "code" field.
    if (d.code >= 0) j["code"] = d.code;
    // An error in an included file: the include statements that led to it.
    const Analysis& an = view.an;
    // Only the report's own error, at the report's place, gets the chain of include statements.
    if (d.severity == SEVERITY_ERROR && d.code == an.report.code && !an.stop_includes.empty() &&
        place_key(d.place) == place_key(an.report_place)) {
        json related = json::array();
        // i-- > 0 walks from the last entry down to index 0 without unsigned underflow.
        for (size_t i = an.stop_includes.size(); i-- > 0;)
            related.push_back({{"location", statement_location(view, sources, an.stop_includes[i])},
                               {"message", "included from here"}});
        j["relatedInformation"] = related;
    }
    return j;
}

// The error of an included file shown at each include statement that led to it, so that the
// file being edited shows it too.
std::vector<LspDiagnostic> include_notes(const Analysis& an, const std::vector<LspDiagnostic>& diagnostics) {
    std::vector<LspDiagnostic> notes;
    for (const LspDiagnostic& d : diagnostics) {
        // Each error that carries the report code gets one note per include statement in the
        // chain.
        if (d.severity != SEVERITY_ERROR || d.code != an.report.code || an.stop_includes.empty()) continue;
        // A negative file index is read as file 0, so files is never indexed with it.
        const std::string& file = an.files[static_cast<size_t>(std::max(d.place.file, 0))];
        for (const SourcePlace& at : an.stop_includes) {
            LspDiagnostic note;
            note.place = at;
            note.code = d.code;
            note.message = "in the included file " + file + ", line " + std::to_string(d.place.line) + ": " + d.message;
            note.cause = d.cause;
            notes.push_back(std::move(note));
        }
    }
    return notes;
}

void publish(Server& s, Program& p) {
    // sources and view live only for this publish; the view's lambda refers to sources.
    ViewSources sources{s, p.analysis, {}};
    ProgramView view{p.analysis, [&sources](int32_t f) { return sources.get(f); }, s.utf8};
    std::map<std::string, json> per_file;
    // Every file the run read starts with an empty list, so a file whose diagnostics are gone gets
    // them cleared.
    for (const std::string& key : p.analysis.files) per_file[key] = json::array();
    std::vector<LspDiagnostic> diagnostics = diagnostics_of(p.analysis);
    for (LspDiagnostic& note : include_notes(p.analysis, diagnostics)) diagnostics.push_back(std::move(note));
    for (const LspDiagnostic& d : diagnostics) {
        LspDiagnostic placed = d;
        // A diagnostic whose file index is out of range is shown on the run's first file.
        if (placed.place.file < 0 || static_cast<size_t>(placed.place.file) >= p.analysis.files.size())
            placed.place.file = 0;
        per_file[p.analysis.files[static_cast<size_t>(placed.place.file)]].push_back(
            diagnostic_json(view, sources, placed));
    }
    std::set<std::string> now_published;
    // now_published is taken before stale files are added below, so a file cleared this time is
    // not recorded as published.
    for (const auto& [key, list] : per_file) now_published.insert(key);
    for (const std::string& key : p.published)
        if (!per_file.count(key)) per_file[key] = json::array();  // no longer read: cleared
    for (auto& [key, list] : per_file) {
        json params{{"uri", uri_of_key(key)}, {"diagnostics", std::move(list)}};
        if (auto it = s.documents.find(key); it != s.documents.end()) {
            // For an open document, the client's own uri and version are sent instead of a uri
            // rebuilt from the key.
            params["uri"] = it->second.uri;
            params["version"] = it->second.version;
        }
        notify(s, "textDocument/publishDiagnostics", params);
    }
    p.published = std::move(now_published);
}

void analyse(Server& s, const std::string& main, Program& p) {
    // read is only added to here, so it keeps the files of earlier runs as well; main_file_of
    // looks a file's program up by it.
    p.analysis = analyse_program(main, overlay_of(s), s.settings.limits);
    p.analysed = true;
    p.read.insert(p.analysis.files.begin(), p.analysis.files.end());
    // due is cleared before publishing, so the program waits until the next change schedules it.
    p.due = false;
    publish(s, p);
}

// A program that is no open document's program any more (its files closed, or its main file
// found to be included by another program) is forgotten, and the diagnostics it published
// cleared where no other program publishes for the file.
void drop_unused_programs(Server& s) {
    std::set<std::string> in_use;
    // The main file of every open document is worked out against the current programs; a program
    // that is no such main file is erased.
    for (const auto& [key, doc] : s.documents) in_use.insert(main_file_of(s, key, doc.source.text));
    for (auto it = s.programs.begin(); it != s.programs.end();) {
        if (in_use.count(it->first)) {
            ++it;
            continue;
        }
        // The published set is moved out before erase destroys the program.
        const std::set<std::string> published = std::move(it->second.published);
        it = s.programs.erase(it);
        for (const std::string& file : published) {
            // A file is cleared only when no remaining program lists it as published.
            bool shown_elsewhere = std::any_of(s.programs.begin(), s.programs.end(), [&](const auto& other) {
                return other.second.published.count(file) > 0;
            });
            if (!shown_elsewhere)
                notify(s, "textDocument/publishDiagnostics",
                       json{{"uri", uri_of_key(file)}, {"diagnostics", json::array()}});
        }
    }
}

// A document changed (or opened or closed): its program and every program that read it wait
// for their assembly.
void schedule_for(Server& s, const std::string& key, std::string_view text) {
    const auto due_at = LspClock::now() + s.settings.debounce;
    auto mark = [&](Program& p) {
        // A newly due program takes this deadline, and an already due one keeps the later of the
        // two. With a debounce of 300 ms, edits at 0 and 100 ms give a deadline of 400 ms.
        if (!p.due) p.due_at = due_at;
        p.due_at = std::max(p.due_at, due_at);
        p.due = true;
    };
    // operator[] creates an unassembled program for a main file not seen before.
    mark(s.programs[main_file_of(s, key, text)]);
    for (auto& [main, p] : s.programs)
        if (p.analysed && file_index(p.analysis, key) >= 0) mark(p);
}

// The program a document belongs to, assembled from its latest text.
Program& program_of(Server& s, const std::string& key) {
    auto doc = s.documents.find(key);
    // A closed document's main file is found from empty text, which has no marker line.
    const std::string main = main_file_of(s, key, doc == s.documents.end() ? "" : doc->second.source.text);
    Program& p = s.programs[main];
    // A request assembles at once when the program is due or was never assembled, ignoring the
    // debounce, so it sees the latest text.
    if (p.due || !p.analysed) analyse(s, main, p);
    return p;
}

// ---- documents -----------------------------------------------------------------------------

void set_text(OpenDocument& doc, std::string text) {
    doc.source.text = std::move(text);
    // The line index is rebuilt whenever the text changes; line_text and starts depend on it.
    doc.source.lines = index_lines(doc.source.text);
}

// A change with a range replaces that part of the text; one without replaces the whole.
void apply_change(Server& s, OpenDocument& doc, const json& change) {
    // A change that is not an object makes string_member throw BadParams.
    if (!change.is_object() || !change.contains("range")) {
        set_text(doc, string_member(change, "text"));
        return;
    }
    const json& range = member(change, "range");
    size_t at[2];
    const char* ends[2] = {"start", "end"};
    for (int k = 0; k < 2; ++k) {
        const json& pos = member(range, ends[k]);
        const uint32_t line = position_member(pos, "line");
        const SourceText& src = doc.source;
        // A line past the end stands for the end of the text.
        if (line >= line_count(src.lines)) {
            at[k] = src.text.size();
            continue;
        }
        std::string_view text = line_text(src.text, src.lines, line);
        // byte_column turns the character offset into a byte offset; it counts UTF-16 units unless
        // UTF-8 was agreed.
        at[k] = src.lines.starts[line] + byte_column(text, position_member(pos, "character"), s.utf8);
    }
    // A reversed range is swapped, so replace never gets a negative length.
    if (at[1] < at[0]) std::swap(at[0], at[1]);
    std::string text = doc.source.text;
    // For text "abc\n", a range from (0,1) to (0,2) and new text "XY" give "aXYc\n".
    text.replace(at[0], at[1] - at[0], string_member(change, "text"));
    set_text(doc, std::move(text));
}

void did_open(Server& s, const json& params) {
    const json& item = member(params, "textDocument");
    const std::string uri = string_member(item, "uri");
    const std::string key = key_of_uri(uri);
    OpenDocument& doc = s.documents[key];
    doc.uri = uri;
    // member throws when version is missing; a version that is not an integer is stored as 0.
    doc.version = member(item, "version").is_number_integer() ? item["version"].get<int64_t>() : 0;
    set_text(doc, string_member(item, "text"));
    schedule_for(s, key, doc.source.text);
}

void did_change(Server& s, const json& params) {
    const std::string key = document_key(params);
    auto it = s.documents.find(key);
    if (it == s.documents.end()) return;  // a change of a document never opened
    const json& changes = member(params, "contentChanges");
    if (!changes.is_array()) throw BadParams{"contentChanges is not an array"};
    // Changes are applied in order, each to the text the previous one left.
    for (const json& change : changes) apply_change(s, it->second, change);
    const json& version = member(params, "textDocument");
    // The version is updated only when it is an integer.
    if (version.contains("version") && version["version"].is_number_integer())
        it->second.version = version["version"].get<int64_t>();
    schedule_for(s, key, it->second.source.text);
}

void did_close(Server& s, const json& params) {
    const std::string key = document_key(params);
    if (s.documents.erase(key) == 0) return;
    // Reassembly now reads the closed file from disk, because the overlay no longer has it.
    schedule_for(s, key, "");
    drop_unused_programs(s);
}

// ---- requests ------------------------------------------------------------------------------

EditorPlace editor_place(const json& params, int32_t file) {
    const json& pos = member(params, "position");
    return EditorPlace{file, position_member(pos, "line"), position_member(pos, "character")};
}

// Runs a feature on the program of the request's document. A document its program did not
// read (the run stopped before it) is seen alone, by its text.
template <typename Feature>
json on_document(Server& s, const json& params, Feature feature) {
    const std::string key = document_key(params);
    Program& p = program_of(s, key);
    Analysis alone;
    const Analysis* an = &p.analysis;
    int32_t file = file_index(p.analysis, key);
    if (file < 0) {
        // This is a single-file analysis that holds only this document's key; its other data stays
        // default.
        alone.files.push_back(key);
        an = &alone;
        file = 0;
    }
    ViewSources sources{s, *an, {}};
    ProgramView view{*an, [&sources](int32_t f) { return sources.get(f); }, s.utf8};
    // view and sources end when the feature returns, so the result must not refer to them.
    return feature(view, file);
}

json initialize(Server& s, const json& params) {
    const json& general =
        params.contains("capabilities") ? params["capabilities"].value("general", json::object()) : json::object();
    const json encodings = general.is_object() ? general.value("positionEncodings", json::array()) : json::array();
    // UTF-8 positions are used only when the client lists "utf-8"; otherwise they are UTF-16, and
    // the reply says which.
    s.utf8 = encodings.is_array() && std::find(encodings.begin(), encodings.end(), json("utf-8")) != encodings.end();
    const json options = params.value("initializationOptions", json::object());
    if (options.is_object()) {
        if (options.contains("mainFile") && options["mainFile"].is_string()) {
            std::string root;
            // The root key plus "/" is the base for mainFile; without rootUri the base is empty.
            if (params.contains("rootUri") && params["rootUri"].is_string())
                root = key_of_uri(params["rootUri"].get<std::string>()) + "/";
            s.settings.main_file = resolve_path(root, options["mainFile"].get<std::string>());
        }
        if (options.contains("debounceMs") && options["debounceMs"].is_number_integer())
            s.settings.debounce =
                std::chrono::milliseconds(std::clamp<int64_t>(options["debounceMs"].get<int64_t>(), 0, 5000));
    }
    json capabilities{
        {"positionEncoding", s.utf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", json::array({".", "("})}}},
    };
    return json{{"capabilities", capabilities}, {"serverInfo", {{"name", "zvasm-lsp"}, {"version", ZV_LSP_VERSION}}}};
}

// The answer to a request of the running server; false for a method it does not know.
bool run_request(Server& s, const std::string& method, const json& params, json& result) {
    using Fn = json (*)(Server&, const json&);
    // The map is built once. None of the outer lambdas captures anything, so each converts to the
    // plain function pointer Fn.
    static const std::map<std::string, Fn> REQUESTS = {
        {"textDocument/hover",
         [](Server& s, const json& p) {
             return on_document(s, p, [&](const ProgramView& v, int32_t f) { return hover(v, editor_place(p, f)); });
         }},
        {"textDocument/definition",
         [](Server& s, const json& p) {
             return on_document(s, p,
                                [&](const ProgramView& v, int32_t f) { return definition(v, editor_place(p, f)); });
         }},
        {"textDocument/references",
         [](Server& s, const json& p) {
             // includeDeclaration defaults to true. A "context" that is not an object makes
             // value() throw a json exception, which is answered as invalid params.
             bool declaration = p.value("context", json::object()).value("includeDeclaration", true);
             return on_document(
                 s, p, [&](const ProgramView& v, int32_t f) { return references(v, editor_place(p, f), declaration); });
         }},
        {"textDocument/documentSymbol",
         [](Server& s, const json& p) {
             return on_document(s, p, [](const ProgramView& v, int32_t f) { return document_symbols(v, f); });
         }},
        {"textDocument/completion",
         [](Server& s, const json& p) {
             return on_document(s, p,
                                [&](const ProgramView& v, int32_t f) { return completion(v, editor_place(p, f)); });
         }},
    };
    auto it = REQUESTS.find(method);
    if (it == REQUESTS.end()) return false;
    document_key(params);  // the params' shape is checked before anything is assembled for them
    // documentSymbol has no position. For the other methods the position is checked up front; the
    // 0 file index and the result are thrown away.
    if (method != "textDocument/documentSymbol") editor_place(params, 0);
    result = it->second(s, params);
    return true;
}

void run_notification(Server& s, const std::string& method, const json& params) {
    if (method == "textDocument/didOpen")
        did_open(s, params);
    else if (method == "textDocument/didChange")
        did_change(s, params);
    else if (method == "textDocument/didClose")
        did_close(s, params);
    // Any other notification ("initialized", "$/cancelRequest", "textDocument/didSave", ...)
    // needs nothing of this server.
}

// Nesting deeper than this is no LSP message; refused before it is parsed.
constexpr int MAX_DEPTH = 64;

// Brackets are counted only outside strings, and a backslash hides the next character, so \" does
// not end a string. A 65th nested '[' is refused before parsing.
bool nested_too_deep(std::string_view body) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : body) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_DEPTH) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

void handle_request(Server& s, const json& id, const std::string& method, const json& params) {
    if (method == "initialize") {
        // A second initialize is refused, while the first one moves the server to running.
        if (s.phase != PHASE_NEW) return respond_error(s, id, RPC_INVALID_REQUEST, "initialize was already sent");
        json result = initialize(s, params.is_object() ? params : json::object());
        s.phase = PHASE_RUNNING;
        return respond(s, id, result);
    }
    // Before initialize every request gets "not initialized"; after shutdown every request gets
    // "invalid request".
    if (s.phase == PHASE_NEW) return respond_error(s, id, RPC_SERVER_NOT_INITIALIZED, "the server is not initialized");
    if (s.phase != PHASE_RUNNING) return respond_error(s, id, RPC_INVALID_REQUEST, "the server was shut down");
    if (method == "shutdown") {
        s.phase = PHASE_SHUT_DOWN;
        return respond(s, id, nullptr);
    }
    json result;
    if (!run_request(s, method, params, result))
        return respond_error(s, id, RPC_METHOD_NOT_FOUND, "unknown method: " + method);
    respond(s, id, result);
}

}  // namespace

// The id is null because no valid id is known at this point.
void reject_message(Server& s, int code, const std::string& message) { respond_error(s, nullptr, code, message); }

void handle_message(Server& s, std::string_view body) {
    if (s.phase == PHASE_EXITED) return;
    json message;
    // The depth check runs before parsing, so deep nesting never reaches the parser.
    if (nested_too_deep(body)) return reject_message(s, RPC_PARSE_ERROR, "the message is nested too deep");
    // With exceptions turned off, bad JSON gives a discarded value instead of throwing.
    message = json::parse(body.begin(), body.end(), nullptr, false);
    if (message.is_discarded()) return reject_message(s, RPC_PARSE_ERROR, "the message is no JSON text");
    if (!message.is_object() || !message.contains("method")) {
        // A response to a request of ours (this server sends none) is ignored.
        if (message.is_object() && message.contains("id") && (message.contains("result") || message.contains("error")))
            return;
        return reject_message(s, RPC_INVALID_REQUEST, "the message is no request or notification");
    }
    const json& method = message["method"];
    const json params = message.value("params", json());
    // The presence of "id" alone makes a request; a null id then fails the type test below.
    const bool is_request = message.contains("id");
    const json id = is_request ? message["id"] : json();
    if (!method.is_string() || (is_request && !id.is_number_integer() && !id.is_string()))
        return respond_error(s, id.is_number_integer() || id.is_string() ? id : json(), RPC_INVALID_REQUEST,
                             "the method or id has the wrong type");
    const std::string name = method.get<std::string>();
    try {
        if (is_request) return handle_request(s, id, name, params);
        if (name == "exit") {
            // The exit status is 0 only when shutdown came before exit.
            s.exit_status = s.phase == PHASE_SHUT_DOWN ? 0 : 1;
            s.phase = PHASE_EXITED;
        } else if (s.phase == PHASE_RUNNING) {
            // Notifications before initialize or after shutdown are dropped.
            run_notification(s, name, params);
        }
    } catch (const BadParams& e) {
        // For notifications, errors in the params are dropped without an answer.
        if (is_request) respond_error(s, id, RPC_INVALID_PARAMS, "invalid params: " + e.what);
    } catch (const json::exception& e) {
        if (is_request) respond_error(s, id, RPC_INVALID_PARAMS, std::string("invalid params: ") + e.what());
    }
}

void run_due(Server& s, LspClock::time_point now, bool all) {
    bool any = false;
    for (auto& [main, p] : s.programs) {
        // When all is set, every due program is assembled whatever its deadline.
        if (p.due && (all || p.due_at <= now)) {
            analyse(s, main, p);
            any = true;
        }
    }
    // The main files may have changed after assembly, so unused programs are dropped then.
    if (any) drop_unused_programs(s);
}

int milliseconds_until_due(const Server& s, LspClock::time_point now) {
    int best = -1;
    for (const auto& [main, p] : s.programs) {
        if (!p.due) continue;
        // ceil turns 0.2 ms left into 1 ms rather than 0. A past deadline gives 0, and -1 means
        // nothing is due.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(p.due_at - now).count();
        int ms = static_cast<int>(std::clamp<int64_t>(left, 0, 60000));
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

std::string named_main_file(const Server& s, const std::string& key, std::string_view text) {
    // A configured mainFile overrides any marker, for every document.
    if (!s.settings.main_file.empty()) return s.settings.main_file;
    // "; zvasm-main: PATH" on the first line names the main file, relative to this one's folder.
    constexpr std::string_view MARK = "zvasm-main:";
    std::string_view first = text.substr(0, text.find('\n'));
    size_t semicolon = first.find(';');
    // Only whitespace may come before the ';' on the first line.
    if (semicolon == std::string_view::npos ||
        first.substr(0, semicolon).find_first_not_of(" \t") != std::string_view::npos)
        return key;
    std::string_view comment = first.substr(semicolon + 1);
    size_t mark = comment.find(MARK);
    // Only whitespace may come between ';' and the mark, so "; zvasm-main: main.s" names main.s
    // but "; see zvasm-main: x" names nothing.
    if (mark == std::string_view::npos || comment.substr(0, mark).find_first_not_of(" \t") != std::string_view::npos)
        return key;
    std::string_view path = comment.substr(mark + MARK.size());
    while (!path.empty() && (path.front() == ' ' || path.front() == '\t')) path.remove_prefix(1);
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t' || path.back() == '\r')) path.remove_suffix(1);
    // The path is resolved only when it is nonempty and the key is absolute, beginning with '/'.
    if (path.empty() || key.empty() || key[0] != '/') return key;
    return resolve_path(folder_of(key), path);
}

std::string main_file_of(const Server& s, const std::string& key, std::string_view text) {
    std::string named = named_main_file(s, key, text);
    if (named != key) return named;
    // A file that a program includes belongs to that program (the first by name).
    for (const auto& [main, p] : s.programs)
        if (main != key && p.read.count(key)) return main;
    return key;
}
