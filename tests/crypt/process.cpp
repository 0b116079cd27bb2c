// POSIX child processes for the end-to-end tests.
#include "tests/crypt/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

// O_NONBLOCK makes reads and writes on the test's pipe ends return EAGAIN instead of blocking,
// which lets finish_process feed and drain one child through a single poll loop.
void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Setting -1 marks the stream as finished; read_output and finish_process loop while a descriptor
// is >= 0, and a second call does nothing.
void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void pause_briefly() {
    timespec delay{0, 200000};  // 0.2 ms: lets the child drain the pipe and see a short read
    nanosleep(&delay, nullptr);
}

// Reads what is available; closes the descriptor at the end of the output.
void drain(int& fd, std::vector<uint8_t>& output) {
    // Reads are repeated until the pipe is empty, in pieces of up to 64 KiB.
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            output.insert(output.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && (errno == EINTR)) continue;
        // End of file or a real error closes the descriptor, which ends the callers' loops; EAGAIN
        // only means nothing is waiting now, so it stays open.
        if (n == 0 || errno != EAGAIN) close_fd(fd);
        return;
    }
}

// Puts the chosen kind of standard input in place in the child.
void set_child_stdin(int pipe_end, StdinKind kind) {
    // For the directory and write-only kinds a newly opened descriptor replaces the pipe end; the
    // child closes the pipe ends itself after this call.
    int fd = pipe_end;
    if (kind == STDIN_DIRECTORY)
        fd = open("/", O_RDONLY | O_DIRECTORY);
    else if (kind == STDIN_WRITE_ONLY)
        fd = open("/dev/null", O_WRONLY);
    if (kind == STDIN_CLOSED) {
        close(0);
    } else if (fd != 0) {
        dup2(fd, 0);
        // Only the newly opened descriptor is closed here, after it has been copied to 0.
        if (fd != pipe_end) close(fd);
    }
}

// The rest of the setup, in the child before exec; a step that fails ends the child with 126.
void apply_setup(const ChildSetup& setup) {
    // The soft core limit is raised to the hard limit, so a limit of 0 seen later has to come from
    // the program itself.
    if (setup.unlimited_core) {
        rlimit limit{};
        getrlimit(RLIMIT_CORE, &limit);
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_CORE, &limit) != 0) _exit(126);
    }
    if (setup.user != 0 && geteuid() == 0) {
        // The supplementary groups and the group go first, because once setuid drops root the
        // process can no longer change them.
        if (setgroups(0, nullptr) != 0 || setgid(setup.group) != 0 || setuid(setup.user) != 0) _exit(126);
    }
    // chdir runs after the change of user, so the directory must be reachable by that user.
    if (setup.directory != nullptr && chdir(setup.directory) != 0) _exit(126);
}

}  // namespace

ChildProcess spawn_process(const std::vector<std::string>& argv, StdoutKind stdout_kind, StdinKind stdin_kind,
                           const ChildSetup& setup) {
    // The child may stop reading at any time; a write to its closed input must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2];
    int out_pipe[2];
    // On a failed pipe call a default ChildProcess (pid -1, descriptors -1) is returned.
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        set_child_stdin(in_pipe[0], stdin_kind);
        if (stdout_kind == STDOUT_CLOSED)
            close(1);
        else
            dup2(out_pipe[1], 1);
        // Closing every original pipe descriptor leaves the child only 0 and 1; a kept copy of
        // in_pipe[1] would stop its input from ever reaching end of file.
        close(in_pipe[0]);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(out_pipe[1]);
        apply_setup(setup);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // 127 marks a failed exec, apart from the 126 of a failed setup step.
        _exit(127);
    }
    // Closing the child's ends here makes stdout_fd reach end of file when the child exits.
    close(in_pipe[0]);
    close(out_pipe[1]);
    ChildProcess child{pid, in_pipe[1], out_pipe[0]};
    if (stdin_kind != STDIN_PIPE) close_fd(child.stdin_fd);
    // For STDOUT_BROKEN_PIPE this closes the only reading end, so the child writes into a pipe
    // that nobody reads.
    if (stdout_kind != STDOUT_PIPE) close_fd(child.stdout_fd);
    set_nonblocking(child.stdin_fd);
    if (child.stdout_fd >= 0) set_nonblocking(child.stdout_fd);
    return child;
}

// poll waits without a timeout; since drain empties the pipe, more than count bytes may come back.
std::vector<uint8_t> read_output(ChildProcess& child, size_t count) {
    std::vector<uint8_t> output;
    while (child.stdout_fd >= 0 && output.size() < count) {
        pollfd p{child.stdout_fd, POLLIN, 0};
        poll(&p, 1, -1);
        drain(child.stdout_fd, output);
    }
    return output;
}

ProcessResult finish_process(ChildProcess& child, std::span<const uint8_t> input, std::span<const size_t> chunks,
                             std::vector<uint8_t> output_so_far) {
    ProcessResult result;
    result.output = std::move(output_so_far);
    size_t written = 0;
    size_t next_chunk = 0;
    // With no chunks the whole input is one piece, so there is never a pause. With chunks {1,5}
    // and 10 bytes, the pieces are 1, 5, 1 and then 3, the rest.
    size_t chunk_left = chunks.empty() ? input.size() : chunks[0];
    // An empty input gets end of file at once, without waiting for a poll round.
    if (written == input.size()) close_fd(child.stdin_fd);
    while (child.stdin_fd >= 0 || child.stdout_fd >= 0) {
        // poll ignores negative descriptors, so a closed stream's revents stays 0.
        pollfd fds[2] = {{child.stdin_fd, POLLOUT, 0}, {child.stdout_fd, POLLIN, 0}};
        poll(fds, 2, -1);
        // Output is drained before writing, so a child blocked on a full output pipe can go on
        // reading.
        if (child.stdout_fd >= 0 && fds[1].revents != 0) drain(child.stdout_fd, result.output);
        if (child.stdin_fd >= 0 && fds[0].revents != 0) {
            size_t want = std::min(chunk_left, input.size() - written);
            ssize_t n = write(child.stdin_fd, input.data() + written, want);
            // EPIPE after the child stops reading closes the input; for EAGAIN or EINTR the write
            // is simply tried again after the next poll.
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                close_fd(child.stdin_fd);  // the child stopped reading
                continue;
            }
            if (n > 0) {
                written += static_cast<size_t>(n);
                chunk_left -= static_cast<size_t>(n);
            }
            if (written == input.size()) {
                close_fd(child.stdin_fd);
            } else if (chunk_left == 0) {
                // chunks is not empty here: without chunks, chunk_left reaches 0 only together
                // with the end of the input.
                chunk_left = chunks[++next_chunk % chunks.size()];
                pause_briefly();
            }
        }
    }
    int status = 0;
    // waitpid is retried while a signal interrupts it.
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    // core_dumped is set only for a child ended by a signal.
    result.core_dumped = WIFSIGNALED(status) && WCOREDUMP(status);
    return result;
}

ProcessResult run_process(const std::vector<std::string>& argv, std::span<const uint8_t> input, StdoutKind stdout_kind,
                          std::span<const size_t> chunks, StdinKind stdin_kind) {
    ChildProcess child = spawn_process(argv, stdout_kind, stdin_kind);
    return finish_process(child, input, chunks);
}
