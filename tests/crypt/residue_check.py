#!/usr/bin/env python3
"""Nothing of the key or the data is left in zvcrypt's memory when it exits.

    residue_check.py [--cipher NAME] PROGRAM
    residue_check.py --expect-residue PROGRAM


Each case runs PROGRAM under gdb three times, stopped at its exit system call, and reads all of
its writable memory: twice with one key and one input, once with another key and another input
of the same size. Bytes that differ between the first two runs are noise (stack guard, pointer
guard, malloc's tcache key, the kernel's random bytes for the process, the CPU number in the
rseq area); any other byte that differs in the third run depends on the secrets, and is what a
wipe missed. Cases cover the four modes and the ways a run fails (input too short, output
closed, input unreadable). Exit status 0 when every case is clean, 1 with the addresses of what
is left otherwise, 2 when the check itself cannot run, 77 (skipped, with the reason) when it does
not run as root: zvcrypt makes itself not dumpable, which keeps every process of its own user,
gdb included, out of its memory. With --expect-residue the check runs its
first case only and must find something: that proves it sees a program that does not wipe.

The check first prints the cipher path the program runs (the second line of its --version).
With --cipher NAME it asks for that path through ZVCRYPT_CIPHER (the test build zvcrypt_anypath
honours it) and exits 77, skipped with the reason, when the processor does not have it.

The same file is the script gdb runs inside the stopped process: it writes the memory dump.
"""
import base64
import os
import pickle
import random
import re
import signal
import subprocess
import sys
import tempfile

try:
    import gdb  # noqa: F401  (present only inside gdb)
except ImportError:
    gdb = None

WORD = 8
DATA_SIZE = 100_008  # past the 64 KiB of one read, and a partial last block


def dump_inferior(path):
    """Inside gdb: pickle {start: bytes} of every writable mapping, and the exit status."""
    inferior = gdb.selected_inferior()
    mappings = {}
    for line in gdb.execute('info proc mappings', to_string=True).splitlines():
        fields = line.split()
        if len(fields) < 5 or not fields[0].startswith('0x'):
            continue
        perms = next((f for f in fields if re.fullmatch(r'[r-][w-][x-][ps]', f)), '')
        if 'w' not in perms:
            continue
        start, end = int(fields[0], 16), int(fields[1], 16)
        mappings[start] = bytes(inferior.read_memory(start, end - start))
    exclude = []
    random_bytes = re.search(r'AT_RANDOM.*?(0x[0-9a-f]+)\s*$', gdb.execute('info auxv', to_string=True), re.M)
    if random_bytes:
        exclude.append((int(random_bytes.group(1), 16), 16))
    try:  # the kernel writes the running CPU's number into the thread's rseq area
        rseq = int(gdb.parse_and_eval('(long)$fs_base + (long)__rseq_offset'))
        exclude.append((rseq, int(gdb.parse_and_eval('(long)__rseq_size'))))
    except gdb.error:
        pass
    status = int(gdb.parse_and_eval('(int)$rdi'))
    with open(path, 'wb') as f:
        pickle.dump({'mappings': mappings, 'exclude': exclude, 'status': status}, f)


def words_that_differ(a, b):
    """Aligned word addresses whose bytes differ between two dumps of the same layout."""
    differ = set()
    for start, memory in a['mappings'].items():
        other = b['mappings'].get(start)
        if other is None or len(other) != len(memory):
            raise SystemExit(f'memory layout differs between runs at {start:#x}')
        for chunk in range(0, len(memory), 4096):
            if memory[chunk:chunk + 4096] == other[chunk:chunk + 4096]:
                continue
            for offset in range(chunk, min(chunk + 4096, len(memory)), WORD):
                if memory[offset:offset + WORD] != other[offset:offset + WORD]:
                    differ.add(start + offset)
    return differ


