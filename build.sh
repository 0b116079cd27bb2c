#!/usr/bin/env bash
# One entry point for newcomers and CI:
#   ./build.sh example   build, then assemble examples/demo.mac in build/example/ and show the results
#   ./build.sh test      build, then run every test
#   ./build.sh sanitize  build with ASan+UBSan into build-san/, then run every test
#   ./build.sh bench     build the benchmarks (see bench/README.md)
#   ./build.sh format    apply the code style (.clang-format) to every C++ file; format-check checks it
#   ./build.sh windows   cross-build for 64- and 32-bit Windows (MinGW-w64, static) into
#                        build-win64/ and build-win32/, and pack dist/zvasm-VERSION-win64.zip
#                        and dist/zvasm-VERSION-win32.zip
#   ./build.sh aarch64   cross-build for aarch64 Linux (static) into build-aarch64/
# Installs the Debian packages the build and the tests need when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

# The packages of the given groups, from the one list in .ci/packages.
packages_of() {
  local groups=" $* "
  while read -r group package _; do
    case "$group" in ''|'#'*) continue ;; esac
    [[ "$groups" == *" $group "* ]] && echo "$package"
  done < .ci/packages
}

# Installs what is missing, never removing a package the machine has: a package that could
# only come in by removing another (an aarch64 cross gcc beside gcc-multilib, say) is left out,
# named with the packages it would remove, and listed in ZV_PACKAGES_REFUSED so that the tests
# that need it say why they are skipped.
ZV_PACKAGES_REFUSED=""
export ZV_PACKAGES_REFUSED
ensure_packages() { # groups...
  local missing=() p sudo="" apt_opts=(-y -qq -o DPkg::Lock::Timeout=600 --no-remove)
  for p in $(packages_of "$@"); do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing: ${missing[*]}"
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install "${apt_opts[@]}" "${missing[@]}" && return 0
  # One at a time: install what can be installed beside what is there, name what cannot.
  for p in "${missing[@]}"; do
    if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install "${apt_opts[@]}" "$p"; then
      local removes
      removes=$(apt-get install -s "$p" 2>/dev/null | sed -n 's/^Remv \([^ ]*\).*/\1/p' | tr '\n' ' ')
      if [ -n "$removes" ]; then
        echo "not installed: $p (installing it would remove: $removes)" >&2
      else
        echo "not installed: $p (apt-get failed; see its message above)" >&2
      fi
      ZV_PACKAGES_REFUSED="$ZV_PACKAGES_REFUSED $p"
    fi
  done
  if [ -n "$ZV_PACKAGES_REFUSED" ] && [ -n "${CI:-}" ]; then
    echo "CI must install every package; refused:$ZV_PACKAGES_REFUSED" >&2
    exit 1
  fi
  return 0
}

build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

cross_build() { # dir, toolchain file name in cmake/
  build "$1" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$2.cmake" -DZV_TESTS=OFF
}

# The version from the top-level CMakeLists.txt: project(zorvena VERSION x.y ...).
project_version() {
  sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

# dist/zvasm-VERSION-NAME.zip: one folder with the three programs, the README and the examples.
pack_windows() { # build dir, name (win64 or win32)
  local version
  version=$(project_version)
  [ -n "$version" ] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }
  local folder="zvasm-$version-$2"
  rm -rf "dist/$folder" "dist/$folder.zip"
  mkdir -p "dist/$folder"
  cp "$1/zvasm.exe" "$1/zvcrypt.exe" "$1/zvdis.exe" README.md "dist/$folder/"
  mkdir "dist/$folder/examples"
  cp examples/*.mac "dist/$folder/examples/"
  (cd dist && zip -qr "$folder.zip" "$folder")
  rm -rf "dist/$folder"
  echo "dist/$folder.zip"
}

run_tests() { # dir
  (cd "$1" && ctest --output-on-failure -j "$(nproc)")
}

case "${1:-}" in
  example)
    ensure_packages build
    build build -DZV_TESTS=OFF
    mkdir -p build/example
    cp examples/demo.mac build/example/
    build/zvasm build/example/demo || true
    echo
    echo "listing:   build/example/demo.lst"
    echo "code file: build/example/demo.com ($(stat -c %s build/example/demo.com 2>/dev/null || echo 0) bytes)"
    ;;
  test)
    ensure_packages build cross test
    build build -DZV_TESTS=ON
    run_tests build
    ;;
  sanitize)
    ensure_packages build test
    build build-san -DZV_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-san
    ;;
  format|format-check)
    command -v clang-format >/dev/null || ensure_packages ci
    files=$(git ls-files '*.cpp' '*.h')
    if [ "$1" = format ]; then clang-format -i $files; else clang-format --dry-run --Werror $files; fi
    ;;
  bench)
    ensure_packages build test
    build build -DZV_TESTS=ON -DZV_BENCH=ON
    ;;
  windows)
    ensure_packages build cross
    cross_build build-win64 mingw-w64-x86_64
    cross_build build-win32 mingw-w64-i686
    pack_windows build-win64 win64
    pack_windows build-win32 win32
    ;;
  aarch64)
    ensure_packages build cross
    cross_build build-aarch64 aarch64-linux-gnu
    ;;
  *)
    echo "usage: $0 example|test|sanitize|bench|format|format-check|windows|aarch64" >&2
    exit 2
    ;;
esac
