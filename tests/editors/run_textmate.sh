#!/usr/bin/env bash
# Installs vscode-textmate and vscode-oniguruma from the npm registry into a temporary folder
# (with a time limit), runs textmate_test.js on them with node, and removes the folder.
# Usage: run_textmate.sh NODE NPM SOURCE_DIR ZVASM
set -u
node=$1
npm=$2
source_dir=$3
zvasm=$4
for program in "$node" "$npm"; do
  if ! command -v "$program" >/dev/null; then
    echo "$program is not installed (node and npm come with the nodejs package of .ci/packages)"
    exit 1
  fi
done
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
# timeout ends each program (and sends KILL 5 s later if it is still there) at its limit.
if ! timeout -k 5 300 "$npm" install --prefix "$work" --no-audit --no-fund --no-save --no-package-lock \
    --prefer-offline --loglevel=error vscode-textmate@9.3.2 vscode-oniguruma@2.0.1 >"$work/npm.log" 2>&1; then
  echo "npm could not install vscode-textmate and vscode-oniguruma within 300 s:"
  cat "$work/npm.log"
  exit 1
fi
timeout -k 5 120 "$node" "$source_dir/tests/editors/textmate_test.js" "$work/node_modules" "$source_dir" "$zvasm"
status=$?
[ "$status" -eq 124 ] && echo "node did not finish within 120 s"
exit "$status"
