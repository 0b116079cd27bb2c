#!/usr/bin/env bash
# Compares two builds of zvasm and zvdis byte for byte on the whole corpus: for every source the
# console text, standard error, exit status, code file and listing of both builds must be equal,
# and zvdis must write the same source from every code file (and from random binaries) in both
# segment modes. For a refactor that must not change behaviour: build the commit before it and
# the one after it.
#
#   tools/compare_builds.sh OLD_BUILD NEW_BUILD [DIR...]
#
# OLD_BUILD and NEW_BUILD are build directories holding zvasm and zvdis. The corpus: the
# examples, the encoding tables and execution routines of tests/asm, the seeds that
# fuzz/make_corpus.py makes from them (table slices, each error row alone), the hand-made fuzz
# seeds, the benchmark programs (bench/gen_spine.py, bench/peers/gen_peers.py; LINES sets their
# size, default 200000) and every file of each DIR given (a fuzzer's corpus, say).
# Prints one line per difference and a summary; exits 1 when anything differs.
set -euo pipefail

if [ $# -lt 2 ]; then
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lines=${LINES:-200000}
for b in "$old" "$new"; do
    for p in zvasm zvdis; do
        [ -x "$b/$p" ] || { echo "no $p in $b" >&2; exit 2; }
    done
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zv-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/old" "$work/new"

# ---- the corpus: one .mac file per source in $work/src --------------------------------------
copy_all() { # prefix, files...
    local prefix=$1 f
    shift
    for f in "$@"; do
        [ -f "$f" ] && cp "$f" "$work/src/${prefix}_$(basename "$f" .mac).mac"
    done
    return 0
}
copy_all example "$root"/examples/*.mac
copy_all enc "$root"/tests/asm/enc/*.mac
copy_all exec "$root"/tests/asm/exec/*.mac
copy_all seed "$root"/fuzz/corpus/zvasm/*
python3 "$root/fuzz/make_corpus.py" "$work/seeds" >/dev/null
copy_all made "$work"/seeds/*
for kind in mixed isa alumove; do
    python3 "$root/bench/gen_spine.py" "$kind" "$lines" >"$work/src/bench_$kind.mac"
done
python3 "$root/bench/gen_spine.py" symbols 4990 "$lines" >"$work/src/bench_sym4990.mac"
mkdir -p "$work/peers"
python3 "$root/bench/peers/gen_peers.py" "$lines" "$work/peers" >/dev/null
cp "$work/peers/peers.mac" "$work/src/bench_peers.mac"
n_extra=0
for dir in "$@"; do
    for f in "$dir"/*; do
        [ -f "$f" ] || continue
        n_extra=$((n_extra + 1))
        cp "$f" "$work/src/extra_${n_extra}.mac"
    done
done

# ---- one run of each build per source ----------------------------------------------------
differ=0
sources=0
dis_runs=0
report() { # what
    echo "DIFFERS: $1"
    differ=$((differ + 1))
}

# Runs zvasm of build $1 on source $2 in directory $3 through the dialogue (the base name typed
# at the prompt) and keeps everything it makes. Files are limited to 256 MiB (a fill of 2 GiB
# ends with the write error instead, in both builds alike).
run_zvasm() {
    local bin=$1 src=$2 dir=$3 status=0
    rm -rf "$dir" && mkdir -p "$dir"
    cp "$src" "$dir/t.mac"
    (cd "$dir" && ulimit -f 262144 && printf 't\n' | "$bin/zvasm" >stdout 2>stderr) || status=$?
    echo "$status" >"$dir/status"
}

# zvdis of both builds on one binary, in both segment modes: output and exit status.
compare_dis() { # name, binary
    local mode side bin status
    for mode in --seg16 --seg32; do
        dis_runs=$((dis_runs + 1))
        for side in old new; do
            bin=$old
            [ "$side" = new ] && bin=$new
            status=0
            "$bin/zvdis" "$mode" "$2" >"$work/$side/dis.out" 2>&1 || status=$?
            echo "$status" >>"$work/$side/dis.out"
        done
        cmp -s "$work/old/dis.out" "$work/new/dis.out" || report "$1: zvdis $mode"
    done
}

same_file() { # a, b: both missing, or both present and equal
    if [ -e "$1" ] || [ -e "$2" ]; then
        cmp -s "$1" "$2"
    fi
}

for src in "$work"/src/*.mac; do
    name=$(basename "$src" .mac)
    sources=$((sources + 1))
    run_zvasm "$old" "$src" "$work/old/run"
    run_zvasm "$new" "$src" "$work/new/run"
    for part in stdout stderr status t.com t.lst; do
        same_file "$work/old/run/$part" "$work/new/run/$part" || report "$name: $part"
    done
    # The disassembler on the code file, in both segment modes (up to 2 MiB of it).
    if [ -s "$work/old/run/t.com" ] && [ "$(stat -c %s "$work/old/run/t.com")" -le 2097152 ]; then
        compare_dis "$name" "$work/old/run/t.com"
    fi
done

# Random bytes with a fixed seed: every opcode, prefix and operand form the decoder knows.
python3 - "$work/random" <<'PY'
import os, random, sys
os.makedirs(sys.argv[1])
rng = random.Random(21)
for i in range(40):
    with open(os.path.join(sys.argv[1], f"r{i}.bin"), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(4096 if i else 1 << 20)))
PY
for bin_file in "$work"/random/*.bin; do
    compare_dis "random_$(basename "$bin_file" .bin)" "$bin_file"
done

echo "compared $sources sources (code file, listing, console, standard error, exit status) and" \
    "$dis_runs zvdis runs: $differ differences"
[ "$differ" -eq 0 ]
