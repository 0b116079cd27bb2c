#!/usr/bin/env python3
"""Every manual page renders cleanly: groff reports no warning, and the text holds no words run
together (as an alternating-font macro such as .BR does with words given as its arguments).
   manuals_check.py SOURCE_ROOT"""
import glob
import os
import re
import subprocess
import sys

root = sys.argv[1]
pages = sorted(glob.glob(os.path.join(root, "man", "*.[1-9]")))
if not pages:
    sys.exit("no manual pages found under man/")
failures = 0
env = dict(os.environ, MANWIDTH="200", MAN_KEEP_FORMATTING="0", LC_ALL="C.UTF-8")
for page in pages:
    name = os.path.relpath(page, root)
    warn = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8", page], capture_output=True, text=True, timeout=60)
    shown = subprocess.run(["man", "--warnings=all", "-l", page], capture_output=True, text=True, env=env, timeout=60)
    problems = []
    if warn.returncode != 0 or warn.stderr.strip():
        problems.append("groff: " + (warn.stderr.strip() or f"status {warn.returncode}"))
    if shown.returncode != 0 or shown.stderr.strip():
        problems.append("man: " + (shown.stderr.strip() or f"status {shown.returncode}"))
    text = re.sub(r".\x08", "", shown.stdout)
    for word in re.findall(r"\S+", text):
        letters = re.sub(r"[^A-Za-z]", "", word)
        # "werden.The": a sentence end run into the next word; or a long run of letters.
        if re.search(r"[a-z]{2}[.,;:][A-Z][a-z]", word) or len(letters) > 28:
            problems.append(f"words run together: {word!r}")
    if problems:
        failures += 1
        print(f"FAILED: {name}")
        for p in problems:
            print("  " + p)
    else:
        print(f"ok {name}")
sys.exit(1 if failures else 0)
