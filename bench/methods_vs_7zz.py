#!/usr/bin/env python3
"""PKUNZIP's decoders against 7zz on the same archives, side by side.

Each archive holds one entry of one method; PKUNZIP -dq extracts it into a fresh directory
and 7zz x -so writes it to /dev/null, alternately, and the medians are compared:
  LZMA       binary.wmv of the methods corpus (2.7 MB), and text made by 7zz
  XZ, PPMd   text made by 7zz (50 MB unless --mb says otherwise)
Then PKUNZIP's peak memory for each method on its own: the methods corpus's archives, and
bzip2 and Zstandard archives of the same text.
Every extraction is checked against the archive's sizes and CRCs before its figure counts.
Target: PKUNZIP's time at most 1.0 of 7zz's for each. The processor time of both is shown
too (on a loaded machine wall time mostly measures the wait for a processor), and the peak
memory of both per method.

PKUNZIP writes into --outdir (default /dev/shm where there is one), so that the disk's
write-back, which 7zz writing to /dev/null never meets, stays out of the figures.

usage: methods_vs_7zz.py [--tools DIR] [--mb N] [--runs N] [--workdir DIR] [--outdir DIR]
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "..", "shared", "zipcorpus", "methods")
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_check  # noqa: E402


def run(argv, cwd=None):
    """Wall time, processor time (user and system) and peak resident memory (KiB) of one run.

    The memory comes from GNU time, which starts the program from its own small process: a
    child forked from this interpreter would count the interpreter's pages as its own."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv,
                                stdout=subprocess.DEVNULL, cwd=cwd)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        bench_check.require(os.waitstatus_to_exitcode(status) == 0,
                            f"{' '.join(argv)} ended with {os.waitstatus_to_exitcode(status)}")
        return elapsed, usage.ru_utime + usage.ru_stime, int(peak.read().split()[-1])


def make_text(path, mb):
    # Words of a large vocabulary chosen with a skew: compresses about as well as prose.
    rng = random.Random(1)
    vocabulary = ["".join(rng.choice("etaoinshrdlucmfwyp") for _ in range(rng.randint(2, 9)))
                  for _ in range(20000)]
    weights = [1.0 / (i + 1) for i in range(len(vocabulary))]
    with open(path, "w") as f:
        written = 0
        while written < mb << 20:
            line = " ".join(rng.choices(vocabulary, weights, k=5000)) + "\n"
            f.write(line)
            written += len(line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", default=os.path.join(ROOT, "build", "libexec", "ruk"))
    parser.add_argument("--mb", type=int, default=50)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--workdir", default=None)
    parser.add_argument("--outdir", default="/dev/shm" if os.path.isdir("/dev/shm") else None)
    args = parser.parse_args()
    pkunzip = os.path.join(os.path.abspath(args.tools), "PKUNZIP")
    if shutil.which("7zz") is None:
        sys.exit("7zz is not installed (Debian package 7zip)")
    if not os.path.exists("/usr/bin/time"):
        sys.exit("GNU time is not installed (Debian package time)")
    work = tempfile.mkdtemp(prefix="ruk-methods-bench-", dir=args.workdir)
    try:
        make_text(os.path.join(work, "text.txt"), args.mb)
        archives = []
        lzma_corpus = os.path.join(CORPUS, "lzma.zip")
        if os.path.exists(lzma_corpus):
            archives.append(("LZMA, binary.wmv 2.7 MB", lzma_corpus))
        for method in ("LZMA", "XZ", "PPMd"):
            archive = os.path.join(work, method + ".zip")
            subprocess.run(["7zz", "a", "-tzip", "-mm=" + method, archive, "text.txt"], cwd=work,
                           check=True, stdout=subprocess.DEVNULL)
            archives.append((f"{method}, text {args.mb} MB", archive))
        subprocess.run(["7zz", "a", "-tzip", "-mm=BZip2", "bzip2.zip", "text.txt"], cwd=work,
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["zstd", "-q", "-19", "-c", "text.txt", "-o", "text.zst"], cwd=work,
                       check=True)
        subprocess.run([sys.executable, os.path.join(ROOT, "tests", "tools", "zip_check.py"),
                        "raw", "zstd.zip", "0", "text.txt", "93", "text.txt", "text.zst"],
                       cwd=work, check=True)
        os.remove(os.path.join(work, "text.txt"))
        print(f"{'archive':26} {'PKUNZIP s':>10} {'7zz s':>8} {'ratio':>6} {'cpu ratio':>9} "
              f"{'PKUNZIP MiB':>12} {'7zz MiB':>8}")
        failed = False
        out = tempfile.mkdtemp(prefix="ruk-methods-out-", dir=args.outdir or work)
        for label, archive in archives:
            ours, theirs = [], []
            for _ in range(args.runs):
                shutil.rmtree(out, ignore_errors=True)
                ours.append(run([pkunzip, "-dq", archive, out]))
                bench_check.check_against_directory(out, archive, f"{label}: PKUNZIP")
                theirs.append(run(["7zz", "x", "-so", archive]))
            wall = [statistics.median(r[0] for r in side) for side in (ours, theirs)]
            cpu = [statistics.median(r[1] for r in side) for side in (ours, theirs)]
            memory = [max(r[2] for r in side) / 1024 for side in (ours, theirs)]
            ratio = wall[0] / wall[1]
            failed |= ratio > 1.0
            print(f"{label:26} {wall[0]:10.3f} {wall[1]:8.3f} {ratio:6.2f} {cpu[0] / cpu[1]:9.2f} "
                  f"{memory[0]:12.1f} {memory[1]:8.1f}" + ("  above target" if ratio > 1.0 else ""))
        print(f"\n{'peak memory of PKUNZIP':26} {'MiB':>8}")
        alone = [(name.split(".")[0], os.path.join(CORPUS, name))
                 for name in ("shrink.zip", "reduce.zip", "implode.zip", "deflate64.zip",
                              "lzma.zip", "xz.zip", "ppmd.zip")]
        alone += [(f"bzip2, text {args.mb} MB", os.path.join(work, "bzip2.zip")),
                  (f"zstd -19, text {args.mb} MB", os.path.join(work, "zstd.zip"))]
        for label, archive in alone:
            if not os.path.exists(archive):
                continue
            shutil.rmtree(out, ignore_errors=True)
            peak = run([pkunzip, '-dq', archive, out])[2]
            bench_check.check_against_directory(out, archive, f"{label}: PKUNZIP")
            print(f"{label:26} {peak / 1024:8.1f}")
        shutil.rmtree(out, ignore_errors=True)
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
