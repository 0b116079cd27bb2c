#!/usr/bin/env bash
# zvasm.exe under Wine against the Linux zvasm: every example (also with CR LF line ends),
# every encoding table (whole, and its byte rows alone) and a missing source give the same
# code file, the same listing and console text apart from the CR LF line ends of Windows
# text, and the same exit status; so do a second run over the files of a first one and the
# name given on the command line.
#   wine_zvasm.sh SOURCE_ROOT LINUX_ZVASM WIN64_BUILD_DIR WORK_DIR WINE_STATE_FILE
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/wine_env.sh"
root=$1 zvasm=$2 windir=$3 work=$4 state=$5
use_wine_state "$state"
need_programs perl timeout
[ -f "$windir/zvasm.exe" ] || fail "$windir/zvasm.exe is missing"

fresh_dir "$work/linux"
fresh_dir "$work/windows"
collect_sources "$root" "$work/linux"
cp "$work/linux"/*.mac "$work/linux/sources.txt" "$work/windows/"

compare_assemblers "$work/linux" "$work/windows" crlf "$zvasm" "$WINE" "$windir/zvasm.exe"
[ "$compare_failures" -eq 0 ] || fail "$compare_failures sources differ between Linux and Windows"
echo "$(wc -l <"$work/linux/sources.txt") sources: the same under Wine"

# A second run over the files of a first one replaces them (Windows renames onto an existing
# name only when asked to): boot.mac assembled as "again" where hello.mac was assembled before.
for side in linux windows; do
    fresh_dir "$work/$side-again"
    cp "$root/examples/hello.mac" "$work/$side-again/again.mac"
    echo "again examples/boot.mac-over-hello" >"$work/$side-again/sources.txt"
done
assemble_in "$work/linux-again" again "$zvasm"
assemble_in "$work/windows-again" again "$WINE" "$windir/zvasm.exe"
for side in linux windows; do
    cp "$root/examples/boot.mac" "$work/$side-again/again.mac"
done
compare_assemblers "$work/linux-again" "$work/windows-again" crlf "$zvasm" "$WINE" "$windir/zvasm.exe"
[ "$compare_failures" -eq 0 ] || fail "a second run differs between Linux and Windows"
cmp -s "$work/windows-again/again.com" "$work/windows/boot.com" || fail "the second run did not replace again.com"

# The name on the command line, with a folder: written with '/' on both systems, and with
# '\' on Windows; -q on a source that stops with an error (the diagnostic names the file as
# typed).
for side in linux windows; do
    fresh_dir "$work/$side-cli/sub"
    cp "$root/examples/demo.mac" "$root/examples/table.mac" "$work/$side-cli/sub/"
    printf ' nop\n dc.b 300\n' >"$work/$side-cli/sub/bad.mac"
done
L=$work/linux-cli W=$work/windows-cli
run_in "$L" demo "$zvasm" sub/demo
run_in "$W" demo "$WINE" "$windir/zvasm.exe" sub/demo
compare_run "$L" "$W" crlf demo "zvasm sub/demo" sub/demo.com sub/demo.lst
run_in "$L" table "$zvasm" sub/table.mac
run_in "$W" table "$WINE" "$windir/zvasm.exe" 'sub\table.mac'
compare_run "$L" "$W" crlf table "zvasm sub\table.mac (Windows) and sub/table.mac (Linux)" sub/table.com sub/table.lst
run_in "$L" bad "$zvasm" -q sub/bad
run_in "$W" bad "$WINE" "$windir/zvasm.exe" -q sub/bad
compare_run "$L" "$W" crlf bad "zvasm -q sub/bad (an error in line 2)" sub/bad.com sub/bad.lst
[ "$compare_failures" -eq 0 ] || fail "$compare_failures command-line runs differ between Linux and Windows"
