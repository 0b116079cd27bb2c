#!/usr/bin/env python3
"""Latency of zvasm-lsp's diagnostics after a change, as an editor sees it.

  measure.py ZVASM_LSP ZVASM WORK_DIR [LINES] [ROUNDS]

Makes a program of LINES lines (gen_spine.py isa: every instruction family in label blocks with
branches, default 10,000), once in one file and once as a main file that includes ten parts,
then for each: starts the server, opens the main file (and the last part, which is edited) and
sends ROUNDS full-text changes of the edited file that alternately add a statement naming an
undefined label at its end and take it out again: the worst case, both passes run to the end
(the error is found in pass 2). The time from writing a change to reading the diagnostics of
that version is the latency; it holds the server's debounce (the default 20 ms, then 0 ms to
see the assembly alone). Beside it, in the same rounds, zvasm -q assembles the program from
the disk (writing its listing and code file). Prints medians, the 90th percentile and the
maximum."""
import json
import os
import select
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Server:
    def __init__(self, program, debounce):
        self.p = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buf = b""
        self.next_id = 1
        self.call("initialize", {"processId": None, "capabilities": {},
                                 "initializationOptions": {"debounceMs": debounce}})
        self.tell("initialized", {})

    def send(self, message):
        body = json.dumps(message).encode()
        self.p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.p.stdin.flush()

    def tell(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def call(self, method, params):
        i = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": i, "method": method, "params": params})
        return self.receive(lambda m: m.get("id") == i)

    def receive(self, wanted, timeout=30.0):
        end = time.monotonic() + timeout
        while True:
            while b"\r\n\r\n" in self.buf:
                head, rest = self.buf.split(b"\r\n\r\n", 1)
                length = int(head.split(b":")[1])
                if len(rest) < length:
                    break
                message = json.loads(rest[:length])
                self.buf = rest[length:]
                if wanted(message):
                    return message
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.p.stdout], [], [], left)[0]:
                raise RuntimeError("no answer within %.0f s" % timeout)
            chunk = os.read(self.p.stdout.fileno(), 1 << 20)
            if not chunk:
                raise RuntimeError("the server ended")
            self.buf += chunk

    def close(self):
        self.call("shutdown", None)
        self.tell("exit", None)
        self.p.wait(timeout=10)


def diagnostics_of(uri, version):
    return lambda m: (m.get("method") == "textDocument/publishDiagnostics" and m["params"]["uri"] == uri
                      and m["params"].get("version") == version)


def programs(work, lines):
    text = subprocess.run([sys.executable, os.path.join(HERE, "..", "gen_spine.py"), "isa", str(lines)],
                          check=True, capture_output=True, text=True).stdout
    rows = text.splitlines(keepends=True)
    whole = os.path.join(work, "whole.mac")
    with open(whole, "w") as f:
        f.write(text)
    # The same lines as a main file of ten includes (cut where a label block begins).
    cuts = [0] + [i for i, r in enumerate(rows) if r.strip() == "label_block"] + [len(rows)]
    step = max(1, len(cuts) // 10)
    bounds = cuts[::step][:10] + [len(rows)]
    split = os.path.join(work, "split.mac")
    with open(split, "w") as main:
        for k in range(len(bounds) - 1):
            part = "part%d.mac" % k
            with open(os.path.join(work, part), "w") as f:
                f.writelines(rows[bounds[k]:bounds[k + 1]])
            main.write(" include '%s'\n" % part)
    last = os.path.join(work, "part%d.mac" % (len(bounds) - 2))
    return [("one file", whole, whole), ("main file of 10 includes", split, last)]


def broken(text):
    """The text with a statement at its end that names a label defined nowhere (found in pass 2)."""
    return text + " dc.w no_such_label\n"


def quantiles(values):
    ordered = sorted(values)
    return statistics.median(ordered), ordered[int(0.9 * (len(ordered) - 1))], ordered[-1]


def open_document(s, path):
    uri = "file://" + path
    text = open(path).read()
    s.tell("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "zvasm", "version": 1, "text": text}})
    s.receive(diagnostics_of(uri, 1))
    return uri, text


def measure(program, zvasm, main_path, edited, debounce, rounds):
    s = Server(program, debounce)
    open_document(s, main_path)
    uri, text = open_document(s, edited) if edited != main_path else ("file://" + main_path, open(main_path).read())
    texts = [broken(text), text]
    lsp, cli = [], []
    for r in range(rounds):
        version = r + 2
        started = time.perf_counter()
        s.tell("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                          "contentChanges": [{"text": texts[r % 2]}]})
        m = s.receive(diagnostics_of(uri, version))
        lsp.append((time.perf_counter() - started) * 1000)
        expected = 1 if r % 2 == 0 else 0
        if len(m["params"]["diagnostics"]) != expected:
            raise RuntimeError("round %d: %d diagnostics, expected %d" % (r, len(m["params"]["diagnostics"]), expected))
        started = time.perf_counter()
        subprocess.run([zvasm, "-q", main_path], capture_output=True)
        cli.append((time.perf_counter() - started) * 1000)
    s.close()
    return quantiles(lsp), quantiles(cli)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    program, zvasm, work = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    lines = int(sys.argv[4]) if len(sys.argv) > 4 else 10000
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 40
    os.makedirs(work, exist_ok=True)
    print("zvasm-lsp: diagnostics after a change of a %d-line program, %d changes each (ms)" % (lines, rounds))
    print("%-26s %9s %22s %22s" % ("program", "debounce", "median / p90 / max", "zvasm -q median / p90"))
    for name, main_path, edited in programs(work, lines):
        for debounce in (20, 0):
            (m, p90, top), (cm, cp90, _) = measure(program, zvasm, main_path, edited, debounce, rounds)
            print("%-26s %6d ms %8.1f / %5.1f / %5.1f %13.1f / %5.1f" % (name, debounce, m, p90, top, cm, cp90))


if __name__ == "__main__":
    main()
