#!/usr/bin/env python3
"""The hand-written shrink, implode, deflate64 and PPMd decoders against their peers, side by side.

For each method an archive is made in a temporary directory and one entry is written to
/dev/null by both, alternately, several times:
  ours     bench/method_decode ARCHIVE ENTRY   (the decoder alone, as a program)
  theirs   unzip -p ARCHIVE ENTRY (PPMd: 7zz e -so ARCHIVE ENTRY, unzip has no PPMd)
Inputs: deflate64: the methods corpus's binary.wmv (2.7 MB) and a file of a few MB made by
`7zz a -tzip -mm=Deflate64` (text with far repeats and the corpus file); shrink and implode:
the corpus entries (1 KB) and streams of a few MB made here, since no packaged program makes
either method (shrink: LZW codes growing to 13 bits, partial clearing when nearly full;
implode: 8 KB window with all three trees, every code of one length, greedy matches); PPMd:
the corpus's ipsum.txt (57 B) and text made by `7zz a -tzip -mm=PPMd`. Both programs' output
is checked first. Printed, over interleaved pairs: medians, the median of the per-pair ratios
ours/theirs with their range (target <= 1.0) and the decoder's peak resident memory. Reduce
has no peer and is timed alone.

usage: method_decoders.py [--decode BIN] [--runs N] [--megabytes N]
"""
import argparse
import os
import random
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "..", "shared", "zipcorpus", "methods")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_check  # noqa: E402


