// The bundled example programs assemble with "Normales Ende" into the same code file as NASM
// makes of its own reading of them (tests/asm/nasm/NAME.asm, written from what each statement
// means). The DOS programs and the protected-mode boot sector are run on DOSBox and QEMU by
// the platform tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support.h"

namespace fs = std::filesystem;

namespace {}  // namespace

TEST(Examples, CodeFilesAgreeWithNasm) {
    const fs::path source_dir(ZV_SOURCE_DIR);
    const fs::path work = fs::temp_directory_path() / ("zv_examples_" + std::to_string(getpid()));
    fs::create_directories(work);
    for (const char* name : {"lib32", "table", "demo", "boot"}) {
        SCOPED_TRACE(name);
        AsmResult r = assemble(read_file(source_dir / "examples" / (std::string(name) + ".mac")));
        ASSERT_EQ(r.report.code, 0) << r.console;
        const fs::path oracle = source_dir / "tests/asm/nasm" / (std::string(name) + ".asm");
        const fs::path out = work / (std::string(name) + ".bin");
        // nasm comes with `./build.sh test` (.ci/packages): a missing one fails here.
        ProgramRun nasm = run_shell(work.string(), "nasm -f bin -o '" + out.string() + "' '" + oracle.string() + "'");
        ASSERT_EQ(nasm.status, 0) << nasm.console;
        const std::string want = read_file(out);
        EXPECT_EQ(hex_bytes(r.code), hex_bytes(std::vector<uint8_t>(want.begin(), want.end())));
    }
    fs::remove_all(work);
}

TEST(Examples, BootSectorFillsOneSector) {
    AsmResult r = assemble(read_file(fs::path(ZV_SOURCE_DIR) / "examples/boot.mac"));
    ASSERT_EQ(r.report.code, 0) << r.console;
    ASSERT_EQ(r.code.size(), 512u);
    EXPECT_EQ(r.code[510], 0x55);
    EXPECT_EQ(r.code[511], 0xAA);
    EXPECT_EQ(std::string(r.code.begin() + 24, r.code.begin() + 40), "Hello from zvasm");
}
