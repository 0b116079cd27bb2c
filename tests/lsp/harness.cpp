// The test clients of the language server.
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "lsp/text.h"
#include "lsp/transport.h"

// Uses the server's own key-to-URI conversion, so a URI built here matches the ones the server
// publishes diagnostics under, spaces and non-ASCII bytes percent-encoded.
std::string file_uri(const std::string& path) { return uri_of_key(path); }

json text_position(const std::string& uri, int line, int character) {
    return json{{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

// Hands the body straight to the server's message handler, with no Content-Length framing, then
// drains what it queued.
std::vector<json> InProcessClient::exchange(std::string_view body) {
    handle_message(server, body);
    return collect();
}

// Parses every queued message and empties the outbox, so the next call sees only new ones.
// Messages with a method are sent by the server unasked and are recorded; each publishDiagnostics
// replaces the earlier entry for its URI, so diagnostics holds only the latest set per document.
std::vector<json> InProcessClient::collect() {
    std::vector<json> out;
    for (const std::string& m : server.outbox) out.push_back(json::parse(m));
    server.outbox.clear();
    for (const json& m : out) {
        if (!m.contains("method")) continue;
        notifications.push_back(m);
        if (m["method"] == "textDocument/publishDiagnostics") diagnostics[m["params"]["uri"]] = m["params"];
    }
    return out;
}

// Ids come from a per-client counter starting at 1, which lets the response be picked out from
// notifications produced by the same exchange. Invalid UTF-8 is replaced while dumping rather than
// thrown on, and null comes back when no message carries the id.
json InProcessClient::request(const std::string& method, const json& params) {
    const int id = next_id++;
    for (json& m : exchange(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump(
             -1, ' ', false, json::error_handler_t::replace)))
        if (m.contains("id") && m["id"] == id) return m;
    return nullptr;
}

void InProcessClient::notify(const std::string& method, const json& params) {
    exchange(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump(-1, ' ', false,
                                                                                   json::error_handler_t::replace));
}

// The initialized notification must follow the initialize request; before initialize, requests are
// refused with -32002.
void InProcessClient::initialize(const json& options) {
    request("initialize", json{{"capabilities", json::object()}, {"initializationOptions", options}});
    notify("initialized", json::object());
}

void InProcessClient::open(const std::string& uri, const std::string& text, int version) {
    notify("textDocument/didOpen",
           json{{"textDocument", {{"uri", uri}, {"languageId", "zvasm"}, {"version", version}, {"text", text}}}});
}

// All documents are opened before a single settle, so a file that names another as its main or is
// included by another finds the other already open when programs are assembled.
void InProcessClient::open_documents(const std::vector<std::pair<std::string, std::string>>& uri_and_text) {
    for (const auto& [uri, text] : uri_and_text) open(uri, text);
    settle();
}

void InProcessClient::change(const std::string& uri, const std::string& text, int version) {
    notify("textDocument/didChange", json{{"textDocument", {{"uri", uri}, {"version", version}}},
                                          {"contentChanges", json::array({json{{"text", text}}})}});
}

void InProcessClient::settle() {
    run_due(server, LspClock::now(), true);
    collect();
}

// The child's standard input and output become the two pipes; O_CLOEXEC keeps the other pipe ends
// out of the exec'd program, since dup2 clears the flag on the new descriptors only. A failed exec
// exits with 127.
ServerProcess::ServerProcess(const std::string& program) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execl(program.c_str(), program.c_str(), "--stdio", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the unused ends matters: while the parent still held out[1], reads would never see
    // end of file after the child exits.
    close(in[0]);
    close(out[1]);
    to_server = in[1];
    from_server = out[0];
    // A write to a child that has exited then fails with an error in send_raw instead of killing
    // the test process.
    signal(SIGPIPE, SIG_IGN);
}

// Closing the pipes first lets a server that stops at end of input exit by itself; only a child
// still running is killed and reaped.
ServerProcess::~ServerProcess() {
    if (to_server >= 0) close(to_server);
    if (from_server >= 0) close(from_server);
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Loops because write may accept only part of the buffer; on an error or a zero return it stops,
// leaving the rest unsent.
void ServerProcess::send_raw(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(to_server, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void ServerProcess::send(const json& message) {
    send_raw(frame_message(message.dump(-1, ' ', false, json::error_handler_t::replace)));
}

// A fresh reader is primed with bytes left from the previous call, so a message that arrived in
// the same read as an earlier wanted one is kept. A body that fails to parse becomes a discarded
// value and is passed to wanted like any other.
json ServerProcess::receive(const std::function<bool(const json&)>& wanted, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    FrameReader reader;
    feed_frames(reader, pending);
    pending.clear();
    std::string body;
    for (;;) {
        while (next_frame(reader, body) == FRAME_BODY) {
            json m = json::parse(body, nullptr, false);
            if (wanted(m)) {
                // The rest of the buffer after the wanted message is saved for the next call;
                // messages skipped before it are gone.
                pending.assign(reader.buf, reader.pos, std::string::npos);
                return m;
            }
        }
        // The time left is recomputed on each pass, so the whole wait stays within timeout however
        // many chunks arrive; a poll that times out or fails loops back here.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return nullptr;
        pollfd p{from_server, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[65536];
        ssize_t n = read(from_server, chunk, sizeof chunk);
        // End of file or a read error means no further message can come.
        if (n <= 0) return nullptr;
        feed_frames(reader, std::string_view(chunk, static_cast<size_t>(n)));
    }
}

// Resetting to_server keeps the destructor from closing the descriptor again.
void ServerProcess::close_input() {
    close(to_server);
    to_server = -1;
}

// Polls every 10 ms rather than blocking, so a hung server yields -1. A death by signal is
// reported as 128 plus its number, as shells do: SIGKILL (9) gives 137.
int ServerProcess::wait_exit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The destructor then neither kills nor waits for an id already reaped.
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}
