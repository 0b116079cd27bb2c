#!/usr/bin/env bash
# Side-by-side throughput of zvcrypt's two cipher paths and of `openssl enc -nopad` (AES-256,
# ECB and CBC, both directions) with and without OpenSSL's use of the AES instructions, on one
# random file; then, when the benchmark program is built, the in-process throughput.
#
#   bench/crypt/run.sh [build-dir] [rounds] [size-MiB]     defaults: build 3 256
#
# The portable path is measured with build-dir/crypt/zvcrypt_portable (built with the tests),
# which never uses the AES instructions. OTHER_ZVCRYPT=path adds one more zvcrypt program as a
# column, for example an older build to compare against.
#
# Every round runs each program once per mode, one after the other, and each figure is the
# median over the rounds, so that load on a shared machine hits all alike; compare the ratios,
# not the absolute times.
set -euo pipefail
# The zvcrypt flags are passed unquoted so that "" passes nothing; '*' must not become file names.
set -f

build=${1:-build}
rounds=${2:-3}
size_mib=${3:-256}
zvcrypt=$build/zvcrypt
portable=$build/crypt/zvcrypt_portable
other=${OTHER_ZVCRYPT:-}
bench=$build/bench/crypt/zvcrypt_bench
for program in "$zvcrypt" "$portable" ${other:+"$other"}; do
    [ -x "$program" ] || { echo "no $program: build first (./build.sh bench)" >&2; exit 2; }
done
command -v openssl >/dev/null || { echo "openssl not found" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zvcrypt-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

key_b64=$(head -c 32 /dev/urandom | base64)
key_hex=$(printf '%s' "$key_b64" | base64 -d | od -An -v -tx1 | tr -d ' \n')
iv_hex=000102030405060708090a0b0c0d0e0f
# OpenSSL without AES-NI and PCLMULQDQ: its software AES path.
software_cap="~0x200000200000000"

head -c $((size_mib << 20)) /dev/urandom > "$work/plain"
"$zvcrypt" -* "$key_b64" < "$work/plain" > "$work/ecb"
"$zvcrypt" - "$key_b64" < "$work/plain" > "$work/cbc"
for program in "$portable" ${other:+"$other"}; do
    "$program" -* "$key_b64" < "$work/plain" | cmp -s - "$work/ecb" \
        || { echo "$program and $zvcrypt disagree on ECB" >&2; exit 1; }
done
openssl enc -aes-256-ecb -nopad -K "$key_hex" < "$work/plain" | cmp -s - "$work/ecb" \
    || { echo "zvcrypt and openssl disagree on ECB" >&2; exit 1; }

# Runs one command with stdin from $1 and stdout to /dev/null; prints nanoseconds.
timed() {
    local input=$1; shift
    local start end
    start=$(date +%s%N)
    "$@" < "$input" > /dev/null
    end=$(date +%s%N)
    echo $((end - start))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

columns=("zv portable" "zv AES-NI" "ossl soft" "ossl AES-NI")
[ -n "$other" ] && columns+=("other zv")
printf '%-12s' mode
printf ' %12s' "${columns[@]}"
printf ' %10s %10s' "port/soft" "NI/NI"
[ -n "$other" ] && printf ' %10s' "port/other"
printf '\n'

run_mode() { # name, input file, zvcrypt flags, openssl cipher and options...
    local name=$1 input=$2 flags=$3; shift 3
    local -a t_port=() t_ni=() t_soft=() t_hw=() t_other=()
    local i
    for ((i = 0; i < rounds; i++)); do
        t_port+=("$(timed "$input" "$portable" $flags "$key_b64")")
        t_ni+=("$(timed "$input" "$zvcrypt" $flags "$key_b64")")
        t_soft+=("$(timed "$input" env OPENSSL_ia32cap="$software_cap" openssl enc "$@" -nopad -K "$key_hex")")
        t_hw+=("$(timed "$input" openssl enc "$@" -nopad -K "$key_hex")")
        [ -n "$other" ] && t_other+=("$(timed "$input" "$other" $flags "$key_b64")")
    done
    local port ni soft hw oth=0 bytes
    port=$(printf '%s\n' "${t_port[@]}" | median)
    ni=$(printf '%s\n' "${t_ni[@]}" | median)
    soft=$(printf '%s\n' "${t_soft[@]}" | median)
    hw=$(printf '%s\n' "${t_hw[@]}" | median)
    [ -n "$other" ] && oth=$(printf '%s\n' "${t_other[@]}" | median)
    bytes=$(stat -c %s "$input")
    awk -v n="$name" -v b="$bytes" -v p="$port" -v z="$ni" -v s="$soft" -v h="$hw" -v o="$oth" 'BEGIN {
        printf "%-12s %12.0f %12.0f %12.0f %12.0f", n, b / p * 1e3, b / z * 1e3, b / s * 1e3, b / h * 1e3
        if (o > 0) printf " %12.0f", b / o * 1e3
        printf " %10.2f %10.2f", s / p, h / z
        if (o > 0) printf " %10.2f", o / p
        printf "\n" }'
}

run_mode "ECB encrypt" "$work/plain" "-*" -aes-256-ecb
run_mode "ECB decrypt" "$work/ecb" "*" -d -aes-256-ecb
run_mode "CBC encrypt" "$work/plain" "-" -aes-256-cbc -iv "$iv_hex"
run_mode "CBC decrypt" "$work/cbc" "" -d -aes-256-cbc -iv "$iv_hex"
echo "MB/s; ratios are throughput over throughput (medians of $rounds rounds, ${size_mib} MiB):"
echo "port/soft = zvcrypt portable / OpenSSL software path, NI/NI = both with AES instructions"
if [ -x /usr/bin/time ]; then
    for program in "$portable" "$zvcrypt"; do
        /usr/bin/time -f %M -o "$work/rss" "$program" -* "$key_b64" < "$work/plain" > /dev/null
        echo "peak RSS of $(basename "$program"), ECB encryption: $(cat "$work/rss") KiB"
    done
fi

if [ -x "$bench" ]; then
    echo
    echo "in-process cipher throughput (path 0 portable, path 1 AES-NI; op 0..3 = ECB enc, ECB dec, CBC enc, CBC dec):"
    "$bench" --benchmark_min_time=0.5 2>/dev/null | grep -E '^(bm_|Benchmark|-)'
else
    echo "(build with -DZV_BENCH=ON for the in-process figures: $bench)"
fi
