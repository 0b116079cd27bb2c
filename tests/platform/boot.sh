#!/usr/bin/env bash
# The boot sector examples on QEMU's PC model, booted from a floppy image: boot.com prints
# its line through the BIOS (with -nographic the firmware copies it to standard output) and
# halts; pmode.com switches to 32-bit protected mode, writes 12! in decimal to the debug
# port and ends QEMU through isa-debug-exit. Every QEMU is ended by its process id.
#   boot.sh SOURCE_ROOT LINUX_ZVASM WORK_DIR
source "$(dirname "$0")/common.sh"
root=$1 zvasm=$2 work=$3
need_programs qemu-system-i386 timeout
fresh_dir "$work"

qemu_pid=""
end_qemu() {
    [ -n "$qemu_pid" ] || return 0
    kill -TERM "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
    qemu_pid=""
}
trap end_qemu EXIT

# Starts QEMU on the image in the background, its standard output in LOG.
start_qemu() { # image log extra_arguments...
    local image=$1 log=$2
    shift 2
    qemu-system-i386 -nographic -nic none -no-reboot -m 16 \
        -drive "file=$image,format=raw,if=floppy" -boot a "$@" </dev/null >"$log" 2>&1 &
    qemu_pid=$!
}

# Waits (at most SECONDS, polling) until FILE contains TEXT or QEMU has ended.
wait_for() { # seconds file text
    local tries=$(($1 * 10))
    while [ "$tries" -gt 0 ]; do
        grep -qF "$3" "$2" 2>/dev/null && return 0
        kill -0 "$qemu_pid" 2>/dev/null || return 1
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

for name in boot pmode; do
    cp "$root/examples/$name.mac" "$work/"
    assemble_in "$work" "$name" "$zvasm"
    grep -q "^0 : Normales Ende" "$work/$name.out" || { cat "$work/$name.out" >&2; fail "$name.mac did not assemble"; }
    [ "$(stat -c %s "$work/$name.com")" -eq 512 ] || fail "$name.com is not one 512-byte sector"
done

# boot.com never ends by itself: wait for its line, then end QEMU.
start_qemu "$work/boot.com" "$work/boot.log"
wait_for 30 "$work/boot.log" "Hello from zvasm" ||
    { cat "$work/boot.log" >&2; fail "boot.com: no 'Hello from zvasm' from the BIOS"; }
end_qemu
grep -q $'^Hello from zvasm\r$' "$work/boot.log" || { cat -A "$work/boot.log" >&2; fail "boot.com: the line is not alone"; }
echo "ok boot.com: the BIOS printed 'Hello from zvasm'"

# pmode.com ends QEMU itself with status 2 * $21 + 1 = 67.
start_qemu "$work/pmode.com" "$work/pmode.log" -debugcon "file:$work/pmode.debug" \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04
tries=300
while kill -0 "$qemu_pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
done
status=0
if kill -0 "$qemu_pid" 2>/dev/null; then
    end_qemu
    fail "pmode.com: QEMU did not end within 30 s (debug port: $(cat "$work/pmode.debug" 2>/dev/null))"
fi
wait "$qemu_pid" || status=$?
qemu_pid=""
cmp -s "$work/pmode.debug" <(printf '479001600\n') ||
    fail "pmode.com: the debug port got $(printf '%q' "$(cat "$work/pmode.debug" 2>/dev/null)"), not 479001600"
[ "$status" -eq 67 ] || fail "pmode.com: QEMU ended with status $status, not 67 (from isa-debug-exit)"
echo "ok pmode.com: 12! = 479001600 from 32-bit protected mode, exit status 67"
