# Helpers shared by the platform test scripts (sourced, not run).
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Stops with a clear message when an outside program is missing. Where build.sh left packages
# out because installing them would have removed others (ZV_PACKAGES_REFUSED), the test is
# skipped (status 77) with that reason; under CI nothing may be skipped.
need_programs() {
    local p
    for p in "$@"; do
        command -v "$p" >/dev/null 2>&1 && continue
        if [ -n "${ZV_PACKAGES_REFUSED:-}" ] && [ -z "${CI:-}" ]; then
            echo "SKIPPED: '$p' is missing; build.sh did not install${ZV_PACKAGES_REFUSED} because that would remove other packages" >&2
            exit 77
        fi
        fail "'$p' is missing: install the packages listed in .ci/packages"
    done
}

# Runs one check: prints "ok WHAT" when the command succeeds, and otherwise reports WHAT and
# counts it in the variable failures, so that a script reports every check before it fails.
failures=0
check() { # what command...
    local what=$1
    shift
    if "$@"; then
        echo "ok $what"
    else
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}

# Writes FILE: SIZE bytes of what text-mode streams damage (0x1A, CR LF, lone CR and LF, 0x00)
# and scattered other bytes, from a fixed SEED.
awkward_data() { # file size seed
    python3 - "$@" <<'PY'
import sys
path, size, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = bytearray()
while len(data) < size:
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    data += [b"\x1a", b"\r\n", b"\x00", b"\r", b"\n", bytes([seed >> 16 & 0xFF])][seed % 6]
open(path, "wb").write(bytes(data[:size]))
PY
}

# A fresh working folder for one test.
fresh_dir() {
    rm -rf "$1"
    mkdir -p "$1"
}

# Puts every source the program comparisons use into DIR, one NAME.mac each, and writes
# DIR/sources.txt with "NAME origin" lines. Names have at most 8 characters, because zvasm
# uses no more of what it is given.
#   - each example as it is, and with CR LF line ends (c + name);
#   - each encoding table whole (eNNw, which stops at its first error row, if any) and with
#     only its byte rows (eNNb, which assembles every encoding of the table);
#   - one name without a source (the file-open error).
collect_sources() { # source_root dir
    local root=$1 dir=$2 f name n=0
    : >"$dir/sources.txt"
    for f in "$root"/examples/*.mac; do
        name=$(basename "$f" .mac)
        cp "$f" "$dir/$name.mac"
        perl -pe 's/\n/\r\n/' "$f" >"$dir/c${name:0:7}.mac"
        echo "$name examples/$name.mac" >>"$dir/sources.txt"
        echo "c${name:0:7} examples/$name.mac-with-CR-LF" >>"$dir/sources.txt"
    done
    for f in "$root"/tests/asm/enc/*.mac; do
        n=$((n + 1))
        name=$(printf 'e%02d' "$n")
        cp "$f" "$dir/${name}w.mac"
        grep -Ev ';[[:space:]]*error[[:space:]]+[0-9]' "$f" >"$dir/${name}b.mac"
        echo "${name}w tests/asm/enc/$(basename "$f")" >>"$dir/sources.txt"
        echo "${name}b tests/asm/enc/$(basename "$f")-byte-rows" >>"$dir/sources.txt"
    done
    echo "missing (no-source-file)" >>"$dir/sources.txt"
}

# Assembles DIR/NAME.mac with the given program command (answering the name prompt on
# standard input); keeps the console text in NAME.out and NAME.err and the exit status in
# NAME.rc.
assemble_in() { # dir name command...
    local dir=$1 name=$2 rc=0
    shift 2
    (cd "$dir" && printf '%s\n' "$name" | timeout 60 "$@" >"$name.out" 2>"$name.err") || rc=$?
    echo "$rc" >"$dir/$name.rc"
}

# Runs a command in DIR with no input; keeps its console text in TAG.out and TAG.err and its
# exit status in TAG.rc.
run_in() { # dir tag command...
    local dir=$1 tag=$2 rc=0
    shift 2
    (cd "$dir" && timeout 60 "$@" </dev/null >"$tag.out" 2>"$tag.err") || rc=$?
    echo "$rc" >"$dir/$tag.rc"
}

# Compares what two runs left: the files named (in both folders) in the given mode, and the
# console text and exit status of TAG. Counts a difference in compare_failures.
compare_run() { # ref_dir other_dir text_mode tag what files...
    local ref=$1 other=$2 mode=$3 tag=$4 what=$5 bad=0 f
    shift 5
    for f in "$@"; do
        case "$f" in
            *.com) same_file same "$ref/$f" "$other/$f" "$f" || bad=1 ;;
            *) same_file "$mode" "$ref/$f" "$other/$f" "$f" || bad=1 ;;
        esac
    done
    same_file "$mode" "$ref/$tag.out" "$other/$tag.out" "standard output" || bad=1
    same_file "$mode" "$ref/$tag.err" "$other/$tag.err" "standard error" || bad=1
    same_file same "$ref/$tag.rc" "$other/$tag.rc" "exit status" || bad=1
    if [ "$bad" -ne 0 ]; then
        echo "  ... in $what" >&2
        compare_failures=$((compare_failures + 1))
    else
        echo "ok $what"
    fi
}

# Compares file A (the reference) with file B. Mode "same": byte for byte. Mode "crlf": B
# must be A with every line feed written as carriage return and line feed (a Windows text
# file). A missing file must be missing on both sides.
same_file() { # mode a b what
    local mode=$1 a=$2 b=$3 what=$4
    if [ ! -e "$a" ] || [ ! -e "$b" ]; then
        [ ! -e "$a" ] && [ ! -e "$b" ] && return 0
        echo "  $what: exists on one side only ($a / $b)" >&2
        return 1
    fi
    if [ "$mode" = crlf ]; then
        cmp -s <(perl -pe 's/\n/\r\n/' "$a") "$b" && return 0
        echo "  $what differs (line ends aside, first differences):" >&2
        diff <(cat "$a") <(perl -pe 's/\r\n/\n/' "$b") | head -n 12 >&2 || true
    else
        cmp -s "$a" "$b" && return 0
        echo "  $what differs: $(cmp "$a" "$b" 2>&1 | head -n 1)" >&2
    fi
    return 1
}

# Assembles every collected source with the reference program in REF and with the program
# under test in OTHER, and compares code file, listing, console text and exit status.
# TEXT_MODE is "same" or "crlf" (for listing and console text). Returns the count of
# differing sources in the variable compare_failures.
compare_assemblers() { # ref_dir other_dir text_mode ref_command other_command...
    local ref=$1 other=$2 mode=$3 ref_cmd=$4
    shift 4
    local name origin
    compare_failures=0
    while read -r name origin; do
        assemble_in "$ref" "$name" "$ref_cmd"
        assemble_in "$other" "$name" "$@"
        compare_run "$ref" "$other" "$mode" "$name" "$origin (assembled as $name)" "$name.com" "$name.lst"
    done <"$ref/sources.txt"
}