def run(argv):
    """Wall time and the size and CRC of the output of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE)
    size, crc = 0, 0
    for block in iter(lambda: proc.stdout.read(1 << 16), b""):
        size += len(block)
        crc = zlib.crc32(block, crc)
    status = proc.wait()
    bench_check.require(status == 0, f"{' '.join(argv)} ended with {status}")
    return time.perf_counter() - start, (size, crc)


def peak_kib(decode, archive, entry):
    """The decoder's own peak resident memory: ru_maxrss would count the forking Python."""
    result = subprocess.run([decode, archive, entry, "--peak"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, check=True, text=True)
    return int(result.stderr.split()[1])


class Bits:
    """Bits written least significant first."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, bits):
        self.acc |= value << self.n
        self.n += bits
        while self.n >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.n -= 8

    def code(self, value, bits):  # most significant bit first
        for bit in range(bits - 1, -1, -1):
            self.put((value >> bit) & 1, 1)

    def finish(self):
        if self.n:
            self.put(0, 8 - self.n)
        return bytes(self.out)


def shrink(data):
    """LZW codes growing to 13 bits, with a partial clearing when the table is nearly full,
    made right after a code the clearing keeps (a byte, or a prefix of another code), so that
    the entry the decoder adds after the clearing has a prefix that stayed."""
    out = Bits()
    table = {}  # (prefix << 8 | byte) -> code
    prefix = [0] * 8192
    children = [0] * 8192
    used = [False] * 8192
    free, bits = 257, 9

    def emit(code):
        nonlocal bits
        while code >= 1 << bits:
            out.put(256, bits)
            out.put(1, bits)
            bits += 1
        out.put(code, bits)

    def add(w, c):
        nonlocal free
        table[(w << 8) | c] = free
        prefix[free] = w
        used[free] = True
        children[w] += 1
        free += 1
        while free < 8192 and used[free]:
            free += 1

    def partial_clear():
        nonlocal free
        out.put(256, bits)
        out.put(2, bits)
        leaves = [(key, code) for key, code in table.items() if children[code] == 0]
        for key, code in leaves:
            used[code] = False
            children[prefix[code]] -= 1
            del table[key]
        free = 257
        while free < 8192 and used[free]:
            free += 1

    w = data[0]
    for c in data[1:]:
        code = table.get((w << 8) | c)
        if code is not None:
            w = code
            continue
        emit(w)
        if free >= 8192 - 512 and (w < 256 or children[w] > 0):
            partial_clear()
        if free < 8192:
            add(w, c)
        w = c
    emit(w)
    return out.finish()


def implode(data):
    out = Bits()
    out.put(15, 8)  # literal tree: 256 codes of 8 bits
    for _ in range(16):
        out.put(0xF7, 8)
    for _ in range(2):  # length and distance trees: 64 codes of 6 bits
        out.put(3, 8)
        for _ in range(4):
            out.put(0xF5, 8)
    last = {}
    i, n = 0, len(data)
    while i < n:
        key = data[i : i + 3]
        j = last.get(key, -1)
        last[key] = i
        length = 0
        if j >= 0 and i - j <= 8192:
            limit = min(n - i, 3 + 63 + 255)
            while length < limit and data[j + length] == data[i + length]:
                length += 1
        if length >= 3:
            distance = i - j - 1
            out.put(0, 1)
            out.put(distance & 0x7F, 7)
            out.code(63 - (distance >> 7), 6)
            code = min(length - 3, 63)
            out.code(63 - code, 6)
            if code == 63:
                out.put(length - 3 - 63, 8)
            for k in range(i + 1, i + length):
                last[data[k : k + 3]] = k
            i += length
        else:
            out.put(1, 1)
            out.code(255 - data[i], 8)
            i += 1
    return out.finish()


def archive_of(path, name, method, flags, raw, data):
    crc = zlib.crc32(data)
    common = struct.pack("<HHHHIIIHH", flags, method, 0, 0x21, crc, len(raw), len(data),
                         len(name), 0)
    local = b"PK\x03\x04" + struct.pack("<H", 20) + common + name + raw
    central = (b"PK\x01\x02" + struct.pack("<HH", 20, 20) + common +
               struct.pack("<HHHII", 0, 0, 0, 0, 0) + name)
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), len(local), 0)
    with open(path, "wb") as f:
        f.write(local + central + end)


def sample_text(megabytes):
    rng = random.Random(5)
    words = ["".join(rng.choice("etaoinshrdlucmfw") for _ in range(rng.randint(2, 9)))
             for _ in range(2000)]
    parts, size = [], 0
    while size < megabytes << 20:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + "\r\n"
        parts.append(line)
        size += len(line)
    return "".join(parts).encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--decode", default=os.path.join(ROOT, "build-bench", "bench",
                                                          "method_decode"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--megabytes", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        wmv = subprocess.run(["unzip", "-p", os.path.join(CORPUS, "deflate64.zip"), "binary.wmv"],
                             check=True, capture_output=True).stdout
        text = sample_text(args.megabytes)
        made = os.path.join(work, "mixed.bin")
        with open(made, "wb") as f:
            f.write(text + wmv + text[: 1 << 20])
        big64 = os.path.join(work, "deflate64.zip")
        subprocess.run(["7zz", "a", "-tzip", "-mm=Deflate64", big64, made], check=True,
                       capture_output=True)
        shrunk = os.path.join(work, "shrink.zip")
        archive_of(shrunk, b"TEXT.TXT", 1, 0, shrink(text), text)
        imploded = os.path.join(work, "implode.zip")
        archive_of(imploded, b"TEXT.TXT", 6, 6, implode(text), text)
        # PPMd has no Info-ZIP peer: 7zz's own decoder, on the stream 7zz made.
        ppmd_text = os.path.join(work, "text.txt")
        with open(ppmd_text, "wb") as f:
            f.write(text * 4)
        ppmd = os.path.join(work, "ppmd.zip")
        subprocess.run(["7zz", "a", "-tzip", "-mm=PPMd", ppmd, ppmd_text], check=True,
                       capture_output=True)
        unzip, sevenzip = ["unzip", "-p"], ["7zz", "e", "-so"]
        cases = [
            ("shrink", "corpus FIRST.TXT", os.path.join(CORPUS, "shrink.zip"), "FIRST.TXT", unzip),
            ("shrink", f"made {len(text) >> 20} MB", shrunk, "TEXT.TXT", unzip),
            ("implode", "corpus first.txt", os.path.join(CORPUS, "implode.zip"), "first.txt",
             unzip),
            ("implode", f"made {len(text) >> 20} MB", imploded, "TEXT.TXT", unzip),
            ("deflate64", "corpus binary.wmv", os.path.join(CORPUS, "deflate64.zip"),
             "binary.wmv", unzip),
            ("deflate64", f"7zz {os.path.getsize(made) >> 20} MB", big64, "mixed.bin", unzip),
            ("ppmd", "corpus ipsum.txt", os.path.join(CORPUS, "ppmd.zip"), "ipsum.txt",
             sevenzip),
            ("ppmd", f"7zz {4 * len(text) >> 20} MB", ppmd, "text.txt", sevenzip),
            ("reduce", "corpus first.txt", os.path.join(CORPUS, "reduce.zip"), "first.txt", None),
        ]
        print(f"load average: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
        print(f"{'method':10} {'input':20} {'peer':6} {'ours ms':>9} {'peer ms':>9} {'ratio':>6} "
              f"{'range':>11} {'peak KiB':>9}")
        for method, label, archive, entry, peer in cases:
            if not os.path.exists(archive):
                print(f"{method:10} {label:20} skipped: {archive} is missing")
                continue
            ours, theirs = [], []
            memory = peak_kib(args.decode, archive, entry)
            # Interleaved pairs, the peer first every other time.
            for i in range(args.runs):
                if peer and i % 2 == 1:
                    t, d_theirs = run(peer + [archive, entry])
                    theirs.append(t)
                    bench_check.check_entry_output(archive, entry, *d_theirs,
                                                   f"{method} {label}: {peer[0]}")
                t, d_ours = run([args.decode, archive, entry])
                ours.append(t)
                bench_check.check_entry_output(archive, entry, *d_ours, f"{method} {label}: ours")
                if peer and i % 2 == 0:
                    t, d_theirs = run(peer + [archive, entry])
                    theirs.append(t)
                    bench_check.check_entry_output(archive, entry, *d_theirs,
                                                   f"{method} {label}: {peer[0]}")
            a = statistics.median(ours) * 1000
            if peer:
                b = statistics.median(theirs) * 1000
                ratios = [x / y for x, y in zip(ours, theirs)]
                print(f"{method:10} {label:20} {peer[0]:6} {a:9.2f} {b:9.2f} "
                      f"{statistics.median(ratios):6.2f} {min(ratios):5.2f}-{max(ratios):<5.2f} "
                      f"{memory:9}")
            else:
                print(f"{method:10} {label:20} {'-':6} {a:9.2f} {'-':>9} {'-':>6} {'-':>11} "
                      f"{memory:9}")


if __name__ == "__main__":
    main()
