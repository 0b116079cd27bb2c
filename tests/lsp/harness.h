// Two LSP clients for the tests: one that drives the server in this process message by
// message (the documents' programs assembled when the test says), and one that drives the
// built zvasm-lsp through its standard input and output, with bounded waits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "lsp/server.h"

using nlohmann::json;

// A file: URI of a path.
std::string file_uri(const std::string& path);
json text_position(const std::string& uri, int line, int character);

struct InProcessClient {
    Server server;
    std::vector<json> notifications;          // everything the server sent unasked
    std::map<std::string, json> diagnostics;  // the latest publishDiagnostics per URI
    int next_id = 1;

    // The raw messages the server sent for one body.
    std::vector<json> exchange(std::string_view body);
    std::vector<json> collect();                                  // what the server sent since the last call
    json request(const std::string& method, const json& params);  // the whole response
    void notify(const std::string& method, const json& params);
    void initialize(const json& options = json::object());
    void open(const std::string& uri, const std::string& text, int version = 1);
    // Opens several documents, then assembles what they changed.
    void open_documents(const std::vector<std::pair<std::string, std::string>>& uri_and_text);
    void change(const std::string& uri, const std::string& text, int version);
    // Assembles every program that waits (the debounce time is not waited for).
    void settle();
};

// The built server in a child process; the child is ended by its id at the end of the test.
struct ServerProcess {
    pid_t pid = -1;
    int to_server = -1;
    int from_server = -1;
    std::string pending;  // bytes read and not yet taken as messages

    explicit ServerProcess(const std::string& program);
    ~ServerProcess();
    void send(const json& message);
    void send_raw(const std::string& bytes);
    // The next message for which `wanted` holds, skipping others; null after `timeout`.
    json receive(const std::function<bool(const json&)>& wanted,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void close_input();
    // The exit status, or -1 when it has not ended within the timeout.
    int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
};
