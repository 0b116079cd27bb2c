// zv_report_codes: prints the tables of report codes made from the registry, or writes them
// into README.md and man/zvasm.1 between their markers (--write ROOT).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "tools/report_doc.h"

namespace {

// Reads the whole file as bytes and overwrites it only when both markers are present with begin
// before end; a missing or unreadable file gives empty text, fails that check and is never opened
// for writing.
bool rewrite(const std::string& path, std::string_view begin, std::string_view end, const std::string& part) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool found = false;
    generated_part(text, begin, end, &found);
    if (!found) {
        std::fprintf(stderr, "zv_report_codes: no markers in %s\n", path.c_str());
        return false;
    }
    std::ofstream(path, std::ios::binary) << replace_generated_part(text, begin, end, part);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--markdown") {
        std::fputs(report_codes_markdown().c_str(), stdout);
        return 0;
    }
    if (mode == "--roff") {
        std::fputs(report_codes_roff().c_str(), stdout);
        return 0;
    }
    if (mode == "--write" && argc == 3) {
        std::string root = argv[2];
        bool ok = rewrite(root + "/README.md", README_BEGIN, README_END, report_codes_markdown());
        // The rewrite call comes before && ok, so the manual page is still attempted after a
        // README failure; either failure makes the exit status 1.
        ok = rewrite(root + "/man/zvasm.1", MAN_BEGIN, MAN_END, report_codes_roff()) && ok;
        return ok ? 0 : 1;
    }
    std::fputs("usage: zv_report_codes --markdown | --roff | --write ROOT\n", stderr);
    return 2;
}
