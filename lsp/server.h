// The language server's state and its handling of one JSON-RPC message: the lifecycle, the
// open documents, the programs they belong to (assembled from their main file, debounced) and
// the requests. Messages out are collected in `outbox`; the program writes them to stdout.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/analysis.h"
#include "lsp/features.h"

using LspClock = std::chrono::steady_clock;

enum ServerPhase : uint8_t {
    PHASE_NEW,  // before initialize
    PHASE_RUNNING,
    PHASE_SHUT_DOWN,  // after shutdown: only exit
    PHASE_EXITED,
};

struct OpenDocument {
    std::string uri;
    int64_t version = 0;
    SourceText source;
};

// A program: its main file's key, its last analysis, and the files it published diagnostics for.
struct Program {
    Analysis analysis;
    bool analysed = false;
    bool due = false;  // a change waits for its assembly
    LspClock::time_point due_at;
    std::set<std::string> published;
    // Every file an analysis of the program read: an include that a later error stopped short
    // of is still the program's.
    std::set<std::string> read;
};

struct ServerSettings {
    std::chrono::milliseconds debounce{20};
    AnalysisLimits limits;
    std::string main_file;  // the client's main file for every document ("" when none)
};

struct Server {
    ServerPhase phase = PHASE_NEW;
    int exit_status = 1;
    bool utf8 = false;  // positions in bytes (the client took UTF-8), else UTF-16 units
    ServerSettings settings;
    std::map<std::string, OpenDocument> documents;  // by key
    std::map<std::string, Program> programs;        // by main file key
    std::vector<std::string> outbox;                // serialised messages to send
};

// Handles one message body (its JSON text); answers go to the outbox.
void handle_message(Server& s, std::string_view body);
// Answers a message that could not be read (a bad header or a body too large) as the protocol
// asks: an error with a null id.
void reject_message(Server& s, int code, const std::string& message);
// Assembles every program whose change has waited its debounce time by `now` (all with
// `all`) and publishes its diagnostics.
void run_due(Server& s, LspClock::time_point now, bool all = false);
// How long until the next program is due; -1 when none waits.
int milliseconds_until_due(const Server& s, LspClock::time_point now);

// The main file of a document: the client's, or the one the document's first line names
// ("; zvasm-main: PATH", relative to the document's folder), else the main file of a program
// that includes the document (the first by name), else the document itself.
std::string main_file_of(const Server& s, const std::string& key, std::string_view text);
// The same without the programs: the client's main file or the one the first line names, else
// the document itself.
std::string named_main_file(const Server& s, const std::string& key, std::string_view text);

// JSON-RPC error codes.
constexpr int RPC_PARSE_ERROR = -32700;
constexpr int RPC_INVALID_REQUEST = -32600;
constexpr int RPC_METHOD_NOT_FOUND = -32601;
constexpr int RPC_INVALID_PARAMS = -32602;
constexpr int RPC_SERVER_NOT_INITIALIZED = -32002;
