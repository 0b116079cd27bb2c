#!/usr/bin/env bash
# zvasm-lsp's diagnostics latency after a change of a 10,000-line program (bench/lsp/measure.py),
# beside zvasm -q on the same text. Usage: bench/lsp/run.sh [BUILD_DIR] [LINES] [ROUNDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/measure.py" "$build/zvasm-lsp" "$build/zvasm" "$work" "${2:-10000}" "${3:-40}"
