"""The checks a benchmark makes before it reports a figure: the timed run did the work.

A run that did not (a crash, a refusal, a tree short of files, an archive unzip -t fails)
ends the benchmark with "benchmark FAILED: ..." on standard error and status 1, so that it
can never read as a very fast time.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "tools"))
import zip_check  # noqa: E402


def fail(what):
    print(f"benchmark FAILED: {what}; no figure reported", file=sys.stderr, flush=True)
    sys.exit(1)


def require(done, what):
    if not done:
        fail(what)


def tree(root):
    """{name below root: SHA-1 of its bytes, or '/' for a directory}."""
    found = {}
    for top, dirs, files in os.walk(root):
        for d in dirs:
            found[os.path.relpath(os.path.join(top, d), root) + "/"] = "/"
        for f in files:
            with open(os.path.join(top, f), "rb") as r:
                found[os.path.relpath(os.path.join(top, f), root)] = hashlib.sha1(
                    r.read()).hexdigest()
    return found


def reference_tree(archive, work, argv=None):
    """The tree a peer extracts from `archive` (unzip by default), taken once, untimed.
    `argv` is the peer's command line with {out} for the target directory."""
    out = os.path.join(work, "reference-tree")
    shutil.rmtree(out, ignore_errors=True)
    argv = argv or ["unzip", "-q", "-o", "-d", "{out}", "{archive}"]
    argv = [a.replace("{out}", out).replace("{archive}", archive) for a in argv]
    result = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    require(result.returncode == 0, f"{argv[0]} could not extract {archive} for the reference")
    found = tree(out)
    shutil.rmtree(out, ignore_errors=True)
    require(any(v != "/" for v in found.values()) or not zip_entries(archive),
            f"the reference extraction of {archive} holds no file")
    return found


def zip_entries(archive):
    with zipfile.ZipFile(archive) as z:
        return [e for e in z.infolist() if not e.is_dir()]


def check_tree(root, expected, what):
    """The extracted tree under `root` holds exactly `expected`'s files with their bytes."""
    got = tree(root)
    if got == expected:
        return
    missing = [n for n in expected if n not in got]
    wrong = [n for n in expected if n in got and got[n] != expected[n]]
    extra = [n for n in got if n not in expected]
    files = sum(1 for v in expected.values() if v != "/")
    fail(f"{what}: {files} files expected, {len(missing)} names missing, {len(wrong)} with other "
         f"bytes, {len(extra)} not expected" + (f" (first missing: {missing[0]})" if missing
                                                else ""))


def check_against_directory(root, archive, what):
    """Every file entry of `archive` extracted under `root` (directories kept) with the size
    and CRC its directory gives, and nothing else."""
    import zlib
    expected = {e.filename: (e.file_size, e.CRC) for e in zip_entries(archive)}
    got = {}
    for top, _, files in os.walk(root):
        for f in files:
            with open(os.path.join(top, f), "rb") as r:
                data = r.read()
            got[os.path.relpath(os.path.join(top, f), root)] = (len(data), zlib.crc32(data))
    if got != expected:
        wrong = sorted(n for n in expected if got.get(n) != expected[n])
        fail(f"{what}: {len(expected)} files expected, {len(wrong)} missing or with other bytes, "
             f"{len(set(got) - set(expected))} not expected")


def check_entry_output(archive, entry, size, crc, what):
    """Output of `size` bytes with CRC `crc` is entry `entry` of `archive`, as its directory
    gives it."""
    with zipfile.ZipFile(archive) as z:
        info = z.getinfo(entry)
    require(size == info.file_size and crc == info.CRC,
            f"{what}: {size} bytes written, not the entry's {info.file_size} with its CRC")


def check_archive(archive, what, holds=(), original=None, comment=None):
    """unzip -t passes `archive`, it holds every name of `holds`, every entry of `original`
    unchanged, and the archive comment `comment` when given."""
    test = subprocess.run(["unzip", "-tq", archive], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    require(test.returncode == 0, f"{what}: unzip -t fails the archive: "
            + test.stdout.decode(errors="replace").strip()[-200:])
    with zipfile.ZipFile(archive) as z:
        names = set(z.namelist())
        require(all(n in names for n in holds), f"{what}: {', '.join(holds)} not in the archive")
        if comment is not None:  # line ends as the tool keeps them
            require(z.comment.rstrip(b"\r\n") == comment.rstrip(b"\r\n"),
                    f"{what}: the comment is {z.comment[:40]!r}")
    if original is not None:
        with open(os.devnull, "w") as quiet:
            stdout, sys.stdout = sys.stdout, quiet
            try:
                changed = zip_check.same(original, archive)
            finally:
                sys.stdout = stdout
        require(changed == 0, f"{what}: entries of the original changed")
