#!/usr/bin/env python3
"""zvdis against objdump and ndisasm: on random streams of instructions the assembler writes
(the byte rows of the encoding tables, in random order, fixed seeds, both modes), all three find
the same instruction boundaries and lengths.

A row takes part when the peer reads its bytes alone as instructions of exactly those
boundaries; the rows a peer reads otherwise (an invalid instruction the language can write, such
as lea of a register, or the 486 test registers, which ndisasm does not know) are named and left
out for that peer. movem.l (sp)+,r0-r7 is one statement of two instructions (POPA or POPAD, NOP).

usage: boundaries_test.py ZVDIS SOURCE_DIR"""
import glob
import os
import random
import re
import subprocess
import sys
import tempfile

zvdis, root = sys.argv[1], sys.argv[2]
TIMEOUT = 120


def table_rows():
    rows = {16: [], 32: []}
    for f in sorted(glob.glob(os.path.join(root, 'tests/asm/enc/*.mac'))):
        if f.endswith('directives.mac'):
            continue
        mode = 16
        for line in open(f, encoding='latin-1'):
            code, _, comment = line.rpartition(';') if ';' in line else (line, '', '')
            c = code.strip()
            if c in ('seg16', 'seg32'):
                mode = int(c[3:])
                continue
            m = re.fullmatch(r'\s*((?:[0-9a-f]{2}\s*)+)', comment)
            if c and m:
                rows[mode].append((c, bytes.fromhex(m.group(1))))
    return rows


def instruction_starts(stmt, b):
    """The processor's instruction starts within one row: POPA(D) and its NOP for movem.l."""
    return [0, len(b) - 1] if re.search(r'movem\.l\s+\(sp\)\+', stmt) else [0]


def peer_starts(tool, mode, path):
    if tool == 'objdump':
        cmd = ['objdump', '-D', '-b', 'binary', '-m', 'i386' if mode == 32 else 'i8086', path]
        pattern = re.compile(r'\s*([0-9a-f]+):\t[0-9a-f ]+\t')
        base = 16
    else:
        cmd = ['ndisasm', '-b', str(mode), path]
        pattern = re.compile(r'([0-9A-F]{8})\s+[0-9A-F]+\s+\S')
        base = 16
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=TIMEOUT, check=True).stdout
    return {int(m.group(1), base) for m in map(pattern.match, out.split('\n')) if m}


def zvdis_starts(mode, path):
    out = subprocess.run([zvdis, '--seg%d' % mode, '--listing', path], capture_output=True, text=True,
                         timeout=TIMEOUT, check=True).stdout
    starts = set()
    for line in out.split('\n'):
        m = re.search(r';\s*([0-9a-f]{8}):((?: [0-9a-f]{2})+)\s*$', line)
        if not m or line.lstrip().startswith(';'):
            continue
        offset = int(m.group(1), 16)
        starts.add(offset)
        if re.search(r'movem\.l\s+\(sp\)\+', line):
            starts.add(offset + len(m.group(2).split()) - 1)
    return starts


def expected_starts(rows):
    starts, offset = set(), 0
    for stmt, b in rows:
        starts.update(offset + s for s in instruction_starts(stmt, b))
        offset += len(b)
    return starts


failures = 0
with tempfile.TemporaryDirectory() as work:
    for mode, rows in table_rows().items():
        # Which rows each peer reads as the assembler meant them, from one run over all rows.
        blob_path = os.path.join(work, 'all%d.bin' % mode)
        open(blob_path, 'wb').write(b''.join(b for _, b in rows))
        usable = {}
        for tool in ('objdump', 'ndisasm'):
            got = peer_starts(tool, mode, blob_path)
            keep, left_out, offset = [], [], 0
            for stmt, b in rows:
                mine = {offset + s for s in instruction_starts(stmt, b)}
                inside = {o for o in got if offset <= o < offset + len(b)}
                # The peer must also end the instruction where the row ends (ndisasm reads wait
                # as a prefix of the next instruction).
                ends = offset + len(b) in got or offset + len(b) == os.path.getsize(blob_path)
                (keep if inside == mine and ends else left_out).append((stmt, b))
                offset += len(b)
            usable[tool] = keep
            print('seg%d %s: %d of %d rows take part; left out: %s' %
                  (mode, tool, len(keep), len(rows), ', '.join(s for s, _ in left_out) or 'none'))
        for tool, rows_ok in usable.items():
            for seed in (1, 2, 3):
                rng = random.Random(seed * 100 + mode)
                stream = [rng.choice(rows_ok) for _ in range(4000)]
                path = os.path.join(work, 's%d_%d.bin' % (mode, seed))
                open(path, 'wb').write(b''.join(b for _, b in stream))
                expected = expected_starts(stream)
                peer = peer_starts(tool, mode, path)
                mine = zvdis_starts(mode, path)
                ok = peer == expected and mine == expected
                failures += 0 if ok else 1
                print('seg%d %s seed %d: %d instructions, %s' % (mode, tool, seed, len(expected),
                      'same boundaries' if ok else 'DIFFERENT: peer %d, zvdis %d extra/missing' %
                      (len(peer ^ expected), len(mine ^ expected))))
sys.exit(1 if failures else 0)
