#!/usr/bin/env python3
"""PKZIP and PKUNZIP against Info-ZIP zip and unzip on the same archives, side by side.

Archives of random data plus 2,000 small files at each size, and ones of many small entries
(--counts), are made in a temporary directory. Each operation starts from a fresh copy of the
archive; the tools run in turn, round by round, and each figure is the median of the rounds'
ratios, [lower-upper quartile], with the load average when it was taken (and for the stamp
and the comment each tool's peak memory in one more run, as GNU time tells it):
  stamp    PKZIP -!a ARCHIVE RUK.PRO   against  zip ARCHIVE RUK.PRO (alone, and + sync ARCHIVE)
  comment  PKZIP -z ARCHIVE < NOTE     against  zip -z ARCHIVE < NOTE (alone, and + sync)
  extract  PKUNZIP -dq ARCHIVE DIR     against  unzip -q -o -d DIR ARCHIVE, each into a new
           directory (the last one removed and synced before, untimed); peak memory of both
  bomb     the same on overlap bombs of 20 KB that stand for 1 GB (both refuse them)
  bzip2    the extraction of one entry of text (--bzip2-mb, 64 MB) made by zip -Z bzip2
Every timed run is checked before a figure is given (bench_check): each extracted tree holds
unzip's files with their bytes, each stamped or commented copy passes unzip -t with the marker
or the comment in it and every original entry unchanged, the bombs are refused with nothing
written; a run that did not do its work ends the benchmark as failed.
Targets: stamp and comment at most 0.8 of zip + sync; extraction at most 0.4 (200 MB) and
0.7 (1,000 and 20,000 entries) and 0.9 (bzip2) of unzip; PKUNZIP's peak memory at most 8 MiB whatever the size and the
number of entries (--counts 1000,20000,50000 for the table); a bomb
refused in at most twice unzip's time, with nothing written.

usage: zip_tools.py [--tools DIR] [--sizes MB,...] [--counts N,...] [--runs N] [--workdir DIR]
                    [--only stamp,comment,extract,bombs,startup,bzip2] [--bzip2-mb N]
                    [--clone-image]
--clone-image also runs stamp and comment on a small XFS image (reflink), where mounting works.
startup: PKZIP --help against zip -h and PKUNZIP --help against unzip -h, processor time and
         page faults of one run (medians).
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
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import zip_check  # noqa: E402  the bombs' makers
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_check  # noqa: E402


def run(argv, stdin=None, cwd=None):
    """Wall time and peak resident memory (KiB) of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.DEVNULL, cwd=cwd)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    bench_check.require(proc.returncode == 0, f"{' '.join(argv)} ended with {proc.returncode}")
    return elapsed, usage.ru_maxrss


def peak_kib(argv, stdin_path, cwd):
    """Peak resident memory (KiB) of one run, told by GNU time: a child of Python would count
    the Python process it was forked from."""
    with tempfile.NamedTemporaryFile("r") as told, open(stdin_path or os.devnull, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", told.name] + argv,
                              stdin=stdin, stdout=subprocess.DEVNULL, cwd=cwd)
        bench_check.require(done.returncode == 0, f"{' '.join(argv)} ended with {done.returncode}")
        return int(told.read().split()[-1])


def make_archive(path, work, random_mb, small_files):
    src = os.path.join(work, "src")
    shutil.rmtree(src, ignore_errors=True)
    os.makedirs(os.path.join(src, "small"))
    rng = random.Random(1)
    if random_mb:
        with open(os.path.join(src, "random.bin"), "wb") as f:
            for _ in range(random_mb):
                f.write(os.urandom(1 << 20))
    for i in range(small_files):
        with open(os.path.join(src, "small", f"f{i:05d}.txt"), "wb") as f:
            f.write(b"small file %d " % i * rng.randint(1, 40))
    subprocess.run(["zip", "-q", "-r", os.path.abspath(path), "."], cwd=src, check=True)
    shutil.rmtree(src)


