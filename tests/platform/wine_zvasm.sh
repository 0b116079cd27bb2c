#!/usr/bin/env bash
# zvasm.exe under Wine against the Linux zvasm: every example (also with CR LF line ends),
# every encoding table (whole, and its byte rows alone) and a missing source give the same
# code file, the same listing and console text apart from the CR LF line ends of Windows
# text, and the same exit status.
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
