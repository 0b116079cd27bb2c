#!/usr/bin/env bash
# The DOS examples run under DOSBox (headless): hello.com prints its line through DOS and
# ends with return code 3; dosfile.com writes FIB.TXT (the Fibonacci numbers below 65536)
# and ends with the count of numbers as its return code.
#   dos.sh SOURCE_ROOT LINUX_ZVASM WORK_DIR
source "$(dirname "$0")/common.sh"
root=$1 zvasm=$2 work=$3
need_programs dosbox timeout perl
fresh_dir "$work"
mkdir -p "$work/home" "$work/c"

cat >"$work/dosbox.conf" <<'CONF'
[sdl]
output=surface
[mixer]
nosound=true
[speaker]
pcspeaker=false
CONF

# Runs PROG.COM in DOSBox with its standard output in OUT.TXT and writes its return code to
# RC.TXT: a batch file tries "if errorlevel N" from 255 down (true when the code is at least
# N) and jumps to a line that writes that N. Every redirection sits on a line of its own,
# because DOSBox opens the target of a redirection even when the "if" on its line is false.
run_dos() { # program
    local program=$1 n rc=0
    rm -f "$work/c"/*
    cp "$work/${program,,}.com" "$work/c/$program.COM"
    {
        printf '@echo off\r\n%s.COM > OUT.TXT\r\n' "$program"
        for n in $(seq 255 -1 1); do printf 'if errorlevel %d goto rc%d\r\n' "$n" "$n"; done
        printf 'echo rc 0> RC.TXT\r\nexit\r\n'
        for n in $(seq 1 255); do printf ':rc%d\r\necho rc %d> RC.TXT\r\nexit\r\n' "$n" "$n"; done
    } >"$work/c/RUN.BAT"
    (cd "$work" && env -u DISPLAY HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout 60 dosbox -conf dosbox.conf -c "mount c $work/c" -c "c:" -c "RUN.BAT" \
        </dev/null >"$work/dosbox-$program.log" 2>&1) || rc=$?
    [ "$rc" -eq 0 ] || { tail -n 20 "$work/dosbox-$program.log" >&2; fail "DOSBox ended with status $rc"; }
    [ -f "$work/c/RC.TXT" ] || fail "$program: no return code was written (did the program end?)"
}

expect_file() { # file expected_bytes what
    if cmp -s "$1" <(printf '%s' "$2"); then
        echo "ok $3"
    else
        echo "FAILED: $3: expected $(printf '%q' "$2"), got $(printf '%q' "$(cat "$1" 2>/dev/null)")" >&2
        failures=$((failures + 1))
    fi
}

for name in hello dosfile; do
    cp "$root/examples/$name.mac" "$work/"
    assemble_in "$work" "$name" "$zvasm"
    grep -q "^0 : Normales Ende" "$work/$name.out" || { cat "$work/$name.out" >&2; fail "$name.mac did not assemble"; }
done

run_dos HELLO
expect_file "$work/c/OUT.TXT" $'Hello from zvasm under DOS\r\n' "hello.com: its line on standard output"
expect_file "$work/c/RC.TXT" $'rc 3\r\n' "hello.com: return code 3"

run_dos DOSFILE
fib="" a=0 b=1
while [ "$a" -lt 65536 ]; do
    fib+="$a"$'\r\n'
    c=$((a + b)) a=$b b=$c
done
expect_file "$work/c/FIB.TXT" "$fib" "dosfile.com: FIB.TXT holds the Fibonacci numbers below 65536"
expect_file "$work/c/OUT.TXT" $'FIB.TXT: the Fibonacci numbers below 65536\r\n' "dosfile.com: its line on standard output"
expect_file "$work/c/RC.TXT" $'rc 25\r\n' "dosfile.com: return code 25 (the count of numbers)"

[ "$failures" -eq 0 ] || fail "$failures DOS checks failed"
