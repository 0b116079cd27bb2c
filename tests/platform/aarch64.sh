#!/usr/bin/env bash
# The aarch64 build of the programs under qemu-aarch64 against the x86-64 build: every
# example and encoding table gives the same code file, listing, console text and exit status;
# zvcrypt's ECB output is the same, and CBC and ECB streams go round trips between the two;
# zvdis writes the same source for the same bytes in both segment modes.
#   aarch64.sh SOURCE_ROOT ZVASM ZVCRYPT ZVDIS AARCH64_BUILD_DIR WORK_DIR
source "$(dirname "$0")/common.sh"
root=$1 zvasm=$2 zvcrypt=$3 zvdis=$4 armdir=$5 work=$6
need_programs qemu-aarch64 perl python3 timeout
for program in zvasm zvcrypt zvdis; do
    [ -f "$armdir/$program" ] || fail "$armdir/$program is missing"
done

fresh_dir "$work/x86-64"
fresh_dir "$work/aarch64"
collect_sources "$root" "$work/x86-64"
cp "$work/x86-64"/*.mac "$work/x86-64/sources.txt" "$work/aarch64/"
compare_assemblers "$work/x86-64" "$work/aarch64" same "$zvasm" qemu-aarch64 "$armdir/zvasm"
[ "$compare_failures" -eq 0 ] || fail "$compare_failures sources differ between x86-64 and aarch64"

cd "$work"
x86() { timeout 60 "$zvcrypt" "$@"; }
arm() { timeout 60 qemu-aarch64 "$armdir/zvcrypt" "$@"; }
key=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=
# 100,003 bytes: many blocks for the wide paths, and a partial last block with its trailer.
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + i // 251) & 255 for i in range(100003)))' >data.bin

x86 '-*' "$key" <data.bin >x86.ecb
arm '-*' "$key" <data.bin >arm.ecb || true
check "ECB output of aarch64 equals x86-64's" cmp x86.ecb arm.ecb
arm '*' "$key" <arm.ecb >arm.ecb.plain || true
check "ECB round trip on aarch64" cmp data.bin arm.ecb.plain
arm - "$key" <data.bin >arm.cbc || true
arm "$key" <arm.cbc >arm.cbc.plain || true
check "CBC round trip on aarch64" cmp data.bin arm.cbc.plain
x86 "$key" <arm.cbc >arm-x86.plain || true
check "CBC from aarch64 decrypted on x86-64" cmp data.bin arm-x86.plain
x86 - "$key" <data.bin >x86.cbc
arm "$key" <x86.cbc >x86-arm.plain || true
check "CBC from x86-64 decrypted on aarch64" cmp data.bin x86-arm.plain
for mode in --seg16 --seg32; do
    timeout 60 "$zvdis" "$mode" data.bin >x86.dis
    timeout 60 qemu-aarch64 "$armdir/zvdis" "$mode" data.bin >arm.dis || true
    check "zvdis $mode on aarch64 writes x86-64's source" cmp x86.dis arm.dis
done
[ "$failures" -eq 0 ] || fail "$failures zvcrypt and zvdis checks failed on aarch64"
