#!/usr/bin/env bash
# zvcrypt.exe under Wine against the Linux zvcrypt, on data full of the bytes that a text-mode
# stream would change (0x1A, CR LF, 0x00): ECB output is the same, CBC streams decrypt on the
# other system, and the exit statuses are the same for no key, truncated input and a closed
# output.
#   wine_zvcrypt.sh LINUX_ZVCRYPT WIN64_BUILD_DIR WORK_DIR WINE_STATE_FILE
source "$(dirname "$0")/common.sh"
source "$(dirname "$0")/wine_env.sh"
zvcrypt=$1 windir=$2 work=$3 state=$4
use_wine_state "$state"
need_programs python3 timeout
[ -f "$windir/zvcrypt.exe" ] || fail "$windir/zvcrypt.exe is missing"
fresh_dir "$work"
cd "$work"

linux() { timeout 60 "$zvcrypt" "$@"; }
windows() { timeout 60 "$WINE" "$windir/zvcrypt.exe" "$@"; }

key=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=
# awkward.bin: 4063 bytes, a partial last block; blocks.bin: 4096 bytes (whole blocks) of 0x1A,
# CR LF and 0x00 only.
awkward_data awkward.bin 4063 12345
python3 - <<'PY'
open("blocks.bin", "wb").write(b"\x1a\r\n\x00" * 1024)
open("big.bin", "wb").write(bytes(range(256)) * 4096)
PY


for data in awkward.bin blocks.bin; do
    linux '-*' "$key" <"$data" >"$data.linux.ecb"
    windows '-*' "$key" <"$data" >"$data.windows.ecb" || true
    check "$data: ECB output of Windows equals Linux's" cmp "$data.linux.ecb" "$data.windows.ecb"
    windows '*' "$key" <"$data.linux.ecb" >"$data.windows.plain" || true
    check "$data: Windows decrypts Linux's ECB stream" cmp "$data" "$data.windows.plain"

    linux - "$key" <"$data" >"$data.linux.cbc"
    windows "$key" <"$data.linux.cbc" >"$data.linux-windows" || true
    check "$data: CBC Linux to Windows" cmp "$data" "$data.linux-windows"
    windows - "$key" <"$data" >"$data.windows.cbc" || true
    linux "$key" <"$data.windows.cbc" >"$data.windows-linux" || true
    check "$data: CBC Windows to Linux" cmp "$data" "$data.windows-linux"
done

# Exit statuses: each row is a case name, the status expected, where the output goes ("file";
# "closed": standard output closed; "pipe": a pipe whose reader has gone), the input and the
# arguments.
head -c 5 awkward.bin.linux.ecb >short.ecb
head -c 20 awkward.bin.linux.cbc >short.cbc
: >empty.bin
status_of() { # side output input args...
    local side=$1 output=$2 input=$3 rc=0
    shift 3
    case "$output" in
        file) "$side" "$@" <"$input" >out.bin || rc=$? ;;
        closed) "$side" "$@" <"$input" >&- || rc=$? ;;
        pipe)
            { "$side" "$@" <"$input" 2>/dev/null && echo 0 >pipe.rc || echo $? >pipe.rc; } | true
            rc=$(cat pipe.rc)
            ;;
    esac
    echo "$rc"
}
while IFS='|' read -r name expected output input args; do
    read -r -a words <<<"$args" # split into words; '*' is a flag, not a file pattern
    l=$(status_of linux "$output" "$input" "${words[@]}")
    w=$(status_of windows "$output" "$input" "${words[@]}")
    check "exit status, $name: Linux $l, Windows $w, expected $expected" [ "$l,$w" = "$expected,$expected" ]
done <<'ROWS'
no key character|2|file|awkward.bin|-*
no arguments at all|2|file|awkward.bin|
ECB input of 5 bytes|2|file|short.ecb|* AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=
CBC input of 20 bytes|2|file|short.cbc|AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=
empty input|2|file|empty.bin|AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=
standard output closed|1|closed|big.bin|- AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=
pipe reader gone|1|pipe|big.bin|- AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=
ROWS

[ "$failures" -eq 0 ] || fail "$failures zvcrypt checks failed under Wine"