def make_bzip2_archive(path, work, mb):
    """One entry of text (words of a skewed vocabulary, about as compressible as prose) made
    by zip -Z bzip2."""
    rng = random.Random(1)
    vocabulary = ["".join(rng.choice("etaoinshrdlucmfwyp") for _ in range(rng.randint(2, 9)))
                  for _ in range(20000)]
    weights = [1.0 / (i + 1) for i in range(len(vocabulary))]
    text = os.path.join(work, "text.txt")
    with open(text, "w") as f:
        written = 0
        while written < mb << 20:
            line = " ".join(rng.choices(vocabulary, weights, k=5000)) + "\n"
            f.write(line)
            written += len(line)
    subprocess.run(["zip", "-q", "-Z", "bzip2", os.path.abspath(path), "text.txt"], cwd=work,
                   check=True)
    os.unlink(text)


def spread(ratios):
    """Median [lower-upper quartile] of per-round ratios, as text."""
    q = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else [ratios[0]] * 3
    return f"{statistics.median(ratios):5.2f} [{q[0]:.2f}-{q[2]:.2f}]"


def load():
    return "load %.1f" % os.getloadavg()[0]


def dirty_mb():
    """Dirty page-cache data waiting for writeback, system-wide (MB): past a threshold every
    writer is slowed down, whoever made it dirty."""
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            if line.startswith("Dirty:"):
                return int(line.split()[1]) // 1024
    return 0


def extraction_pairs(ours, theirs, runs):
    """Rounds of PKUNZIP then unzip, each into a directory that has never existed: the one
    before removed and its removal synced outside the timing, so that neither tool pays for
    the other's output (its writeback, or its pages to reclaim). Medians of time, per-round
    ratios, and the most dirty data seen after a run (other writers on the machine show
    there: they slow the faster writer most)."""
    times, ratios, dirty = {"ours": [], "theirs": []}, [], []
    for _ in range(runs):
        for key, tool in (("ours", ours), ("theirs", theirs)):
            times[key].append(tool())
            dirty.append(dirty_mb())
        ratios.append(times["ours"][-1] / times["theirs"][-1])
    return {k: statistics.median(v) for k, v in times.items()}, ratios, max(dirty)


