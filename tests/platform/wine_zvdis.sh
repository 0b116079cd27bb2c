#!/usr/bin/env bash
# zvdis.exe under Wine against the Linux zvdis: the examples' code files and bytes that a
# text-mode stream would change (0x1A, CR LF, 0x00), in both segment modes, give the same source
# (CR LF line ends on standard output, as Windows text; byte for byte with -o), the same exit
# status, and the Windows output assembles back into the same bytes.
#   wine_zvdis.sh SOURCE_ROOT LINUX_ZVASM LINUX_ZVDIS WIN64_BUILD_DIR WORK_DIR WINE_STATE_FILE
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/wine_env.sh"
root=$1 zvasm=$2 zvdis=$3 windir=$4 work=$5 state=$6
use_wine_state "$state"
need_programs perl python3 timeout
[ -f "$windir/zvdis.exe" ] || fail "$windir/zvdis.exe is missing"
fresh_dir "$work"
cd "$work"

inputs=()
for f in "$root"/examples/*.mac; do
    name=$(basename "$f" .mac)
    cp "$f" "$name.mac"
    timeout 60 "$zvasm" -q "$name" >/dev/null || fail "zvasm $name.mac failed"
    inputs+=("$name.com")
done
awkward_data awkward.bin 4093 2026
inputs+=(awkward.bin)

n=0
for input in "${inputs[@]}"; do
    for mode in --seg16 --seg32; do
        n=$((n + 1))
        tag=r$n
        run_in . "$tag-l" "$zvdis" "$mode" "$input"
        run_in . "$tag-w" "$WINE" "$windir/zvdis.exe" "$mode" "$input"
        run_in . "$tag-o" "$WINE" "$windir/zvdis.exe" "$mode" -o "$tag-o.mac" "$input"
        bad=0
        same_file crlf "$tag-l.out" "$tag-w.out" "standard output" || bad=1
        same_file same "$tag-l.rc" "$tag-w.rc" "exit status" || bad=1
        same_file same "$tag-l.rc" "$tag-o.rc" "exit status with -o" || bad=1
        if ! same_file same "$tag-l.out" "$tag-o.mac" "the -o file"; then
            bad=1
            # What the run with -o said, to tell a fault of zvdis from one of Wine.
            echo "  the run with -o: status $(cat "$tag-o.rc"), standard error:" >&2
            sed 's/^/    /' "$tag-o.err" >&2
            ls -la "$tag"* >&2
        fi
        # The Windows text (CR LF) assembles back into the input.
        cp "$tag-w.out" "back$n.mac"
        if ! timeout 60 "$zvasm" -q "back$n" >/dev/null || ! cmp -s "back$n.com" "$input"; then
            echo "  the Windows source does not assemble back into $input" >&2
            bad=1
        fi
        if [ "$bad" -ne 0 ]; then
            echo "  ... in zvdis $mode $input" >&2
            failures=$((failures + 1))
        else
            echo "ok zvdis $mode $input: $(wc -l <"$tag-l.out") lines"
        fi
    done
done

# A missing input and a bad option: one line on standard error and status 2 on both systems.
run_in . miss-l "$zvdis" nothere.bin
run_in . miss-w "$WINE" "$windir/zvdis.exe" nothere.bin
run_in . opt-l "$zvdis" --bogus awkward.bin
run_in . opt-w "$WINE" "$windir/zvdis.exe" --bogus awkward.bin
for tag in miss opt; do
    if [ "$(cat "$tag-l.rc")" = 2 ] && [ "$(cat "$tag-w.rc")" = 2 ] && [ -s "$tag-w.err" ]; then
        echo "ok zvdis $tag: status 2 on both"
    else
        echo "FAILED: zvdis $tag: Linux $(cat "$tag-l.rc"), Windows $(cat "$tag-w.rc")" >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || fail "$failures zvdis runs differ between Linux and Windows"
