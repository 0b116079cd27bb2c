#!/usr/bin/env bash
# Side-by-side throughput of every zvcrypt cipher path this processor has and of `openssl enc
# -nopad` (AES-256, ECB and CBC, both directions), with and without OpenSSL's use of the AES
# instructions, on one random file; `cat` on the same file shows what reading and writing
# alone allow. Then the same through pipes, and, when the benchmark program is built, the
# ciphers alone in process: every path against `openssl speed`.
#
#   bench/crypt/run.sh [build-dir] [rounds] [size-MiB]     defaults: build 5 64
#
# The paths run through build-dir/crypt/zvcrypt_anypath (built with the tests), which takes the
# path named in ZVCRYPT_CIPHER. OTHER_ZVCRYPT=path adds one more zvcrypt program as a column,
# for example an older build to compare against.
#
# Every round runs each program once per mode, one after the other, and each figure is the
# median over the rounds, so that load on a shared machine hits all alike; compare the ratios,
# not the absolute times.
set -euo pipefail
# The zvcrypt flags are passed unquoted so that "" passes nothing; '*' must not become file names.
set -f

build=${1:-build}
rounds=${2:-5}
size_mib=${3:-64}
zvcrypt=$build/zvcrypt
anypath=$build/crypt/zvcrypt_anypath
other=${OTHER_ZVCRYPT:-}
bench=$build/bench/crypt/zvcrypt_bench
for program in "$zvcrypt" "$anypath" ${other:+"$other"}; do
    [ -x "$program" ] || { echo "no $program: build first (./build.sh bench)" >&2; exit 2; }
