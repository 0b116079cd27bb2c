#!/usr/bin/env bash
# Runs Emacs in batch mode with the README's two setup lines for the language server (after the
# installed packages are activated, as Emacs does before it loads init.el), on a source with an
# error, and lets emacs_eglot_test.el check what eglot and flymake show. Time-limited; the
# temporary folder is removed afterwards.
# Usage: run_emacs.sh EMACS SOURCE_DIR ZVASM_LSP
set -u
emacs=$1
source_dir=$2
server=$3
if ! command -v "$emacs" >/dev/null; then
  echo "$emacs is not installed (emacs-nox and elpa-eglot are in .ci/packages, which ./build.sh test installs)"
  exit 1
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
export HOME=$work ZV_REPORT=$work/report ZV_SOURCE=$work/bad.mac
mkdir -p "$work/bin" "$work/.emacs.d" && ln -s "$server" "$work/bin/zvasm-lsp"
export PATH="$work/bin:$PATH"
sed -n '/<!-- emacs setup:/,/^  ```$/p' "$source_dir/README.md" | sed -n '/^  ```elisp$/,/^  ```$/p' |
  sed '1d;$d' >"$work/.emacs.d/init.el"
if [ "$(grep -c . "$work/.emacs.d/init.el")" -ne 2 ]; then
  echo "the README's Emacs setup is not two lines:"
  cat "$work/.emacs.d/init.el"
  exit 1
fi
printf ' nop\n dc.b 300\n nop\n' >"$work/bad.mac"
cd "$work" || exit 1
# timeout ends Emacs (and sends KILL 5 s later if it is still there) at its limit.
timeout -k 5 60 "$emacs" --batch --eval '(package-activate-all)' -l "$work/.emacs.d/init.el" \
  -l "$source_dir/tests/editors/emacs_eglot_test.el" >"$work/output" 2>&1
status=$?
if [ -s "$ZV_REPORT" ]; then cat "$ZV_REPORT"; else echo "no report (Emacs' exit status $status)"; fi
if [ "$status" -ne 0 ] || ! grep -q '^passed' "$ZV_REPORT" 2>/dev/null; then
  echo "--- Emacs' output:"
  cat "$work/output"
  [ "$status" -eq 124 ] && echo "Emacs did not finish within 60 s"
  exit 1
fi
