#!/usr/bin/env bash
# zvdis against objdump -D and ndisasm on the same inputs, side by side (measure.py: alternating
# rounds, medians of CPU time, each peer's time as a multiple of zvdis's): a 1-byte file
# (start-up), QEMU's 128 KiB BIOS image (/usr/share/seabios/bios.bin, a real binary), 10 MiB of
# random bytes (fixed seed) and 10 MiB of machine code the assembler wrote (the peers' benchmark
# program, repeated), in both segment modes; then zvdis alone on 100 MiB of random bytes, with its
# peak memory per input byte. CALLGRIND=1 adds the instructions each program executes on the BIOS
# image in 32-bit mode (valgrind's callgrind: a count that does not move with the machine).
#   bench/dis/run.sh [build-dir] [rounds]      defaults: build 5
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../../build}")
rounds=${2:-5}
zvdis=$build/zvdis
zvasm=$build/zvasm
[ -x "$zvdis" ] || { echo "no $zvdis: build first" >&2; exit 2; }
command -v ndisasm >/dev/null || { echo "ndisasm not found (package nasm)" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zvdis-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

random_bytes() { # file size
    python3 -c "import random,sys; sys.stdout.buffer.write(random.Random(2026).randbytes($2))" >"$1"
}
random_bytes "$work/random.bin" $((10 << 20))
random_bytes "$work/random100.bin" $((100 << 20))
python3 "$here/../peers/gen_peers.py" 200000 "$work" >/dev/null
"$zvasm" -q "$work/peers" >/dev/null
python3 - "$work" $((10 << 20)) <<'PY'
import sys
w, size = sys.argv[1], int(sys.argv[2])
code = open(f"{w}/peers.com", "rb").read()
open(f"{w}/code.bin", "wb").write((code * (size // len(code) + 1))[:size])
PY
printf '\x90' >"$work/one.bin"

inputs=()
for input in one bios random code; do
    [ "$input" = bios ] && { cp /usr/share/seabios/bios.bin "$work/bios.bin" 2>/dev/null ||
        { echo "no /usr/share/seabios/bios.bin (package seabios)" >&2; continue; }; }
    inputs+=("$work/$input.bin:16:peers" "$work/$input.bin:32:peers")
done
inputs+=("$work/random100.bin:16" "$work/random100.bin:32")
python3 "$here/measure.py" "$zvdis" "$rounds" "${inputs[@]}"

if [ "${CALLGRIND:-}" = 1 ] && [ -f "$work/bios.bin" ] && command -v valgrind >/dev/null; then
    echo
    echo "instructions executed on bios.bin, 32-bit mode (callgrind):"
    for argv in "$zvdis --seg32" "ndisasm -b 32" "objdump -D -b binary -m i386"; do
        name=$(basename "${argv%% *}")
        # shellcheck disable=SC2086
        valgrind --tool=callgrind --callgrind-out-file=/dev/null $argv "$work/bios.bin" 2>&1 >/dev/null |
            sed -n "s|.*refs: *\([0-9,]*\).*|  $name: \1|p"
    done
fi
