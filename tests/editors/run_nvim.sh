#!/usr/bin/env bash
# Runs Neovim headless with the README's two setup lines for the language server as its whole
# configuration, on a source with an error, and lets nvim_lsp_test.lua check what Neovim's own
# LSP client shows. Time-limited; the temporary folder is removed afterwards.
# Usage: run_nvim.sh NVIM SOURCE_DIR ZVASM_LSP
set -u
nvim=$1
source_dir=$2
server=$3
if ! command -v "$nvim" >/dev/null; then
  echo "$nvim is not installed (neovim is in .ci/packages, which ./build.sh test installs)"
  exit 1
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export XDG_CACHE_HOME=$work/cache ZV_REPORT=$work/report
# The README's lines, found by name through PATH as the README says.
mkdir -p "$work/bin" && ln -s "$server" "$work/bin/zvasm-lsp"
export PATH="$work/bin:$PATH"
sed -n '/<!-- neovim setup:/,/^  ```$/p' "$source_dir/README.md" | sed -n '/^  ```lua$/,/^  ```$/p' |
  sed '1d;$d' >"$work/init.lua"
if [ "$(grep -c . "$work/init.lua")" -ne 2 ]; then
  echo "the README's Neovim setup is not two lines:"
  cat "$work/init.lua"
  exit 1
fi
printf ' nop\n dc.b 300\n nop\n' >"$work/bad.mac"
cd "$work" || exit 1
# timeout ends Neovim (and sends KILL 5 s later if it is still there) at its limit.
timeout -k 5 60 "$nvim" --headless -n -i NONE -u "$work/init.lua" \
  -c "luafile $source_dir/tests/editors/nvim_lsp_test.lua" "$work/bad.mac" >"$work/output" 2>&1
status=$?
if [ -s "$ZV_REPORT" ]; then cat "$ZV_REPORT"; else echo "no report (Neovim's exit status $status)"; fi
if [ "$status" -ne 0 ] || ! grep -q '^passed' "$ZV_REPORT" 2>/dev/null; then
  echo "--- Neovim's output:"
  cat "$work/output"
  [ "$status" -eq 124 ] && echo "Neovim did not finish within 60 s"
  exit 1
fi
