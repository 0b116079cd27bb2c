#!/usr/bin/env python3
"""Writes the zvasm seed inputs for libFuzzer into the directory given, made from the sources
the tests already hold, so that the seeds follow the tables as they grow:

  enc_<table>_all.mac        an encoding table as the table test assembles it (error rows left out)
  enc_<table>_<n>.mac        the same program in slices of eight statements, each after the
                             segment directive in force at its start
  enc_<table>_error_<line>.mac  one error row alone after its segment directive
  example_<name>.mac         each program of examples/
  exec_<name>.mac            each routine of the execution tests (tests/asm/exec/)

The expectations in the tables' trailing comments ("; 81 c2 05", "; error 90") are removed. The
hand-made hostile seeds stay in fuzz/corpus/zvasm.

usage: make_corpus.py OUTPUT_DIR
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SLICE = 8  # statements per slice
HEX_LIST = re.compile(r"[0-9a-fA-F]{2}(\s+[0-9a-fA-F]{2})*")


def split_expectation(line):
    """The statement text and its expectation ("bytes", "error" or None), read as the
    encoding-table test reads it: the text after the last ';' when a statement stands before it."""
    semi = line.rfind(";")
    if semi < 0 or not line[:semi].strip():
        return line.rstrip(), None
    tail = line[semi + 1:].strip().lower()
    if re.match(r"error \d", tail):
        return line[:semi].rstrip(), "error"
    if HEX_LIST.fullmatch(tail):
        return line[:semi].rstrip(), "bytes"
    return line.rstrip(), None


def segment_directive(text):
    word = text.split(";")[0].strip()
    return word if word in ("seg16", "seg32") else None


def table_seeds(path):
    """(name, text) pairs for one encoding table."""
    stem = path.stem
    mode = "seg16"
    program = []  # (mode at the line, text) of every statement that is not an error row
    seeds = []
    for number, line in enumerate(path.read_text(encoding="latin-1").splitlines(), 1):
        text, expect = split_expectation(line)
        mode = segment_directive(text) or mode
        if expect == "error":
            seeds.append((f"enc_{stem}_error_{number:03d}.mac", f"        {mode}\n{text}\n"))
        elif text.strip() and not text.strip().startswith(";"):
            program.append((mode, text))
    seeds.append((f"enc_{stem}_all.mac", "".join(text + "\n" for _, text in program)))
    for n, start in enumerate(range(0, len(program), SLICE)):
        part = program[start:start + SLICE]
        body = "".join(text + "\n" for _, text in part)
        seeds.append((f"enc_{stem}_{n:03d}.mac", f"        {part[0][0]}\n{body}"))
    return seeds


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_corpus.py OUTPUT_DIR\n")
        return 2
    out = pathlib.Path(argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for old in out.glob("*.mac"):
        old.unlink()
    tables = sorted((ROOT / "tests" / "asm" / "enc").glob("*.mac"))
    if not tables:
        sys.stderr.write("make_corpus.py: no encoding tables under tests/asm/enc\n")
        return 1
    seeds = []
    for table in tables:
        seeds += table_seeds(table)
    for prefix, folder in (("example", ROOT / "examples"), ("exec", ROOT / "tests" / "asm" / "exec")):
        seeds += [(f"{prefix}_{p.stem}.mac", p.read_bytes()) for p in sorted(folder.glob("*.mac"))]
    for name, text in seeds:
        data = text if isinstance(text, bytes) else text.encode("latin-1")
        (out / name).write_bytes(data)
    print(f"make_corpus.py: {len(seeds)} seeds in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
