// zvasm-lsp: the language server of zvasm sources, JSON-RPC over standard input and output.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "lsp/server.h"
#include "lsp/transport.h"

namespace {

// Printed on stdout for --help, and on stderr after an unknown argument.
constexpr const char* USAGE =
    "Usage: zvasm-lsp [--stdio]\n"
    "The language server of zvasm sources (.mac): diagnostics, hover, go to definition,\n"
    "references, document symbols and completion, over the Language Server Protocol on\n"
    "standard input and output. Started by an editor, not by hand.\n";

// Keeps writing until all data is out, going round again on EINTR; any other error, or a write of
// zero bytes, gives false.
bool write_all(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(STDOUT_FILENO, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Frames every queued body and writes them in one call. The outbox is emptied even when the write
// fails, in which case serve ends with status 1.
bool flush_outbox(Server& s) {
    std::string out;
    for (const std::string& body : s.outbox) out += frame_message(body);
    s.outbox.clear();
    return write_all(out);
}

// Handles each complete frame the reader holds. It stops as soon as a message puts the server in
// PHASE_EXITED, leaving any later frames unread. An oversized body is answered as an invalid
// request, and a bad header as a parse error.
void take_frames(Server& s, FrameReader& reader) {
    std::string body;
    for (FrameResult r; s.phase != PHASE_EXITED && (r = next_frame(reader, body)) != FRAME_NONE;) {
        if (r == FRAME_BODY)
            handle_message(s, body);
        else if (r == FRAME_TOO_LARGE)
            reject_message(s, RPC_INVALID_REQUEST, "the message is larger than the server reads (64 MiB)");
        else
            reject_message(s, RPC_PARSE_ERROR, "a message header without a valid Content-Length");
    }
}

// Reads and answers messages until exit or the end of the input; assembles each changed program
// once its changes have paused for the debounce time.
int serve() {
    Server s;
    FrameReader reader;
    // One 64 KiB buffer is reused for every read.
    std::string chunk(1 << 16, '\0');
    for (;;) {
        // Replies queued in the previous round are written before the loop can end or wait again.
        if (!flush_outbox(s)) return 1;
        if (s.phase == PHASE_EXITED) return s.exit_status;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        // The wait ends when input arrives or when a debounced assembly falls due.
        int ready = ::poll(&in, 1, milliseconds_until_due(s, LspClock::now()));
        if (ready < 0 && errno != EINTR) return 1;
        if (ready > 0) {
            ssize_t n = ::read(STDIN_FILENO, chunk.data(), chunk.size());
            if (n < 0 && errno != EINTR && errno != EAGAIN) return 1;
            // End of input gives status 0 only after a shutdown request.
            if (n == 0) return s.phase == PHASE_SHUT_DOWN ? 0 : 1;  // the client is gone
            if (n > 0) feed_frames(reader, std::string_view(chunk.data(), static_cast<size_t>(n)));
            // Frames already buffered are handled even when this read brought nothing new.
            take_frames(s, reader);
        }
        // Due assemblies run after every wakeup, whether or not input came.
        run_due(s, LspClock::now());
    }
}

}  // namespace

// --stdio is accepted and ignored. --help and --version print and end with 0 only if the output
// succeeded, and any other argument ends with 2.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stdio") == 0) continue;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return std::fputs(USAGE, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
        if (std::strcmp(argv[i], "--version") == 0)
            return std::printf("zvasm-lsp %s\n", ZV_LSP_VERSION) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
        std::fprintf(stderr, "zvasm-lsp: unknown argument '%s'\n%s", argv[i], USAGE);
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);  // a closed output ends the server through its failed write
    return serve();
}
