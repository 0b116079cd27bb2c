#!/usr/bin/env bash
# Cross-builds both programs with one of the toolchain files in cmake/ (no tests: there is no
# GoogleTest for the target), into a build folder of the test tree.
#   cross_build.sh SOURCE_ROOT BUILD_DIR TOOLCHAIN_NAME COMPILER
source "$(dirname "$0")/common.sh"
root=$1 dir=$2 toolchain=$3 compiler=$4
need_programs cmake "$compiler"

timeout 300 cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log" >&2; fail "configuring with $toolchain"; }
# One compile job: CTest runs the other tests beside it on the same two cores.
timeout 1200 cmake --build "$dir" --parallel 1 || fail "building with $toolchain"
ls -l "$dir"/zvasm* "$dir"/zvcrypt*
