#!/usr/bin/env bash
# zvasm's work per source line and its speed beside GNU as, NASM and yasm, on the program of
# bench/peers/gen_peers.py (the same instructions in each syntax):
#   1. instructions per line: callgrind's count of a whole run (both passes, listing on) over
#      the number of source lines; FUNCS=N also prints the N functions that execute the most
#   2. CPU time (user+sys), medians of alternating rounds in one run, and each peer's time as a
#      multiple of zvasm's: GNU as (--32) without and with a listing (-al), NASM and yasm (-f bin)
#      without and with a listing (-l); zvasm always writes its listing, and runs with its
#      warnings off (-w), as the peers print none on this program
#   3. zvasm's peak memory (maximum resident set)
# Usage: bench/per_line.sh [path/to/zvasm]    (default: build/zvasm)
# Environment: LINES (default 200000) for the count, TIME_LINES (default 1000000) for the times
# (the kernel counts CPU time in ticks: a longer program makes the ratios finer), ROUNDS
# (default 5), FUNCS (default 0).
# Installs the peers of the "bench" group of .ci/packages that are missing (and valgrind).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
zvasm=$(realpath "${1:-$root/build/zvasm}")
lines=${LINES:-200000}
time_lines=${TIME_LINES:-1000000}
rounds=${ROUNDS:-5}
funcs=${FUNCS:-0}
work=$(mktemp -d "${TMPDIR:-/tmp}/zv-per-line.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- the tools: the "bench" group of the one package list, never removing a package ---------
missing=()
for p in $(awk '$1 == "bench" {print $2}' "$root/.ci/packages") valgrind; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-remove "${missing[@]}" >/dev/null
fi

python3 "$here/peers/gen_peers.py" "$lines" "$work" >/dev/null
lines=$(wc -l <"$work/peers.mac")

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "program: bench/peers/gen_peers.py, $lines lines"

# ---- 1. instructions per line ---------------------------------------------------------------
(cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$zvasm" -q -w peers \
    >/dev/null 2>"$work/cg.err") || { echo "zvasm failed under callgrind:" >&2; tail -5 "$work/cg.err" >&2; exit 1; }
total=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/cg.err")
printf 'instructions: %s in all, %.0f per line (callgrind, both passes, listing on)\n' "$total" \
    "$(echo "$total / $lines" | bc -l)"
if ((funcs > 0)); then
    callgrind_annotate "$work/cg.out" 2>/dev/null | grep -E '^ *[0-9,]+ ' | grep -v 'PROGRAM TOTALS' |
        head -"$funcs" | sed 's/ \[[^]]*\]$//'
fi

# ---- 2. CPU time side by side ---------------------------------------------------------------
rm -f "$work"/peers.* "$work"/cg.*
python3 "$here/peers/gen_peers.py" "$time_lines" "$work" >/dev/null
time_lines=$(wc -l <"$work/peers.mac")
echo "times: the same generator, $time_lines lines"
# Each run is one process started directly (no shell), its CPU time and maximum resident set
# read from the kernel's accounting of that child in microseconds and KiB.
python3 - "$work" "$zvasm" "$rounds" "$time_lines" <<'PY'
import resource, statistics, subprocess, sys
work, zvasm, rounds, lines = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
runs = [
    ("zvasm", "yes", [zvasm, "-q", "-w", "peers"]),
    ("as", "no", ["as", "--32", "-o", "g.o", "peers.s"]),
    ("as", "yes", ["as", "--32", "-al=g.lst", "-o", "g.o", "peers.s"]),
    ("nasm", "no", ["nasm", "-f", "bin", "-o", "n.bin", "peers.asm"]),
    ("nasm", "yes", ["nasm", "-f", "bin", "-o", "n.bin", "-l", "n.lst", "peers.asm"]),
    ("yasm", "no", ["yasm", "-f", "bin", "-o", "y.bin", "peers.asm"]),
    ("yasm", "yes", ["yasm", "-f", "bin", "-o", "y.bin", "-l", "y.lst", "peers.asm"]),
]

def one(argv):
    # A fresh process per run, so that the children's figure is this run's alone.
    code = ("import resource, subprocess, sys\n"
            "subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)\n"
            "r = resource.getrusage(resource.RUSAGE_CHILDREN)\n"
            "print(r.ru_utime + r.ru_stime)\n")
    return float(subprocess.run([sys.executable, "-c", code] + argv, cwd=work, check=True,
                                capture_output=True, text=True).stdout)

times = {i: [] for i in range(len(runs))}
for _ in range(rounds):
    for i, (_, _, argv) in enumerate(runs):
        times[i].append(one(argv))
zv = statistics.median(times[0])
print(f"CPU time: medians of {rounds} alternating rounds; x zvasm = the peer's time over zvasm's")
print(f"{'assembler':<9} {'listing':<8} {'cpu s':>8} {'lines/s':>12} {'x zvasm':>8}")
for i, (name, listing, _) in enumerate(runs):
    c = statistics.median(times[i])
    print(f"{name:<9} {listing:<8} {c:8.3f} {lines / c:12.0f} {c / zv:8.2f}")
PY

# ---- 3. peak memory: GNU time starts zvasm itself, so the figure is zvasm's alone --------------
if [ -x /usr/bin/time ]; then
    (cd "$work" && /usr/bin/time -f '%M' -o "$work/peak" "$zvasm" -q -w peers)
    echo "zvasm peak memory: $(cat "$work/peak") KiB (maximum resident set)"
fi
