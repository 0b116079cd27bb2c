#!/usr/bin/env bash
# zvcrypt.exe's key scrub under Wine: cmdline_probe.cpp, built here with zvcrypt's platform
# layer, reads the command line in zvcrypt.exe's process parameters block from outside (what
# process lists read) and, inside its own process, every copy the scrub is to reach
# (GetCommandLineW/A, _acmdln, _wcmdln, __argv, __wargv, main's argv) before and after it.
#   wine_cmdline.sh SOURCE_ROOT WIN64_BUILD_DIR WORK_DIR WINE_STATE_FILE
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/wine_env.sh"
root=$1 windir=$2 work=$3 state=$4
use_wine_state "$state"
need_programs x86_64-w64-mingw32-g++ timeout
[ -f "$windir/zvcrypt.exe" ] || fail "$windir/zvcrypt.exe is missing"
fresh_dir "$work"
cd "$work"

timeout 300 x86_64-w64-mingw32-g++ -std=c++20 -O1 -Wall -Wextra -Werror -static -I"$root" -o cmdline_probe.exe \
    "$root/tests/platform/cmdline_probe.cpp" "$root/crypt/platform.cpp" "$root/crypt/key_text.cpp" -lntdll ||
    fail "building cmdline_probe.exe"
cp "$windir/zvcrypt.exe" .

key=U2NydWJiZWRLZXlUZXh0Rm9yVGhlV2luZVRlc3QxMjM=
for mode in outside inside; do
    if [ "$mode" = outside ]; then args=(zvcrypt.exe "$key"); else args=(--inside "$key"); fi
    rc=0
    timeout 120 "$WINE" cmdline_probe.exe "${args[@]}" >"$mode.txt" 2>"$mode.err" || rc=$?
    cat "$mode.txt"
    check "the $mode checks of the key scrub hold (status $rc)" [ "$rc" -eq 0 ]
    check "the $mode checks reported" grep -q '^ok: ' "$mode.txt"
done

[ "$failures" -eq 0 ] || fail "$failures key scrub checks failed under Wine"