class Checker:
    def __init__(self, program, work):
        self.program = program
        self.work = work

    def secrets(self, seed):
        r = random.Random(seed)
        key = bytes(r.randrange(256) for _ in range(32))
        data = bytes(r.randrange(256) for _ in range(DATA_SIZE))
        return base64.b64encode(key).decode(), data

    def make_input(self, kind, flags, key_text, data):
        """The input file of a case: plaintext, or ciphertext of it for a decryption."""
        path = os.path.join(self.work, 'input')
        if kind == 'directory':
            return self.work
        if flags in ('', '*'):
            encrypted = subprocess.run([self.program, '-' + flags, key_text], input=data,
                                       capture_output=True, check=True, timeout=60).stdout
            data = encrypted[:17] if kind == 'short' else encrypted
        with open(path, 'wb') as f:
            f.write(data)
        return path

    def run_once(self, flags, kind, seed):
        key_text, data = self.secrets(seed)
        source = self.make_input(kind, flags, key_text, data)
        output = '>&-' if kind == 'closed' else '> ' + os.path.join(self.work, 'output')
        arguments = (f"'{flags}' " if flags else '') + key_text
        dump = os.path.join(self.work, 'dump')
        command = ['gdb', '-nx', '-batch', '-q',
                   '-iex', 'set debuginfod enabled off',
                   '-ex', 'set startup-with-shell on',
                   '-ex', 'catch syscall exit_group',
                   '-ex', f'run {arguments} < {source} {output}',
                   '-ex', f'python import sys; sys.argv = ["", "--dump", "{dump}"]',
                   '-ex', f'source {os.path.abspath(__file__)}',
                   '-ex', 'kill',
                   '--args', self.program]
        # gdb and the program it started share a new process group, ended together on a timeout.
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   cwd=self.work, start_new_session=True)
        try:
            out, err = process.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            raise SystemExit(f'gdb did not finish: {" ".join(command)}')
        if not os.path.exists(dump):
            raise SystemExit(f'gdb gave no memory dump:\n{out}\n{err}')
        with open(dump, 'rb') as f:
            snapshot = pickle.load(f)
        os.remove(dump)
        return snapshot

    def check(self, name, flags, kind, status):
        # The run with the other secrets comes between the two alike: what the machine changes
        # meanwhile (the size of ld.so.cache that ld.so keeps, when a package is installed by
        # something else) then shows as noise too, instead of as a difference of the third run.
        a = self.run_once(flags, kind, 1)
        b = self.run_once(flags, kind, 2)
        a_again = self.run_once(flags, kind, 1)
        for snapshot in (a, a_again, b):
            if snapshot['status'] != status:
                return [f'{name}: exit status {snapshot["status"]}, expected {status}']
        noise = words_that_differ(a, a_again)
        for begin, size in a['exclude'] + b['exclude']:
            noise.update(range(begin & -WORD, begin + size, WORD))
        left = sorted(words_that_differ(a, b) - noise)
        if not left:
            print(f'{name}: clean')
            return []
        ranges = []
        for address in left:
            if ranges and ranges[-1][1] == address:
                ranges[-1][1] = address + WORD
            else:
                ranges.append([address, address + WORD])
        return [f'{name}: {len(left) * WORD} bytes depend on the key or the data: '
                + ', '.join(f'{lo:#x}..{hi:#x}' for lo, hi in ranges)]


CASES = [  # name, flags, input kind, exit status
    ('ECB encryption', '-*', 'data', 0),
    ('CBC encryption', '-', 'data', 0),
    ('ECB decryption', '*', 'data', 0),
    ('CBC decryption', '', 'data', 0),
    ('CBC decryption of a too short input', '', 'short', 2),
    ('ECB encryption to a closed output', '-*', 'closed', 1),
    ('CBC encryption from a directory', '-', 'directory', 1),
]


def cipher_path(program):
    """The path the program takes here, from the line 'cipher: NAME' of its --version."""
    text = subprocess.run([program, '--version'], capture_output=True, text=True, timeout=60).stdout
    found = re.search(r'^cipher: (\S+)$', text, re.M)
    return found.group(1) if found else None


def main():
    arguments = sys.argv[1:]
    expect_residue = arguments[:1] == ['--expect-residue']
    if expect_residue:
        arguments = arguments[1:]
    if arguments[:1] == ['--cipher'] and len(arguments) > 1:
        os.environ['ZVCRYPT_CIPHER'] = arguments[1]
        arguments = arguments[2:]
    if len(arguments) != 1:
        print('usage: residue_check.py [--expect-residue | --cipher NAME] PROGRAM', file=sys.stderr)
        return 2
    program = os.path.abspath(arguments[0])
    if not expect_residue:
        path = cipher_path(program)
        print(f'cipher path: {path}')
        wanted = os.environ.get('ZVCRYPT_CIPHER')
        if wanted and path != wanted:
            print(f'skipped: this processor has no {wanted} (the program runs {path})', file=sys.stderr)
            return 77
    if os.geteuid() != 0:
        print('skipped: only root can read the memory of zvcrypt, which makes itself not dumpable',
              file=sys.stderr)
        return 77
    cases = CASES[:1] if expect_residue else CASES
    with tempfile.TemporaryDirectory(prefix='zvcrypt-residue.') as work:
        checker = Checker(program, work)
        failures = [f for name, flags, kind, status in cases for f in checker.check(name, flags, kind, status)]
    for failure in failures:
        print(failure, file=sys.stderr)
    if expect_residue:
        print('residue found, as expected' if failures else 'no residue found in a program that keeps its input',
              file=sys.stderr)
        return 0 if failures else 1
    return 1 if failures else 0


if gdb is not None:
    dump_inferior(sys.argv[2])
elif __name__ == '__main__':
    sys.exit(main())