done
command -v openssl >/dev/null || { echo "openssl not found" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zvcrypt-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The paths this processor has: those the test build runs when asked for them by name.
paths=()
for name in vaes-avx512 vaes-avx2 aes-ni armv8-ce bitsliced-vperm bitsliced; do
    [ "$(ZVCRYPT_CIPHER=$name "$anypath" --version | sed -n 's/^cipher: //p')" = "$name" ] && paths+=("$name")
done
best=$("$zvcrypt" --version | sed -n 's/^cipher: //p')
echo "processor: $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo 2>/dev/null | head -1)"
echo "its AES-related flags: $(grep -m1 -owE 'ssse3|aes|avx2|avx512f|vaes|vpclmulqdq|pmull' /proc/cpuinfo 2>/dev/null | sort -u | tr '\n' ' ')"
echo "zvcrypt paths here: ${paths[*]} (the program takes $best)"
echo

key_b64=$(head -c 32 /dev/urandom | base64)
key_hex=$(printf '%s' "$key_b64" | base64 -d | od -An -v -tx1 | tr -d ' \n')
iv_hex=000102030405060708090a0b0c0d0e0f
# OpenSSL without its AES instructions: x86 masks AES-NI and PCLMULQDQ (its software path is
# then vector-permute AES where the processor has SSSE3), ARM masks everything.
export OPENSSL_armcap=0
software_cap="~0x200000200000000"

head -c $((size_mib << 20)) /dev/urandom > "$work/plain"
"$zvcrypt" -* "$key_b64" < "$work/plain" > "$work/ecb"
"$zvcrypt" - "$key_b64" < "$work/plain" > "$work/cbc"
for name in "${paths[@]}"; do
    ZVCRYPT_CIPHER=$name "$anypath" -* "$key_b64" < "$work/plain" | cmp -s - "$work/ecb" \
        || { echo "path $name and $zvcrypt disagree on ECB" >&2; exit 1; }
done
openssl enc -aes-256-ecb -nopad -K "$key_hex" < "$work/plain" | cmp -s - "$work/ecb" \
    || { echo "zvcrypt and openssl disagree on ECB" >&2; exit 1; }

# Runs one command with stdin from $1 and stdout to /dev/null; prints its wall-clock time and
# its processor time (user and system), in microseconds. On a machine shared with other work the
# processor time is the steadier figure; both are reported.
timed() {
    local input=$1; shift
    local TIMEFORMAT='%3R %3U %3S'
    { time "$@" < "$input" > /dev/null 2>/dev/null; } 2> "$work/time"
    awk '{ printf "%d %d", $1 * 1e6, ($2 + $3) * 1e6 }' "$work/time"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ossl_hw() { openssl enc "$@" -nopad -K "$key_hex"; }
ossl_soft() { OPENSSL_ia32cap="$software_cap" openssl enc "$@" -nopad -K "$key_hex"; }

columns=("${paths[@]}" "ossl hw" "ossl soft" "cat")
[ -n "$other" ] && columns+=("other zv")
printf '%-12s' mode
printf ' %15s' "${columns[@]}"
printf '\n'

# One line of MB/s per mode; the medians kept for the ratios: t[mode,column] of the wall-clock
# times, u[mode,column] of the processor times.
declare -A t u
run_mode() { # name, input file, zvcrypt flags, openssl cipher and options...
    local name=$1 input=$2 flags=$3; shift 3
    local -A times=()
    local i c
    for ((i = 0; i < rounds; i++)); do
        for c in "${paths[@]}"; do
            times[$c]+="$(ZVCRYPT_CIPHER=$c timed "$input" "$anypath" $flags "$key_b64"),"
        done
        times["ossl hw"]+="$(timed "$input" ossl_hw "$@"),"
        times["ossl soft"]+="$(timed "$input" ossl_soft "$@"),"
        times[cat]+="$(timed "$input" cat),"
        [ -n "$other" ] && times["other zv"]+="$(timed "$input" "$other" $flags "$key_b64"),"
    done
    local bytes
    bytes=$(stat -c %s "$input")
    printf '%-12s' "$name"
    for c in "${columns[@]}"; do
        t[$name,$c]=$(printf '%s' "${times[$c]}" | tr ',' '\n' | awk 'NF {print $1}' | median)
        u[$name,$c]=$(printf '%s' "${times[$c]}" | tr ',' '\n' | awk 'NF {print $2}' | median)
        awk -v b="$bytes" -v n="${t[$name,$c]}" 'BEGIN { printf " %15.0f", b / n }'
    done
    printf '\n'
}

modes=("ECB encrypt" "ECB decrypt" "CBC encrypt" "CBC decrypt")
run_mode "ECB encrypt" "$work/plain" "-*" -aes-256-ecb
run_mode "ECB decrypt" "$work/ecb" "*" -d -aes-256-ecb
run_mode "CBC encrypt" "$work/plain" "-" -aes-256-cbc -iv "$iv_hex"
run_mode "CBC decrypt" "$work/cbc" "" -d -aes-256-cbc -iv "$iv_hex"
echo "MB/s (wall clock), medians of $rounds rounds on ${size_mib} MiB (input file, output /dev/null)"
echo

# Each path against OpenSSL's matching path: the AES instructions against OpenSSL's, the
# portable paths against OpenSSL's software path; and against cat, the I/O limit.
ratios() { # array name (t or u), title
    local -n times=$1
    echo "$2"
    printf '%-26s' path
    printf ' %12s' "${modes[@]}"
    printf '\n'
    for c in "${paths[@]}"; do
        case "$c" in bitsliced*) peer="ossl soft" ;; *) peer="ossl hw" ;; esac
        printf '%-26s' "$c / $peer"
        for m in "${modes[@]}"; do
            awk -v z="${times[$m,$c]}" -v o="${times[$m,$peer]}" 'BEGIN { printf " %12.2f", o / z }'
        done
        printf '\n'
    done
    printf '%-26s' "$best / cat"
    for m in "${modes[@]}"; do
        awk -v z="${times[$m,$best]}" -v o="${times[$m,cat]}" 'BEGIN { printf " %12.2f", o / z }'
    done
    printf '\n\n'
}
ratios t "throughput ratios of the wall-clock times (zvcrypt over OpenSSL; last line: zvcrypt over cat)"
ratios u "throughput ratios of the processor times"

