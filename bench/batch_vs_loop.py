#!/usr/bin/env python3
"""ruk --batch against the shell loop a user writes instead, side by side on the same archives.

40 archives shaped like Java ones (bench/java_archives.py: trees of 200-2,000 entries whose
directories mostly hold only subdirectories, 3 with the antivirus test file, 1 damaged) are
made once; every round copies them twice (untimed) and runs, in turn (the order swapped each
round), on the same signature database:
  ruk      ruk --database DB --batch DIR  (settings: comment cleared, scan of all files, no
           report, no memory-check line)
  loop     for each archive: zip ARCHIVE RUK.PRO; zip -z ARCHIVE < /dev/null;
           unzip -qq -o -d URK-DIR ARCHIVE; clamscan -r -d DB URK-DIR; rm -rf URK-DIR,
           the tools' lines appended to a log file as RUK's log takes its lines
Both results are checked before any time counts: the same archives processed, failed (the
unarchiver's or the scanner's failure) and infected. Each figure is the median of the rounds'
ratios ruk / loop [lowest-highest], with the load average when it was taken. Beside it, per
extracted directory of RUK's run: its wall time, the processor time of RUK's own process, and
that of every process of the run (RUK, its tools and its scanning service).

  --database eicar  the test signature only (RUK's own share/ruk/ruk-eicar.ndb); target <= 0.8
  --database big    a generated database of warm_engine's size (3,000,000 SHA-256 hash and
                    300,000 body signatures, the test signature among them); the loop loads it
                    per archive while RUK's engine stays warm; target <= 0.2

usage: batch_vs_loop.py [--build DIR] [--archives N] [--rounds N] [--database eicar|big|both]
                        [--workdir DIR]
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EICAR = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"

LOOP = r'''
set -u
db=$1
for a in *.ZIP; do
  failed=0 infected=0
  zip -q "$a" RUK.PRO >> loop.log 2>&1 || failed=1
  zip -qz "$a" < /dev/null >> loop.log 2>&1 || failed=1
  rm -rf URK-DIR
  unzip -qq -o -d URK-DIR "$a" >> loop.log 2>&1 || failed=1
  clamscan -r --no-summary -d "$db" URK-DIR >> loop.log 2>&1
  case $? in 0) ;; 1) infected=1 ;; *) failed=1 ;; esac
  rm -rf URK-DIR
  echo "$a $failed $infected"
done
'''


def make_big_database(directory):
    os.makedirs(directory, exist_ok=True)
    rng = random.Random(7)
    with open(os.path.join(directory, "generated.hsb"), "w") as hashes:
        for i in range(3000000):
            hashes.write("%064x:%d:Gen.Hash.%d:73\n" % (rng.getrandbits(256), 1000 + rng.randrange(100000), i))
    with open(os.path.join(directory, "generated.ndb"), "w") as bodies:
        for i in range(300000):
            bodies.write("Gen.Body.%d:0:*:%040x\n" % (i, rng.getrandbits(160)))
        bodies.write("Eicar-Test-Signature:0:0:%s\n" % EICAR.encode().hex())
    return directory


def cpu_seconds_of_own_process(argv, cwd, env):
    """Wall time, the processor time of the process alone (perf stat --no-inherit), and of it
    with every descendant (wait4's usage), its output and exit status."""
    perf = shutil.which("perf")
    told = tempfile.NamedTemporaryFile("r", suffix=".perf")
    full = argv
    if perf:
        full = [perf, "stat", "--no-inherit", "-x", ",", "-e", "task-clock", "-o", told.name] + argv
    start = time.perf_counter()
    proc = subprocess.Popen(full, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate()
    wall = time.perf_counter() - start
    # The usage of the children Python has waited for, before and after, gives this run's.
    own = None
    if perf:
        for line in open(told.name):
            fields = line.split(",")
            if len(fields) > 2 and fields[2].startswith("task-clock"):
                own = float(fields[0]) / 1000.0
    return wall, own, out.decode(errors="replace"), err.decode(errors="replace"), proc.returncode


def children_cpu():
    usage = os.times()
    return usage.children_user + usage.children_system


def run_ruk(ruk, directory, database, env):
    before = children_cpu()
    wall, own, out, err, status = cpu_seconds_of_own_process(
        [ruk, "--database", database, "--batch", directory], directory, env)
    everything = children_cpu() - before
    lines = out.splitlines()
    if not lines or status not in (0, 1, 2):
        sys.exit("ruk failed (%d): %s" % (status, err))
    numbers = [int(n) for n in re.findall(r"[0-9]+", lines[-1])]
    processed = numbers[0]
    failed = infected = 0
    if "failed" in lines[-1]:
        failed = numbers[1]
    if "infected" in lines[-1]:
        infected = numbers[-1]
    directories = sum(1 for line in lines if ": SCAN: Directory: " in line)
    return wall, own, everything, (processed, failed, infected), directories, status


def run_loop(directory, database, env):
    with open(os.path.join(directory, "RUK.PRO"), "w"):
        pass
    start = time.perf_counter()
    proc = subprocess.run(["bash", "-c", LOOP, "loop", database], cwd=directory, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    rows = [line.split() for line in proc.stdout.decode().splitlines()]
    failed = sum(1 for row in rows if row[1] == "1")
    infected = sum(1 for row in rows if row[2] == "1")
    return wall, (len(rows), failed, infected)


def load():
    return os.getloadavg()[0]


def measure(args, label, database, pristine, env):
    ruk = os.path.join(args.build, "app", "ruk")
    ratios, per_directory_wall, per_directory_own, per_directory_all, loads = [], [], [], [], []
    for round_number in range(args.rounds):
        dirs = {}
        for who in ("ruk", "loop"):
            dirs[who] = os.path.join(args.workdir, "%s-%s-%d" % (label, who, round_number))
            shutil.rmtree(dirs[who], ignore_errors=True)
            shutil.copytree(pristine, dirs[who])
        subprocess.run(["sync"], check=False)
        order = ["ruk", "loop"] if round_number % 2 == 0 else ["loop", "ruk"]
        results = {}
        loads.append(load())
        for who in order:
            if who == "ruk":
                results["ruk"] = run_ruk(ruk, dirs["ruk"], database, env)
            else:
                results["loop"] = run_loop(dirs["loop"], database, env)
        ruk_wall, own, everything, ruk_counts, directories, _ = results["ruk"]
        loop_wall, loop_counts = results["loop"]
        if ruk_counts != loop_counts:
            sys.exit("%s: the results differ: ruk %s, loop %s (processed, failed, infected)"
                     % (label, ruk_counts, loop_counts))
        ratios.append(ruk_wall / loop_wall)
        per_directory_wall.append(ruk_wall / directories)
        if own is not None:
            per_directory_own.append(own / directories)
        per_directory_all.append(everything / directories)
        print("  round %d: ruk %.2f s, loop %.2f s (%.2fx); %d directories; counts %s; load %.1f"
              % (round_number + 1, ruk_wall, loop_wall, ruk_wall / loop_wall, directories,
                 ruk_counts, loads[-1]), flush=True)
        for d in dirs.values():
            shutil.rmtree(d, ignore_errors=True)
    print("%s: ruk / loop %.2fx [%.2f-%.2f]; per directory: wall %.1f ms, RUK's own process "
          "%s, every process %.1f ms (processor time); load %.1f-%.1f"
          % (label, statistics.median(ratios), min(ratios), max(ratios),
             1000 * statistics.median(per_directory_wall),
             "%.2f ms" % (1000 * statistics.median(per_directory_own)) if per_directory_own
             else "n/a (no perf)",
             1000 * statistics.median(per_directory_all), min(loads), max(loads)), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--archives", type=int, default=40)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--database", choices=["eicar", "big", "both"], default="eicar")
    parser.add_argument("--workdir")
    args = parser.parse_args()
    for program in ("zip", "unzip", "clamscan", "bash"):
        if shutil.which(program) is None:
            sys.exit("%s is not installed" % program)
    temporary = None
    if args.workdir is None:
        temporary = tempfile.TemporaryDirectory(prefix="ruk-batch-bench-")
        args.workdir = temporary.name
    pristine = os.path.join(args.workdir, "archives")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "java_archives.py"), pristine,
                    str(args.archives), "--infected", "3", "--damaged", "1"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(pristine, "RUK.CFG"), "wb") as settings:
        settings.write(b'"No","","Yes","Yes","Yes","Yes","No"\r\n')
    env = dict(os.environ, RUK_CLAMD_SOCKET="")
    env.pop("RUK_SCAN_DATABASE", None)
    print("%d archives; load %.1f" % (args.archives, load()), flush=True)
    if args.database in ("eicar", "both"):
        measure(args, "test signature", os.path.join(args.build, "share", "ruk", "ruk-eicar.ndb"),
                pristine, env)
    if args.database in ("big", "both"):
        start = time.perf_counter()
        big = make_big_database(os.path.join(args.workdir, "big-database"))
        print("generated database made in %.0f s" % (time.perf_counter() - start), flush=True)
        measure(args, "3.3 million signatures", big, pristine, env)


if __name__ == "__main__":
    main()
