// zvasm: binds the run to the real files and the console; the exit status tells whether the
// report was the normal end.
#include <csignal>

#include "asm/driver/file_io.h"

int main() {
#ifdef SIGXFSZ
    // Past a file-size limit a write then fails and the run reports it, instead of the process
    // being killed with its temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    FileIo io;
    AsmReport report = run_assembler(io);
    return report.code == 0 ? 0 : 1;
}