# Through pipes, as in `tar c dir | zvcrypt - KEY | ssh ...`: the program between two cats.
piped() { # command...
    local TIMEFORMAT='%3R'
    { time (cat "$work/plain" | "$@" | cat > /dev/null); } 2> "$work/time"
    awk '{ printf "%d", $1 * 1e6 }' "$work/time"
}
declare -a p_zv=() p_ossl=() p_cat=()
for ((i = 0; i < rounds; i++)); do
    p_zv+=("$(piped "$zvcrypt" -* "$key_b64")")
    p_ossl+=("$(piped ossl_hw -aes-256-ecb)")
    p_cat+=("$(piped cat)")
done
awk -v b=$((size_mib << 20)) -v z="$(printf '%s\n' "${p_zv[@]}" | median)" \
    -v o="$(printf '%s\n' "${p_ossl[@]}" | median)" -v c="$(printf '%s\n' "${p_cat[@]}" | median)" 'BEGIN {
    printf "ECB encryption between two pipes (MB/s): zvcrypt %.0f, openssl %.0f, cat %.0f; zvcrypt/openssl %.2f, zvcrypt/cat %.2f\n",
        b / z, b / o, b / c, o / z, c / z }'

if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$work/rss" "$zvcrypt" -* "$key_b64" < "$work/plain" > /dev/null
    echo "peak RSS of zvcrypt, ECB encryption: $(cat "$work/rss") KiB"
fi

# The ciphers alone, in process: zvcrypt_bench against `openssl speed` (both on CPU time, 1 MiB
# per call), each path against OpenSSL's matching one.
if [ -x "$bench" ]; then
    echo
    echo "in process, no I/O (MB/s of CPU time; zvcrypt_bench against openssl speed -evp, 1 MiB per call):"
    "$bench" --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null | grep '^"cipher/' |
        tr -d '"' | awk -F, '{ split($1, n, "/"); printf "%s %s %.0f\n", n[2], n[3], $6 / 1e6 }' >"$work/inproc"
    speed() { # hw|soft cipher [-decrypt]
        local -a env=()
        [ "$1" = soft ] && env=(env OPENSSL_ia32cap="$software_cap")
        "${env[@]}" openssl speed -seconds 1 -bytes 1048576 ${3:-} -evp "$2" 2>/dev/null |
            awk 'END { sub(/k$/, "", $NF); printf "%.0f", $NF / 1000 }'
    }
    declare -A ossl
    for cap in hw soft; do
        ossl[$cap,ECB_encrypt]=$(speed $cap aes-256-ecb)
        ossl[$cap,ECB_decrypt]=$(speed $cap aes-256-ecb -decrypt)
        ossl[$cap,CBC_encrypt]=$(speed $cap aes-256-cbc)
        ossl[$cap,CBC_decrypt]=$(speed $cap aes-256-cbc -decrypt)
    done
    printf '%-26s' path
    printf ' %20s' "${modes[@]}"
    printf '\n'
    for c in "${paths[@]}"; do
        case "$c" in bitsliced*) peer=soft ;; *) peer=hw ;; esac
        printf '%-26s' "$c / ossl $peer"
        for op in ECB_encrypt ECB_decrypt CBC_encrypt CBC_decrypt; do
            z=$(awk -v p="$c" -v o="$op" '$1 == p && $2 == o { print $3 }' "$work/inproc")
            awk -v z="$z" -v o="${ossl[$peer,$op]}" 'BEGIN { printf " %6.0f/%6.0f %5.2fx", z, o, z / o }'
        done
        printf '\n'
    done
else
    echo "(build with -DZV_BENCH=ON for the in-process figures: $bench)"
fi
