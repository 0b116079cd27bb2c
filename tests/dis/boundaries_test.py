#!/usr/bin/env python3
"""zvdis against objdump and ndisasm: on random streams of instructions the assembler writes
(the byte rows of the encoding tables, in random order, fixed seeds, both modes), all three find
the same instruction boundaries and lengths (zvdis --sweep, which reads every byte as code).

The rows a peer reads otherwise are a fixed list below, each with its reason; any other row that
a peer reads otherwise fails the test, and so does a listed row that the peer now reads as the
assembler meant it (the list is kept true). movem.l (sp)+,r0-r7 is one statement of two
instructions (POPA or POPAD, NOP).

The encoding tables are read by one rule, the same as tests/dis/dis_test.cpp's reader:
  - a line of tests/asm/enc/*.mac (directives.mac aside) is a byte row when the text after its
    last ';' is one or more two-digit lowercase hex numbers separated by spaces, and there is a
    statement before the ';';
  - the statement is the text before that ';', without labels ('name:') and outer spaces;
  - a line 'seg16' or 'seg32' sets the mode of the rows that follow (seg16 at the top of a file).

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

KNOWN_DIFFERENCES = {
    ('ndisasm', 16, 'wait'): 'ndisasm reads wait as a prefix of the next instruction',
    ('ndisasm', 16, 'bvs.b @'): 'ndisasm reads the branch to itself otherwise',
    ('ndisasm', 16, 'move.l tr3,r0'): 'ndisasm does not know the 486 test registers',
    ('objdump', 32, 'lea.l r3,r1'): 'lea of a register is undefined (the language writes it)',
    ('ndisasm', 32, 'lea.l r3,r1'): 'lea of a register is undefined (the language writes it)',
    ('objdump', 32, 'ldsl.l r0,r1'): 'objdump reads lsl of a register otherwise',
    ('ndisasm', 32, 'ldsl.l r0,r1'): 'ndisasm reads lsl of a register otherwise',
    ('ndisasm', 32, 'move.l r0,tr6'): 'ndisasm does not know the 486 test registers',
    ('ndisasm', 32, 'move.l tr7,r2'): 'ndisasm does not know the 486 test registers',
}

ROW = re.compile(r'((?:[0-9a-f]{2} +)*[0-9a-f]{2})')
LABEL = re.compile(r'^\s*[A-Za-z_@.][A-Za-z0-9_@.]*:')


def table_rows():
    rows = {16: [], 32: []}
    for f in sorted(glob.glob(os.path.join(root, 'tests/asm/enc/*.mac'))):
        if f.endswith('directives.mac'):
            continue
        mode = 16
        for line in open(f, encoding='latin-1'):
            code, semi, comment = line.rstrip('\r\n').rpartition(';')
            if not semi:
                code = comment
            statement = LABEL.sub('', code).strip()
            while LABEL.match(statement):
                statement = LABEL.sub('', statement).strip()
            if statement in ('seg16', 'seg32'):
                mode = int(statement[3:])
                continue
            m = ROW.fullmatch(comment.strip()) if semi else None
            if statement and m:
                rows[mode].append((statement, bytes.fromhex(m.group(1))))
    return rows


def instruction_starts(stmt, b):
    """The processor's instruction starts within one row: POPA(D) and its NOP for movem.l."""
    return [0, len(b) - 1] if re.search(r'movem\.l\s+\(sp\)\+', stmt) else [0]


def peer_starts(tool, mode, path):
    if tool == 'objdump':
        cmd = ['objdump', '-D', '-b', 'binary', '-m', 'i386' if mode == 32 else 'i8086', path]
        pattern = re.compile(r'\s*([0-9a-f]+):\t[0-9a-f ]+\t')
    else:
        cmd = ['ndisasm', '-b', str(mode), path]
        pattern = re.compile(r'([0-9A-F]{8})\s+[0-9A-F]+\s+\S')
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=TIMEOUT, check=True).stdout
    return {int(m.group(1), 16) for m in map(pattern.match, out.split('\n')) if m}


def zvdis_starts(mode, path):
    out = subprocess.run([zvdis, '--seg%d' % mode, '--sweep', '--listing', path], capture_output=True, text=True,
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


def rows_read_otherwise(tool, mode, rows, path):
    """The statements of the rows the peer does not read as the assembler meant them."""
    open(path, 'wb').write(b''.join(b for _, b in rows))
    got = peer_starts(tool, mode, path)
    other, offset = set(), 0
    for stmt, b in rows:
        mine = {offset + s for s in instruction_starts(stmt, b)}
        inside = {o for o in got if offset <= o < offset + len(b)}
        ends = offset + len(b) in got or offset + len(b) == os.path.getsize(path)
        if inside != mine or not ends:
            other.add(stmt)
        offset += len(b)
    return other


failures = 0
with tempfile.TemporaryDirectory() as work:
    for mode, rows in table_rows().items():
        for tool in ('objdump', 'ndisasm'):
            other = rows_read_otherwise(tool, mode, rows, os.path.join(work, 'all%d.bin' % mode))
            known = {s for (t, m, s) in KNOWN_DIFFERENCES if t == tool and m == mode}
            for stmt in sorted(other - known):
                print('FAIL seg%d %s reads the row "%s" otherwise, and it is no known difference' % (mode, tool, stmt))
                failures += 1
            for stmt in sorted(known - other):
                print('FAIL seg%d %s now reads the listed row "%s" as meant: take it off the list' % (mode, tool, stmt))
                failures += 1
            usable = [(s, b) for s, b in rows if s not in known]
            print('seg%d %s: %d of %d rows take part; known differences: %s' %
                  (mode, tool, len(usable), len(rows), ', '.join(sorted(known)) or 'none'))
            for seed in (1, 2, 3):
                rng = random.Random(seed * 100 + mode)
                stream = [rng.choice(usable) for _ in range(4000)]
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
print('%d failed' % failures if failures else 'all boundaries agree')
sys.exit(1 if failures else 0)
