#!/usr/bin/env bash
# zvdis against objdump -D and ndisasm on the same inputs, side by side: a 1-byte file (start-up),
# QEMU's 128 KiB BIOS image (/usr/share/seabios/bios.bin, a real binary), 10 MiB of random bytes
# (fixed seed) and 10 MiB of machine code the assembler wrote (the peers' benchmark program,
# repeated), in both segment modes. Alternating rounds; medians of CPU time (user + system) and
# each peer's time as a multiple of zvdis's; zvdis's peak memory per input byte.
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

size=$((10 << 20))
python3 -c "import random,sys; r=random.Random(2026); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range($size)))" > "$work/random.bin"
python3 "$here/../peers/gen_peers.py" 200000 "$work" > /dev/null
"$zvasm" -q "$work/peers" > /dev/null
python3 - "$work" "$size" <<'PY'
import sys
w, size = sys.argv[1], int(sys.argv[2])
code = open(f"{w}/peers.com", "rb").read()
open(f"{w}/code.bin", "wb").write((code * (size // len(code) + 1))[:size])
PY

time_of() { # command... -> CPU seconds (user + system)
    /usr/bin/time -f '%U %S' -o "$work/time" "$@" > /dev/null
    awk '{print $1 + $2}' "$work/time"
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf '\x90' > "$work/one.bin"
cp /usr/share/seabios/bios.bin "$work/bios.bin" 2>/dev/null || echo "no /usr/share/seabios/bios.bin (package seabios)" >&2
printf '%-8s %-6s %10s %10s %10s %14s %14s %12s\n' input mode "zvdis s" "objdump s" "ndisasm s" "objdump/zvdis" \
    "ndisasm/zvdis" "zvdis B/byte"
for input in one bios random code; do
    [ -f "$work/$input.bin" ] || continue
    for mode in 16 32; do
        m=i386; [ $mode = 16 ] && m=i8086
        z=(); o=(); n=()
        for _ in $(seq "$rounds"); do
            z+=("$(time_of "$zvdis" --seg$mode "$work/$input.bin")")
            o+=("$(time_of objdump -D -b binary -m $m "$work/$input.bin")")
            n+=("$(time_of ndisasm -b $mode "$work/$input.bin")")
        done
        zm=$(printf '%s\n' "${z[@]}" | median)
        om=$(printf '%s\n' "${o[@]}" | median)
        nm=$(printf '%s\n' "${n[@]}" | median)
        /usr/bin/time -f '%M' -o "$work/mem" "$zvdis" --seg$mode "$work/$input.bin" > /dev/null
        per_byte=$(echo "$(cat "$work/mem") * 1024 / $(stat -c %s "$work/$input.bin")" | bc -l)
        printf '%-8s %-6s %10.3f %10.3f %10.3f %14.2f %14.2f %12.1f\n' "$input" "seg$mode" "$zm" "$om" "$nm" \
            "$(echo "$om / ($zm + 0.0005)" | bc -l)" "$(echo "$nm / ($zm + 0.0005)" | bc -l)" "$per_byte"
    done
done
