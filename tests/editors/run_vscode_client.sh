#!/usr/bin/env bash
# Installs vscode-languageclient (the version editors/vscode/package.json names) from the npm
# registry into a temporary folder (with a time limit), runs vscode_client_test.js with node on
# it and the built zvasm-lsp, and removes the folder.
# Usage: run_vscode_client.sh NODE NPM SOURCE_DIR ZVASM_LSP
set -u
node=$1
npm=$2
source_dir=$3
server=$4
for program in "$node" "$npm"; do
  if ! command -v "$program" >/dev/null; then
    echo "$program is not installed (node and npm come with the nodejs package of .ci/packages)"
    exit 1
  fi
done
version=$(sed -n 's/.*"vscode-languageclient": *"\([^"]*\)".*/\1/p' "$source_dir/editors/vscode/package.json")
if [ -z "$version" ]; then
  echo "editors/vscode/package.json names no vscode-languageclient version"
  exit 1
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
# timeout ends each program (and sends KILL 5 s later if it is still there) at its limit.
if ! timeout -k 5 300 "$npm" install --prefix "$work" --no-audit --no-fund --no-save --no-package-lock \
    --prefer-offline --loglevel=error "vscode-languageclient@$version" >"$work/npm.log" 2>&1; then
  echo "npm could not install vscode-languageclient@$version within 300 s:"
  cat "$work/npm.log"
  exit 1
fi
timeout -k 5 120 "$node" "$source_dir/tests/editors/vscode_client_test.js" "$work/node_modules" "$source_dir" \
  "$server" "$work/run"
status=$?
[ "$status" -eq 124 ] && echo "node did not finish within 120 s"
# A server left running by a failed check is ended by the ids its wrapper noted.
for noted in server started; do
  if [ -s "$work/run/$noted" ]; then
    kill "$(cat "$work/run/$noted")" 2>/dev/null
  fi
done
exit "$status"