def bench_archive(label, archive, work, tools, runs, results, only):
    pkzip = os.path.join(tools, "PKZIP")
    pkunzip = os.path.join(tools, "PKUNZIP")
    copy = os.path.join(work, "W.ZIP")
    marker = os.path.join(work, "RUK.PRO")
    note = os.path.join(work, "NOTE.TXT")
    open(marker, "wb").close()
    with open(note, "wb") as f:
        f.write(b"Checked and stamped.\r\n")

    def fresh():
        subprocess.run(["cp", archive, copy], check=True)

    def zip_then(sync, argv, stdin_path=None):
        def go():
            with open(stdin_path or os.devnull, "rb") as stdin:
                t, memory = run(argv, stdin=stdin, cwd=work)
            if sync:
                t2, _ = run(["sync", copy])
                t += t2
            return t, memory
        return go

    for op, ours_argv, zip_argv, stdin_path in (
        ("stamp", [pkzip, "-!a", copy, marker], ["zip", "-q", copy, "RUK.PRO"], None),
        ("comment", [pkzip, "-z", copy], ["zip", "-q", "-z", copy], note),
    ):
        if op not in only:
            continue

        def ours(argv=ours_argv, stdin_path=stdin_path):
            with open(stdin_path or os.devnull, "rb") as stdin:
                return run(argv, stdin=stdin, cwd=work)
        zip_alone = zip_then(False, zip_argv, stdin_path)
        zip_synced = zip_then(True, zip_argv, stdin_path)
        # Round by round: PKZIP, zip alone, zip + sync, each on a fresh copy, each copy
        # checked after its run: valid, the marker or the comment in, every entry kept.
        times = {"ours": [], "zip": [], "sync": []}
        for _ in range(runs):
            for key, tool in (("ours", ours), ("zip", zip_alone), ("sync", zip_synced)):
                fresh()
                times[key].append(tool()[0])
                bench_check.check_archive(
                    copy, f"{label} {op} by {'PKZIP' if key == 'ours' else 'zip'}",
                    holds=["RUK.PRO"] if op == "stamp" else (), original=archive,
                    comment=open(note, "rb").read() if op == "comment" else None)
        fresh()
        peak_ours = peak_kib(ours_argv, stdin_path, work)
        fresh()
        peak_zip = peak_kib(zip_argv, stdin_path, work)
        to_zip = [a / b for a, b in zip(times["ours"], times["zip"])]
        to_sync = [a / b for a, b in zip(times["ours"], times["sync"])]
        t_ours = statistics.median(times["ours"])
        t_zip = statistics.median(times["zip"])
        t_zip_sync = statistics.median(times["sync"])
        results.append((label, op, t_ours, t_zip, t_zip_sync))
        print(f"{label:>12} {op:8} PKZIP {t_ours:7.4f}s  zip {t_zip:7.4f}s  zip+sync "
              f"{t_zip_sync:7.4f}s  to zip+sync {spread(to_sync)}  to zip {spread(to_zip)}  "
              f"peak PKZIP {peak_ours / 1024:.1f} MiB zip {peak_zip / 1024:.1f} MiB  {load()}",
              flush=True)
    if "extract" not in only:
        return
    fresh_out = [0]

    def new_directory():
        """A target never used before; the last one removed and synced first."""
        last = os.path.join(work, f"OUT{fresh_out[0]}")
        shutil.rmtree(last, ignore_errors=True)
        os.sync()
        fresh_out[0] += 1
        return os.path.join(work, f"OUT{fresh_out[0]}")

    ours_argv = lambda: [pkunzip, "-dq", archive, new_directory()]  # noqa: E731
    theirs_argv = lambda: ["unzip", "-q", "-o", "-d", new_directory(), archive]  # noqa: E731
    reference = bench_check.reference_tree(archive, work)

    def checked(argv_of, who):
        """One timed extraction, its tree checked against unzip's after the timing."""
        def go():
            elapsed = run(argv_of())[0]
            bench_check.check_tree(os.path.join(work, f"OUT{fresh_out[0]}"), reference,
                                   f"{label} extraction by {who}")
            return elapsed
        return go
    times, ratios, dirty = extraction_pairs(checked(ours_argv, "PKUNZIP"),
                                            checked(theirs_argv, "unzip"), runs)
    memory = {"ours": peak_kib(ours_argv(), None, work),
              "theirs": peak_kib(theirs_argv(), None, work)}
    new_directory()
    results.append((label, "extract", times["ours"], times["theirs"], None))
    print(f"{label:>12} extract  PKUNZIP {times['ours']:6.3f}s  unzip {times['theirs']:6.3f}s  "
          f"ratio {spread(ratios)}  peak PKUNZIP {memory['ours'] / 1024:.1f} MiB  "
          f"unzip {memory['theirs'] / 1024:.1f} MiB  dirty <= {dirty} MB  {load()}", flush=True)


def bench_startup(tools, runs):
    """Processor time and page faults of PKZIP --help against zip -h and of PKUNZIP --help
    against unzip -h, medians of many runs, the pair run in turn."""
    def one(argv):
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        bench_check.require(os.waitstatus_to_exitcode(status) == 0,
                            f"{' '.join(argv)} ended with {os.waitstatus_to_exitcode(status)}")
        return (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_minflt

    for ours, theirs in (("PKZIP", "zip"), ("PKUNZIP", "unzip")):
        rounds = [(one([os.path.join(tools, ours), "--help"]), one([theirs, "-h"]))
                  for _ in range(max(runs, 7) * 20)]
        ours_ms = statistics.median(o[0] for o, _ in rounds)
        theirs_ms = statistics.median(t[0] for _, t in rounds)
        print(f"{'start-up':>12} {ours} --help {ours_ms:5.2f} ms "
              f"{statistics.median(o[1] for o, _ in rounds):.0f} faults  {theirs} -h "
              f"{theirs_ms:5.2f} ms {statistics.median(t[1] for _, t in rounds):.0f} faults  "
              f"{load()}", flush=True)


def bench_bombs(work, tools, runs):
    out = os.path.join(work, "OUT")

    def refusal(argv):
        shutil.rmtree(out, ignore_errors=True)
        start = time.perf_counter()
        status = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        elapsed = time.perf_counter() - start
        written = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(out) for f in fs)
        shutil.rmtree(out, ignore_errors=True)
        return elapsed, status, written

    for kind, make in (("quoted", zip_check.overlap_quoted), ("extra", zip_check.overlap_extra)):
        archive = os.path.join(work, f"BOMB-{kind}.ZIP")
        make(archive, count=100, kernel_bytes=10 << 20)
        ours = [refusal([os.path.join(tools, "PKUNZIP"), "-dq", archive, out]) for _ in range(runs)]
        theirs = [refusal(["unzip", "-q", "-o", "-d", out, archive]) for _ in range(runs)]
        bench_check.require(all(status != 0 and written == 0 for _, status, written in ours),
                            f"bomb {kind}: PKUNZIP did not refuse it with nothing written")
        t_ours = statistics.median(t for t, _, _ in ours)
        t_unzip = statistics.median(t for t, _, _ in theirs)
        print(f"{'bomb ' + kind:>12} {os.path.getsize(archive)} bytes  PKUNZIP {t_ours:6.3f}s "
              f"status {ours[0][1]} wrote {max(w for _, _, w in ours)}  unzip {t_unzip:6.3f}s "
              f"status {theirs[0][1]} wrote {max(w for _, _, w in theirs)}  ratio "
              f"{t_ours / t_unzip:5.2f}", flush=True)
        os.unlink(archive)


