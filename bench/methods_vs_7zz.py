#!/usr/bin/env python3
"""PKUNZIP's decoders against 7zz on the same archives, side by side.

Each archive holds entries of one method; PKUNZIP -dq extracts it into a fresh directory and
7zz x -so writes it to /dev/null, in interleaved pairs (which goes first alternates), and the
median of the per-pair ratios is printed with their range:
  LZMA       binary.wmv of the methods corpus (2.7 MB), and text made by 7zz
  XZ, PPMd   text made by 7zz (64 MB unless --mb says otherwise)
  small      the methods corpus's PPMd (57 B) and XZ (12 B) archives, where start-up and
             what a run loads are the whole cost (--small-runs pairs, default 40)
Then PKUNZIP's peak memory for each method on its own: the methods corpus's archives, and
bzip2 and Zstandard archives of the same text.
Every extraction is checked against the archive's sizes and CRCs before its figure counts.
Targets (PKUNZIP's time over 7zz's): PPMd text at most 0.9, every other row at most 1.0. The
processor time of both is shown too (on a loaded machine wall time mostly measures the wait
for a processor), the load average before and after, and the peak memory of both per method.

PKUNZIP writes into --outdir (default /dev/shm where there is one), so that the disk's
write-back, which 7zz writing to /dev/null never meets, stays out of the figures.

usage: methods_vs_7zz.py [--tools DIR] [--mb N] [--runs N] [--small-runs N] [--workdir DIR]
                         [--outdir DIR]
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


def run(argv, cwd=None, peak=True):
    """Wall time, processor time (user and system) and peak resident memory (KiB) of one run.

    The memory comes from GNU time, which starts the program from its own small process: a
    child forked from this interpreter would count the interpreter's pages as its own. Without
    `peak` the program is started straight (GNU time's own start would weigh on a run of a
    few milliseconds) and the memory is 0."""
    with tempfile.NamedTemporaryFile("r") as memory:
        wrapper = ["/usr/bin/time", "-f", "%M", "-o", memory.name] if peak else []
        start = time.perf_counter()
        proc = subprocess.Popen(wrapper + argv, stdout=subprocess.DEVNULL, cwd=cwd)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        bench_check.require(os.waitstatus_to_exitcode(status) == 0,
                            f"{' '.join(argv)} ended with {os.waitstatus_to_exitcode(status)}")
        return (elapsed, usage.ru_utime + usage.ru_stime,
                int(memory.read().split()[-1]) if peak else 0)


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
    parser.add_argument("--mb", type=int, default=64)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--small-runs", type=int, default=40)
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
        for name, label in (("ppmd.zip", "PPMd, small (57 B)"), ("xz.zip", "XZ, small (12 B)")):
            if os.path.exists(os.path.join(CORPUS, name)):
                archives.append((label, os.path.join(CORPUS, name)))
            else:
                print(f"{label}: skipped, {os.path.join(CORPUS, name)} is missing")
        print(f"load average before: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
        print(f"{'archive':26} {'pairs':>5} {'PKUNZIP s':>10} {'7zz s':>8} {'ratio':>6} "
              f"{'range':>11} {'cpu ratio':>9} {'PKUNZIP MiB':>12} {'7zz MiB':>8}")
        failed = False
        out = tempfile.mkdtemp(prefix="ruk-methods-out-", dir=args.outdir or work)
        for label, archive in archives:
            small = "small" in label
            pairs = args.small_runs if small else args.runs
            target = 0.9 if label.startswith("PPMd, text") else 1.0
            ours, theirs = [], []
            for i in range(pairs):
                shutil.rmtree(out, ignore_errors=True)
                if i % 2 == 1:
                    theirs.append(run(["7zz", "x", "-so", archive], peak=not small))
                ours.append(run([pkunzip, "-dq", archive, out], peak=not small))
                bench_check.check_against_directory(out, archive, f"{label}: PKUNZIP")
                if i % 2 == 0:
                    theirs.append(run(["7zz", "x", "-so", archive], peak=not small))
            if small:
                shutil.rmtree(out, ignore_errors=True)
                ours[0] = ours[0][:2] + (run([pkunzip, "-dq", archive, out])[2],)
                theirs[0] = theirs[0][:2] + (run(["7zz", "x", "-so", archive])[2],)
            ratios = [a[0] / b[0] for a, b in zip(ours, theirs)]
            cpu_ratios = [a[1] / b[1] for a, b in zip(ours, theirs) if b[1] > 0]
            wall = [statistics.median(r[0] for r in side) for side in (ours, theirs)]
            memory = [max(r[2] for r in side) / 1024 for side in (ours, theirs)]
            ratio = statistics.median(ratios)
            cpu = statistics.median(cpu_ratios) if cpu_ratios else float("nan")
            failed |= ratio > target
            print(f"{label:26} {pairs:5} {wall[0]:10.4f} {wall[1]:8.4f} {ratio:6.2f} "
                  f"{min(ratios):5.2f}-{max(ratios):<5.2f} {cpu:9.2f} {memory[0]:12.1f} "
                  f"{memory[1]:8.1f}" + (f"  above target {target}" if ratio > target else ""))
        print(f"load average after: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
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
