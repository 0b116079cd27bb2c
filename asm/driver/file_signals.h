// The temporary code file and the signals that end a process: a signal that would end the run
// removes the temporary file first, and none can come between creating the file and watching it.
#pragma once

#include <string>

// Removes `path` should a terminating signal end the process while it is watched. The handlers
// are installed with the first watch, for every such signal the process does not ignore: a
// signal ignored by the caller (nohup) stays ignored.
void watch_temp_file(const std::string& path);
void unwatch_temp_file();

// Holds the terminating signals back for its lifetime (nothing on systems without signal masks).
struct SignalBlock {
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    unsigned char saved[256];
};