def clone_image(tools, runs, sizes):
    image = tempfile.mktemp(suffix=".img", dir="/var/tmp")
    mount = tempfile.mkdtemp()
    try:
        size_mb = max(sizes) * 3 + 512
        subprocess.run(["truncate", "-s", f"{size_mb}M", image], check=True)
        subprocess.run(["mkfs.xfs", "-q", "-m", "reflink=1", image], check=True)
        if subprocess.run(["mount", "-o", "loop", image, mount]).returncode != 0:
            print("clone image: mounting refused here, skipped")
            return
        try:
            results = []
            for mb in sizes:
                archive = os.path.join(mount, f"A{mb}.ZIP")
                make_archive(archive, mount, mb, 2000)
                bench_archive(f"xfs {mb} MB", archive, mount, tools, runs, results,
                              {"stamp", "comment", "extract"})
                os.unlink(archive)
        finally:
            subprocess.run(["umount", mount])
    finally:
        os.path.exists(image) and os.unlink(image)
        os.rmdir(mount)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", default=os.path.join(ROOT, "build", "libexec", "ruk"))
    parser.add_argument("--sizes", default="10,200")
    parser.add_argument("--counts", default="20000")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--only", default="stamp,comment,extract,bombs,startup,bzip2")
    parser.add_argument("--bzip2-mb", type=int, default=64)
    parser.add_argument("--workdir", default=None)
    parser.add_argument("--clone-image", action="store_true")
    args = parser.parse_args()
    args.tools = os.path.abspath(args.tools)
    sizes = [int(s) for s in args.sizes.split(",") if s]
    counts = [int(s) for s in args.counts.split(",") if s]
    only = set(args.only.split(","))
    work = tempfile.mkdtemp(prefix="ruk-zipbench-", dir=args.workdir)
    results = []
    try:
        if "startup" in only:
            bench_startup(args.tools, args.runs)
        for mb in sizes:
            archive = os.path.join(work, f"A{mb}.ZIP")
            make_archive(archive, work, mb, 2000)
            bench_archive(f"{mb} MB", archive, work, args.tools, args.runs, results, only)
            os.unlink(archive)
        for count in counts:
            archive = os.path.join(work, f"MANY{count}.ZIP")
            make_archive(archive, work, 0, count)
            bench_archive(f"{count} files", archive, work, args.tools, args.runs, results, only)
            os.unlink(archive)
        if "bombs" in only:
            bench_bombs(work, args.tools, args.runs)
        if "bzip2" in only:
            archive = os.path.join(work, "BZIP2.ZIP")
            make_bzip2_archive(archive, work, args.bzip2_mb)
            bench_archive(f"bzip2 {args.bzip2_mb} MB", archive, work, args.tools, args.runs,
                          results, {"extract"})
            os.unlink(archive)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if args.clone_image:
        clone_image(args.tools, args.runs, sizes)


if __name__ == "__main__":
    main()
