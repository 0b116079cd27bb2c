#!/usr/bin/env bash
# The Windows programs (64 and 32 bit) are PE files of the right machine that import only
# DLLs every Windows has: the C++ and compiler runtimes are linked in statically.
#   windows_imports.sh WIN64_BUILD_DIR WIN32_BUILD_DIR
source "$(dirname "$0")/common.sh"
need_programs x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump

system_dlls=" kernel32.dll msvcrt.dll advapi32.dll shell32.dll user32.dll ntdll.dll bcrypt.dll "
check_imports() { # objdump build_dir expected_format
    local objdump=$1 dir=$2 format=$3 exe headers dll
    for exe in "$dir/zvasm.exe" "$dir/zvcrypt.exe" "$dir/zvdis.exe"; do
        [ -f "$exe" ] || { echo "missing: $exe" >&2; failures=$((failures + 1)); continue; }
        headers=$("$objdump" -p "$exe")
        if ! grep -q "file format $format\$" <<<"$headers"; then
            echo "$exe: not $format" >&2
            failures=$((failures + 1))
        fi
        while read -r dll; do
            if [[ "$system_dlls" != *" ${dll,,} "* ]]; then
                echo "$exe imports $dll, which is not a system DLL" >&2
                failures=$((failures + 1))
            fi
        done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
        echo "$(basename "$exe") ($format): $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '\n' ' ')"
    done
}
check_imports x86_64-w64-mingw32-objdump "$1" pei-x86-64
check_imports i686-w64-mingw32-objdump "$2" pei-i386
[ "$failures" -eq 0 ] || fail "$failures import problems"
