// A Windows test program for zvcrypt's key scrub, run under Wine by wine_cmdline.sh; built with
// zvcrypt's own platform layer (crypt/platform.cpp).
//
//   cmdline_probe.exe ZVCRYPT_EXE KEY   from outside: starts zvcrypt.exe with the key on its
//       command line and standard input held open (so it waits for data after its scrub), and
//       reads the command line in its process parameters block, the copy that process lists
//       read, until the key has gone. A control child that keeps its command line must show
//       the key there, so a reading that sees nothing cannot pass.
//   cmdline_probe.exe --inside KEY      in this process: runs the scrub that zvcrypt runs after
//       reading its key, then looks for the key in every copy of the command line the scrub
//       is to reach: GetCommandLineW (the process parameters' string), GetCommandLineA,
//       msvcrt's _acmdln, _wcmdln, __argv and __wargv, and main's argv.
//   cmdline_probe.exe --sleep KEY       the control child: keeps its command line and waits.
// Each check prints one line, "ok: ..." or "FAILED: ..."; the exit status is 0 when all hold.
#include <windows.h>
#include <winternl.h>

#include <corecrt_startup.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "crypt/platform.h"

namespace {

int failures = 0;

void report(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    failures += ok ? 0 : 1;
}

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Whether the first `length` characters of a copy (its length before the scrub: the scrub
// leaves NULs, which end the string early) hold the key.
template <typename Char>
bool holds(const Char* copy, size_t length, const std::basic_string<Char>& key) {
    return copy != nullptr &&
           std::basic_string_view<Char>(copy, length).find(key) != std::basic_string_view<Char>::npos;
}

// ---- from outside -------------------------------------------------------------------------

// The command line in the process parameters block of another process.
bool read_command_line(HANDLE process, std::wstring& text) {
    PROCESS_BASIC_INFORMATION info{};
    ULONG got = 0;
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &info, sizeof info, &got) != 0) return false;
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS params{};
    if (info.PebBaseAddress == nullptr || !ReadProcessMemory(process, info.PebBaseAddress, &peb, sizeof peb, nullptr) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &params, sizeof params, nullptr))
        return false;
    text.assign(params.CommandLine.Length / sizeof(wchar_t), L'\0');
    return ReadProcessMemory(process, params.CommandLine.Buffer, text.data(), params.CommandLine.Length, nullptr);
}

bool start(const std::string& command_line, HANDLE stdin_read, PROCESS_INFORMATION* pi) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = stdin_read;
    si.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::vector<char> line(command_line.begin(), command_line.end());
    line.push_back('\0');
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, pi) != 0;
}

// Reads the child's command line every 100 ms for at most 20 s, until it holds the key
// (want_key) or no longer holds it while the child still runs (!want_key).
bool watch(const PROCESS_INFORMATION& pi, const std::wstring& key, bool want_key, std::wstring& seen) {
    for (int round = 0; round < 200; ++round) {
        DWORD code = 0;
        const bool alive = GetExitCodeProcess(pi.hProcess, &code) && code == STILL_ACTIVE;
        if (read_command_line(pi.hProcess, seen) && alive && holds(seen.c_str(), seen.size(), key) == want_key)
            return true;
        if (!alive) return false;
        Sleep(100);
    }
    return false;
}

void stop(PROCESS_INFORMATION& pi) {
    TerminateProcess(pi.hProcess, 9);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

void check_from_outside(const std::string& zvcrypt, const std::string& key) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) return report(false, "a pipe for standard input");
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::wstring seen;

    PROCESS_INFORMATION control{};
    if (!start("\"" + std::string(self) + "\" --sleep " + key, read_end, &control))
        return report(false, "the control child starts");
    report(watch(control, wide(key), true, seen), "the control child's process parameters show its key");
    stop(control);

    PROCESS_INFORMATION child{};
    if (!start("\"" + zvcrypt + "\" - " + key, read_end, &child)) return report(false, zvcrypt + " starts");
    report(watch(child, wide(key), false, seen),
           "zvcrypt.exe, waiting for input, shows no key in its process parameters (what process lists read)");
    stop(child);
    CloseHandle(write_end);
    CloseHandle(read_end);
}

// ---- inside -------------------------------------------------------------------------------

// One copy of the command line: its name, where it is and its length before the scrub.
struct Copy {
    const char* name;
    const char* narrow = nullptr;
    const wchar_t* wide_text = nullptr;
    size_t length = 0;
};

void add_narrow(std::vector<Copy>& copies, const char* name, const char* text) {
    if (text != nullptr) copies.push_back(Copy{name, text, nullptr, std::strlen(text)});
}

void add_wide(std::vector<Copy>& copies, const char* name, const wchar_t* text) {
    if (text != nullptr) copies.push_back(Copy{name, nullptr, text, std::wcslen(text)});
}

void check_inside(int argc, char** argv, const std::string& key) {
    std::vector<Copy> copies;
    add_wide(copies, "GetCommandLineW", GetCommandLineW());
    add_narrow(copies, "GetCommandLineA", GetCommandLineA());
    add_narrow(copies, "_acmdln", _acmdln);
    add_wide(copies, "_wcmdln", _wcmdln);
    add_wide(copies, "the process parameters' CommandLine",
             NtCurrentTeb()->ProcessEnvironmentBlock->ProcessParameters->CommandLine.Buffer);
    add_narrow(copies, "main's argv", argv[argc - 1]);
    if (__argv != nullptr) add_narrow(copies, "msvcrt's __argv", __argv[__argc - 1]);
    if (__wargv != nullptr) add_wide(copies, "msvcrt's __wargv", __wargv[__argc - 1]);
    for (const Copy& c : copies) {
        const bool before = c.narrow ? holds(c.narrow, c.length, key) : holds(c.wide_text, c.length, wide(key));
        report(before, std::string(c.name) + " holds the key before the scrub");
    }
    platform_wipe_arguments(argc, argv);
    for (const Copy& c : copies) {
        const bool after = c.narrow ? holds(c.narrow, c.length, key) : holds(c.wide_text, c.length, wide(key));
        report(!after, std::string(c.name) + " holds no key after the scrub");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--sleep") == 0) {
        Sleep(60000);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--inside") == 0) {
        const std::string key = argv[2];
        check_inside(argc, argv, key);
    } else if (argc == 3) {
        check_from_outside(argv[1], argv[2]);
    } else {
        std::fprintf(stderr, "usage: cmdline_probe ZVCRYPT_EXE KEY | --inside KEY\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
