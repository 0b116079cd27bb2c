#!/usr/bin/env bash
# Runs one Vim test script headless (vim -Nu NONE -es) with a time limit, in a temporary folder
# that is removed afterwards. The script writes its result lines to $ZV_REPORT.
# Usage: run_vim.sh VIM SCRIPT SOURCE_DIR [ZVASM]
set -u
vim=$1
script=$2
export ZV_SOURCE_DIR=$3
export ZV_ZVASM=${4:-}
if ! command -v "$vim" >/dev/null; then
  echo "$vim is not installed (it is in .ci/packages, which ./build.sh test installs)"
  exit 1
fi
export ZV_WORK
ZV_WORK=$(mktemp -d) || exit 1
trap 'rm -rf "$ZV_WORK"' EXIT
export ZV_REPORT=$ZV_WORK/report
export HOME=$ZV_WORK
# timeout ends Vim (and sends KILL 5 s later if it is still there) when the limit is reached.
timeout -k 5 60 "$vim" -Nu NONE -i NONE -es -S "$script" </dev/null >"$ZV_WORK/output" 2>&1
status=$?
if [ -s "$ZV_REPORT" ]; then
  cat "$ZV_REPORT"
else
  echo "no report from $script (exit status $status)"
fi
if [ "$status" -ne 0 ]; then
  echo "--- Vim's output:"
  cat "$ZV_WORK/output"
  [ "$status" -eq 124 ] && echo "Vim did not finish within 60 s"
  exit 1
fi
