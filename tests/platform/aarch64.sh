#!/usr/bin/env bash
# The aarch64 build of the programs under qemu-aarch64 against the x86-64 build: every
# example and encoding table gives the same code file, listing, console text and exit status;
# zvcrypt gives the known answers and the same output as on x86-64 on both of its aarch64
# paths (the Cryptography Extensions under `-cpu max`, and the portable cipher of a build
# configured with ZV_FORCE_PORTABLE: QEMU offers no processor without the extensions);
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
# zvcrypt: the known answers and every length against x86-64, on each aarch64 path.
timeout 600 cmake -S "$root" -B "$armdir-portable" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF -DZV_FORCE_PORTABLE=ON >"$work/portable.configure.log" 2>&1 ||
    { cat "$work/portable.configure.log" >&2; fail "configuring the portable aarch64 zvcrypt"; }
timeout 1200 cmake --build "$armdir-portable" --parallel 1 --target zvcrypt >"$work/portable.build.log" 2>&1 ||
    { cat "$work/portable.build.log" >&2; fail "building the portable aarch64 zvcrypt"; }
bash "$(dirname "$0")/aarch64_zvcrypt.sh" "$zvcrypt" "$armdir/zvcrypt" armv8-ce "$work/zvcrypt-ce" || failures=$((failures + 1))
bash "$(dirname "$0")/aarch64_zvcrypt.sh" "$zvcrypt" "$armdir-portable/zvcrypt" bitsliced-vperm "$work/zvcrypt-portable" ||
    failures=$((failures + 1))
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + i // 251) & 255 for i in range(100003)))' >data.bin
for mode in --seg16 --seg32; do
    timeout 60 "$zvdis" "$mode" data.bin >x86.dis
    timeout 60 qemu-aarch64 "$armdir/zvdis" "$mode" data.bin >arm.dis || true
    check "zvdis $mode on aarch64 writes x86-64's source" cmp x86.dis arm.dis
done
[ "$failures" -eq 0 ] || fail "$failures zvcrypt and zvdis checks failed on aarch64"
