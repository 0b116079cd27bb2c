#!/usr/bin/env python3
"""CPU time (user + system, from the kernel's accounting of each finished child) of zvdis and its
peers on the same inputs, side by side: every round runs each program once after the other, a
small input several times in a row so that the figure is above the clock's grain; the median of
the rounds per program, and each peer's time as a multiple of zvdis's.

usage: measure.py ZVDIS ROUNDS INPUT:MODE[:peers] ...   (MODE 16 or 32; without ':peers' only zvdis)
prints one line per input and mode, and zvdis's peak memory per input byte."""
import os
import statistics
import subprocess
import sys
import tempfile


def cpu_seconds(argv, repeat):
    """CPU seconds of one run of argv (the mean of `repeat` runs)."""
    total = 0.0
    for _ in range(repeat):
        with open(os.devnull, 'wb') as null:
            child = subprocess.Popen(argv, stdout=null, stderr=null)
            _, status, usage = os.wait4(child.pid, 0)
        if status != 0:
            sys.exit('%s failed (status %d)' % (' '.join(argv), status))
        total += usage.ru_utime + usage.ru_stime
    return total / repeat


def peak_kib(argv):
    """Peak resident memory of one run, as GNU time reports it (the child after its exec)."""
    with tempfile.NamedTemporaryFile('r') as out:
        subprocess.run(['/usr/bin/time', '-f', '%M', '-o', out.name] + argv, stdout=subprocess.DEVNULL, check=True)
        return int(out.read().split()[-1])


def commands(zvdis, path, mode, peers):
    machine = 'i386' if mode == 32 else 'i8086'
    runs = {'zvdis': [zvdis, '--seg%d' % mode, path]}
    if peers:
        runs['objdump'] = ['objdump', '-D', '-b', 'binary', '-m', machine, path]
        runs['ndisasm'] = ['ndisasm', '-b', str(mode), path]
    return runs


def main():
    zvdis, rounds = sys.argv[1], int(sys.argv[2])
    print('%-12s %-6s %10s %10s %10s %14s %14s %12s' % ('input', 'mode', 'zvdis ms', 'objdump ms', 'ndisasm ms',
                                                        'objdump/zvdis', 'ndisasm/zvdis', 'zvdis B/byte'))
    for spec in sys.argv[3:]:
        parts = spec.split(':')
        path, mode, peers = parts[0], int(parts[1]), len(parts) > 2
        size = os.path.getsize(path)
        repeat = 20 if size < 1 << 20 else 1
        runs = commands(zvdis, path, mode, peers)
        times = {name: [] for name in runs}
        for _ in range(rounds):
            for name, argv in runs.items():
                times[name].append(cpu_seconds(argv, repeat))
        peak = peak_kib(runs['zvdis'])
        median = {name: statistics.median(ts) * 1000 for name, ts in times.items()}
        z = median['zvdis']
        o, n = median.get('objdump'), median.get('ndisasm')
        cell = lambda v: '%10.1f' % v if v is not None else '%10s' % '-'
        ratio = lambda v: '%14.2f' % (v / z) if v is not None else '%14s' % '-'
        print('%-12s %-6s %s %s %s %s %s %12.1f' % (os.path.basename(path), 'seg%d' % mode, cell(z), cell(o), cell(n),
                                                   ratio(o), ratio(n), peak * 1024 / max(1, size)))
        sys.stdout.flush()


main()
