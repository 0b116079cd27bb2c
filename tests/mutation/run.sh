#!/usr/bin/env bash
# Mutation run: how many single-line faults the fast tests catch.
#
#   bash tests/mutation/run.sh [-k PATTERN] [-w DIR] [MUTATIONS]
#
# Copies the checkout once into a scratch folder (-w DIR, default a new temporary folder),
# builds it once, runs the fast tests on the unchanged copy (they must pass), then for each
# mutation of MUTATIONS (default tests/mutation/mutations.tsv; -k keeps the names matching an
# extended regular expression): patches the one file, rebuilds incrementally, runs the fast
# tests, restores the file. A mutant is "killed" when a test fails, "survived" when all pass,
# "not built" when it does not compile, "not applicable" when its text is not in the file
# (once, exactly). Prints one line per mutant and the kill rate; writes results.tsv into the
# scratch folder. The fast tests are every ctest test except the platform tests, the Valgrind
# constant-time checks, the residue checks and the VS Code grammar test (it fetches its packages
# from the npm registry). Needs what `./build.sh test` installs.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
mutations="$root/tests/mutation/mutations.tsv"
filter=""
work=""
while [ $# -gt 0 ]; do
  case "$1" in
    -k) filter=$2; shift 2 ;;
    -w) work=$2; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) mutations=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); shift ;;
  esac
done
[ -f "$mutations" ] || { echo "no mutation list: $mutations" >&2; exit 2; }
[ -n "$work" ] || work=$(mktemp -d "${TMPDIR:-/tmp}/zv-mutation.XXXXXX")
mkdir -p "$work"
# Readable by all: run as root, the file tests start the assembler as an unprivileged user,
# which must reach it (mktemp -d makes the folder its owner's alone).
chmod a+rx "$work"
work=$(cd "$work" && pwd)
src=$work/src
build=$work/build
jobs=$(nproc)

# The checkout's files (tracked and new, as they are in the working tree), without build trees.
rm -rf "$src"
mkdir -p "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$src" 2>/dev/null) || true
else
  (cd "$root" && tar -cf - --exclude='./build*' --exclude='./dist' .) | (cd "$src" && tar -xf -)
fi

# No link-time optimisation (the Release build's) and -O1: each mutant rebuilds in seconds.
echo "building $build"
nice cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=MutationRun -DCMAKE_CXX_FLAGS_MUTATIONRUN=-O1 \
  -DZV_TESTS=ON >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
nice cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; exit 1; }

fast_tests() { # log file; status 0 when every fast test passes
  (cd "$build" && nice ctest -j "$jobs" -LE platform -E '^(ConstantTime\.|Residue\.|Editors\.VSCodeExtension$)' --timeout 300 \
    --stop-on-failure >"$1" 2>&1)
}

fast_tests "$work/baseline.log" || { echo "the fast tests fail on the unchanged copy:"; tail -30 "$work/baseline.log"; exit 1; }
echo "baseline: $(grep -c ' Passed ' "$work/baseline.log") fast tests pass"

# Applies one mutation to a file: exit 0 patched, 3 text not found exactly once.
patch_file() { # file, original, replacement (with \n, \t, \\ escapes)
  python3 - "$@" <<'EOF'
import sys
def unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append({"n": "\n", "t": "\t", "\\": "\\"}.get(s[i + 1], "\\" + s[i + 1]))
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)
path, original, replacement = sys.argv[1], unescape(sys.argv[2]), unescape(sys.argv[3])
text = open(path, encoding="utf-8").read()
if text.count(original) != 1:
    sys.exit(3)
open(path, "w", encoding="utf-8").write(text.replace(original, replacement))
EOF
}

results=$work/results.tsv
printf 'name\tfile\tresult\tfirst failing test\n' >"$results"
total=0 killed=0 survived=0 inapplicable=0 unbuilt=0
while IFS=$'\t' read -r name file original replacement; do
  case "$name" in ''|'#'*) continue ;; esac
  if [ -n "$filter" ] && ! [[ "$name" =~ $filter ]]; then continue; fi
  total=$((total + 1))
  target=$src/$file
  result="" detail=""
  if [ ! -f "$target" ]; then
    result="not applicable" detail="no file $file"
  else
    cp -p "$target" "$work/original"
    if ! patch_file "$target" "$original" "$replacement"; then
      result="not applicable" detail="text not found once"
    elif ! nice cmake --build "$build" -j "$jobs" >"$work/mutant-build.log" 2>&1; then
      result="not built" detail=$(grep -m1 'error' "$work/mutant-build.log" || true)
    elif fast_tests "$work/mutant-test.log"; then
      result="survived"
    else
      result="killed"
      detail=$(grep -m1 -E '\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception|Failed  ' "$work/mutant-test.log" |
        sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: //; s/ \.+.*//' || true)
    fi
    cp -p "$work/original" "$target"
    touch "$target"
  fi
  case "$result" in
    killed) killed=$((killed + 1)) ;;
    survived) survived=$((survived + 1)) ;;
    "not applicable") inapplicable=$((inapplicable + 1)) ;;
    "not built") unbuilt=$((unbuilt + 1)) ;;
  esac
  printf '%-26s %-24s %-15s %s\n' "$name" "$file" "$result" "$detail"
  printf '%s\t%s\t%s\t%s\n' "$name" "$file" "$result" "$detail" >>"$results"
done <"$mutations"

# Leave the copy built as it was.
nice cmake --build "$build" -j "$jobs" >/dev/null 2>&1 || true
run=$((killed + survived))
rate=0
[ "$run" -gt 0 ] && rate=$((100 * killed / run))
echo "mutants: $total; killed $killed of $run built and applicable ($rate%), survived $survived," \
  "not applicable $inapplicable, not built $unbuilt"
echo "results: $results"
