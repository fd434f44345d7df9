#!/usr/bin/env python3
"""PKUNZIP and PKZIP over archives of many shapes, each drawn at random from its seed.

  zip_shapes.py --pkzip PKZIP --pkunzip PKUNZIP [--count N] [--seed S] [--long] [--jobs J]
                [--no-repeated-names] [--maker MAKER] [--keep DIR] [--only SEED]

A shape is an archive made by Python's zipfile, Info-ZIP zip -r, 7zz a -tzip, bsdtar --format
zip or by hand here: 0 to 70,000 entries (large counts rarely), names of 1 to 400 bytes, central
records of every size (so that records cross every window the readers use: 256 KiB for the
records read by position, 64 KiB for libzip's reads, 16 KiB for stored bytes), extra fields
(UT, ux, 0xCAFE, Zip64, 0xD935 alignment, unknown ids), entry and archive comments, data
descriptors with and without their signature, stored, deflated and bzip2 entries of
compressible and random bytes, directories with and without their own entries, bytes before
the archive, Zip64 end records.

For each shape:
- PKUNZIP -d extracts the same tree with the same bytes as unzip -o, wherever unzip extracts
  it (status 0, or 1 for its warnings). Where unzip refuses, PKUNZIP fails too and whatever it
  wrote is an entry's original bytes under the entry's name. Neither ever writes outside its
  target directory.
- PKZIP -!a leaves an archive that unzip -t passes, holding the marker and every original
  entry unchanged (zip_check.same), bytes before the archive and Zip64 fields no size needs
  included.

PKUNZIP's own conventions, which the comparison allows for: it makes no links and no special
files (none are generated), and it treats a backslash as a separator (no generated name has
one). Repeated names (some shapes of zipfile and by hand, unless --no-repeated-names): PKUNZIP
extracts every copy, the first under the name and each later one under a free name beside it
("name_1.ext" and so on), where unzip -o keeps the last; so the copies of a name must all be
found among PKUNZIP's files of that name and its free names, and the rest of the tree is
compared as usual. PKZIP stamps an archive that names an entry twice like any other, every
copy kept in its place.

By default a few hundred shapes of at most a few thousand entries (every ctest run); --long
makes 10,000 shapes of up to 70,000 entries. Exit status 1 when a shape differed; each such
shape is printed with its seed (--only SEED makes it again) and kept below --keep.
"""
import argparse
import contextlib
import hashlib
import io
import multiprocessing
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import zlib
import bz2
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zip_check  # noqa: E402

MAKERS = ("python", "zip", "7zz", "bsdtar", "hand")
NAME_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+=~,@ "
# Extra field ids no reader gives a meaning to.
UNKNOWN_IDS = (0x4242, 0x1986, 0xABCD, 0xFEED, 0x2605, 0xE57A)
DOS_TIME, DOS_DATE = 0x5A3C, 0x5A91  # 2025-04-17 11:17:56


class Entry:
    def __init__(self, name, data=None, method=8):
        self.name = name  # str; directories end with '/'
        self.data = data  # bytes, None for a directory
        self.method = method


def draw_count(rng, long_mode):
    roll = rng.random()
    if roll < 0.04:
        return 0
    if roll < 0.45:
        return rng.randint(1, 12)
    if roll < 0.82:
        return rng.randint(13, 300)
    if roll < 0.97:
        return rng.randint(301, 3000)
    if not long_mode:
        return rng.randint(3001, 6000)
    if roll < 0.995:
        return rng.randint(3001, 20000)
    return rng.randint(20001, 70000)


def component(rng, length):
    while True:
        text = "".join(rng.choice(NAME_CHARS) for _ in range(length))
        # Not "." or "..", no blank at an end and no dot last (7zz trims them).
        # Not "-" either: zip -r reads a file of that name as its standard input.
        if text.strip(".") and text == text.strip() and not text.endswith(".") and text != "-":
            return text


def draw_path(rng, length, directories):
    """A relative path of about `length` bytes (1 to 400), its components at most 120."""
    parts = []
    if directories and rng.random() < 0.7:
        parts.append(rng.choice(directories))
    used = len(parts[0]) + 1 if parts else 0
    while length - used > 120:
        piece = rng.randint(1, 120)
        parts.append(component(rng, piece))
        used += piece + 1
    parts.append(component(rng, max(1, length - used)))
    return "/".join(parts)


def draw_length(rng):
    roll = rng.random()
    if roll < 0.6:
        return rng.randint(1, 40)
    if roll < 0.9:
        return rng.randint(41, 160)
    return rng.randint(161, 400)


def draw_data(rng, budget):
    roll = rng.random()
    if roll < 0.1 or budget <= 0:
        return b""
    if roll < 0.6:
        size = rng.randint(1, 300)
    elif roll < 0.95:
        size = rng.randint(301, 20000)
    else:
        size = rng.randint(20001, 400000)
    size = min(size, max(budget, 0))
    if rng.random() < 0.5:
        return rng.randbytes(size)
    word = component(rng, rng.randint(1, 30)).encode() + b"\n"
    return (word * (size // len(word) + 1))[:size]


def draw_entries(rng, count, methods, repeated):
    """Files (and directory entries) with unique names: no file where a directory is."""
    budget = 12 << 20 if count < 1000 else 4 << 20
    directories = []
    for _ in range(rng.randint(0, min(count, 60))):
        parent = rng.choice(directories) + "/" if directories and rng.random() < 0.5 else ""
        directories.append(parent + component(rng, rng.randint(1, 40)))
    taken = set()
    for d in directories:
        parts = d.split("/")
        taken.update("/".join(parts[:i]) for i in range(1, len(parts) + 1))
    entries, files = [], set()
    while len(entries) < count:
        path = draw_path(rng, draw_length(rng), directories)
        parts = path.split("/")
        if path in taken or path in files or len(path.encode()) > 400 or any(
                "/".join(parts[:i]) in files for i in range(1, len(parts))):
            continue
        files.add(path)
        taken.update("/".join(parts[:i]) for i in range(1, len(parts)))
        data = draw_data(rng, budget)
        budget -= len(data)
        entries.append(Entry(path, data, rng.choice(methods)))
    if repeated and entries and rng.random() < 0.3:
        for _ in range(rng.randint(1, 3)):
            copy = rng.choice(entries)
            entries.insert(rng.randint(0, len(entries)), Entry(copy.name, draw_data(rng, 5000),
                                                               copy.method))
    own = [d for d in directories if rng.random() < 0.6]
    for d in own:
        entries.insert(rng.randint(0, len(entries)), Entry(d + "/"))
    return entries


def write_tree(root, entries, directories_too):
    os.makedirs(root)
    for e in entries:
        path = os.path.join(root, e.name)
        if e.data is None:
            if directories_too:
                os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(e.data)
        os.utime(path, (1700000000, 1700000000))


def prefix_bytes(rng):
    return b"#!/bin/sh\necho self-extracting\nexit 0\n" + rng.randbytes(rng.randint(0, 3000))


def run(argv, cwd, stdin=None):
    return subprocess.run(argv, cwd=cwd, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, check=False)


# --- makers: each writes `out` from the entries and returns a description -------------------

def make_python(rng, entries, out, work):
    methods = {0: zipfile.ZIP_STORED, 8: zipfile.ZIP_DEFLATED, 12: zipfile.ZIP_BZIP2}
    streamed = rng.random() < 0.25  # unseekable: every entry with a data descriptor
    force64 = rng.random() < 0.2
    comment = rng.random() < 0.3
    said = ["streamed" if streamed else "seekable"] + (["zip64"] if force64 else [])

    with open(out, "wb") as f:
        with zipfile.ZipFile(zip_check.Unseekable(f) if streamed else f, "w") as z:
            for e in entries:
                info = zipfile.ZipInfo(e.name, date_time=(2024, 2, 29, 23, 59, 58))
                info.create_system = 3
                if e.data is None:
                    info.external_attr = (0o40755 << 16) | 0x10
                    z.writestr(info, b"")
                    continue
                info.external_attr = 0o100644 << 16
                info.compress_type = methods[e.method]
                if rng.random() < 0.2:
                    info.extra = extra_fields(rng, local=False)
                if comment and rng.random() < 0.3:
                    info.comment = component(rng, rng.randint(1, 200)).encode()
                with z.open(info, "w", force_zip64=force64 and rng.random() < 0.5) as w:
                    w.write(e.data)
            if comment:
                z.comment = component(rng, rng.randint(1, 2000)).encode()
                said.append("comment")
    return said


def make_zip(rng, entries, out, work):
    if not entries:
        return None  # zip makes no archive of nothing
    tree = os.path.join(work, "tree")
    no_directories = rng.random() < 0.3
    write_tree(tree, entries, True)
    options = ["-q", "-r", "-X"] if rng.random() < 0.2 else ["-q", "-r"]
    options.append(rng.choice(["-0", "-1", "-6", "-9", "-Zbzip2"]))
    if no_directories:
        options.append("-D")
    if rng.random() < 0.15:
        options.append("-fz")
    piped = rng.random() < 0.2  # to a pipe: data descriptors
    if piped:
        with open(out, "wb") as f:
            subprocess.run(["zip"] + options + ["-", "."], cwd=tree, stdout=f, check=True)
    else:
        subprocess.run(["zip"] + options + [out, "."], cwd=tree, check=True,
                       stdout=subprocess.DEVNULL)
    if rng.random() < 0.2 and entries:
        run(["zip", "-q", "-z", out], work, component(rng, rng.randint(1, 500)).encode())
        options.append("-z")
    return options + (["piped"] if piped else [])


def make_7zz(rng, entries, out, work):
    tree = os.path.join(work, "tree")
    write_tree(tree, entries, True)
    method = rng.choice(["-mm=Copy", "-mm=Deflate", "-mm=BZip2", "-mm=Deflate64"])
    options = ["a", "-tzip", "-bd", "-y", method, "-mmt=1"]
    if not entries:
        return None  # 7zz writes no archive of nothing
    subprocess.run(["7zz"] + options + [out, "."], cwd=tree, check=True,
                   stdout=subprocess.DEVNULL)
    return [method]


def make_bsdtar(rng, entries, out, work):
    tree = os.path.join(work, "tree")
    write_tree(tree, entries, True)
    options = ["--format", "zip"]
    choice = rng.choice(["store", "deflate", None])
    if choice:
        options += ["--options", "zip:compression=" + choice]
    if rng.random() < 0.2:
        options += ["--options", "zip:zip64"]
    subprocess.run(["bsdtar", "-c", "-f", out] + options + ["."], cwd=tree, check=True)
    return options


def extra_fields(rng, local, size=None, csize=None, offset=None):
    """A random run of extra fields; the Zip64 one is added by the caller."""
    fields = b""
    for _ in range(rng.choice([0, 1, 1, 2, 3, 4])):
        kind = rng.choice(["UT", "ux", "cafe", "unknown", "unknown"])
        if kind == "UT":
            body = struct.pack("<BI", 1, 1700000000) if not local else struct.pack(
                "<BII", 3, 1700000000, 1700000001)
            fields += struct.pack("<HH", 0x5455, len(body)) + body
        elif kind == "ux":
            body = struct.pack("<BBIBI", 1, 4, 1000, 4, 1000)
            fields += struct.pack("<HH", 0x7875, len(body)) + body
        elif kind == "cafe":
            fields += struct.pack("<HH", 0xCAFE, 0)
        else:
            body = rng.randbytes(rng.choice([0, 1, 7, 30, 200, 1000]))
            fields += struct.pack("<HH", rng.choice(UNKNOWN_IDS), len(body)) + body
    return fields


def compress(data, method):
    if method == 0:
        return data
    if method == 8:
        c = zlib.compressobj(6, zlib.DEFLATED, -15)
        return c.compress(data) + c.flush()
    return bz2.compress(data)


def make_hand(rng, entries, out, work):
    """Records written here: every field the readers meet, in combinations no tool makes."""
    said = []
    prefix = prefix_bytes(rng) if rng.random() < 0.2 else b""
    if prefix:
        said.append("prefix, offsets adjusted")
    dos = rng.random() < 0.15
    zip64_end = rng.random() < 0.2 or len(entries) > 0xFFFF
    align = rng.choice([0, 0, 4, 4096])
    body, central = bytearray(prefix), bytearray()
    for e in entries:
        directory = e.data is None
        data = e.data or b""
        method = 0 if directory else e.method
        stream = compress(data, method)
        crc = zlib.crc32(data)
        flags = 0
        descriptor = not directory and rng.random() < 0.25
        if descriptor:
            flags |= 8
        wide = rng.random() < 0.1
        name = e.name.encode()
        offset = len(body)
        local_extra = extra_fields(rng, True)
        central_extra = extra_fields(rng, False) if rng.random() < 0.7 else local_extra
        sizes = (0xFFFFFFFF, 0xFFFFFFFF) if wide else (len(stream), len(data))
        if wide:
            local_extra = struct.pack("<HHQQ", 1, 16, len(data), len(stream)) + local_extra
        if align and method == 0:
            start = offset + 30 + len(name) + len(local_extra) + 6
            pad = (-start) % align
            local_extra += struct.pack("<HHH", 0xD935, 2 + pad, align) + b"\0" * pad
        local_fields = (0, 0, 0) if descriptor else (crc, sizes[0], sizes[1])
        body += struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 45 if wide else 20, flags, method,
                            DOS_TIME, DOS_DATE, *local_fields, len(name), len(local_extra))
        body += name + local_extra + stream
        if descriptor:
            signature = b"PK\x07\x08" if rng.random() < 0.6 else b""
            if wide:
                body += signature + struct.pack("<IQQ", crc, len(stream), len(data))
            else:
                body += signature + struct.pack("<III", crc, len(stream), len(data))
        central_wide = b""
        if wide:
            central_wide += struct.pack("<QQ", len(data), len(stream))
        far = rng.random() < 0.05
        if far:
            central_wide += struct.pack("<Q", offset)
        if central_wide:
            central_extra = struct.pack("<HH", 1, len(central_wide)) + central_wide + central_extra
        comment = component(rng, rng.randint(1, 300)).encode() if rng.random() < 0.1 else b""
        if dos:
            made_by, attributes = 0x0014, 0x10 if directory else 0x20
        else:
            made_by = 0x031E
            attributes = ((0o40755 if directory else 0o100644) << 16) | (0x10 if directory else 0)
        central += struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", made_by,
                               45 if wide else 20, flags, method, DOS_TIME, DOS_DATE, crc,
                               *sizes, len(name), len(central_extra), len(comment), 0, 0,
                               attributes, 0xFFFFFFFF if far else offset)
        central += name + central_extra + comment
    directory_at = len(body)
    body += central
    count = len(entries)
    if zip64_end:
        said.append("zip64 end")
        end64_at = len(body)
        body += struct.pack("<4sQHHIIQQQQ", b"PK\x06\x06", 44, 45, 45, 0, 0, count, count,
                            len(central), directory_at)
        body += struct.pack("<4sIQI", b"PK\x06\x07", 0, end64_at, 1)
    comment = component(rng, rng.randint(1, 3000)).encode() if rng.random() < 0.3 else b""
    if comment:
        said.append("comment")
    body += struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, min(count, 0xFFFF),
                        min(count, 0xFFFF), len(central), directory_at, len(comment)) + comment
    with open(out, "wb") as f:
        f.write(body)
    return said + (["dos"] if dos else []) + (["align %d" % align] if align else [])


MAKE = {"python": make_python, "zip": make_zip, "7zz": make_7zz, "bsdtar": make_bsdtar,
        "hand": make_hand}
METHODS = {"python": (0, 8, 12), "hand": (0, 8, 12), "zip": (8,), "7zz": (8,), "bsdtar": (8,)}


# --- the checks -----------------------------------------------------------------------------

def tree_of(root):
    """{relative name: sha1 or '/' for a directory}; links and other files named as such."""
    found = {}
    for top, dirs, files in os.walk(root):
        for d in dirs:
            path = os.path.join(top, d)
            found[os.path.relpath(path, root) + "/"] = (
                "link" if os.path.islink(path) else "/")
        for f in files:
            path = os.path.join(top, f)
            mode = os.lstat(path).st_mode
            if not stat.S_ISREG(mode):
                found[os.path.relpath(path, root)] = "special"
                continue
            with open(path, "rb") as r:
                found[os.path.relpath(path, root)] = hashlib.sha1(r.read()).hexdigest()
    return found


def differences(expected, got, limit=8):
    lines = []
    for name in sorted(set(expected) | set(got)):
        if expected.get(name) != got.get(name):
            lines.append("  %r: unzip %s, PKUNZIP %s" % (name, expected.get(name, "absent"),
                                                         got.get(name, "absent")))
    return lines[:limit] + (["  ... %d more" % (len(lines) - limit)] if len(lines) > limit else [])


def free_names(name):
    """The names a repeated copy may be given: name_1.ext, name_2.ext ..."""
    folder, _, leaf = name.rpartition("/")
    at = leaf.rfind(".")
    if at <= 0:  # no extension, or only a leading dot (".rc" gives ".rc_1")
        at = len(leaf)
    head, dot, ext = (folder + "/" if folder else "") + leaf[:at], "", leaf[at + 1:]
    if at < len(leaf):
        dot = "."
    return [f"{head}_{i}{dot}{ext}" for i in range(1, 50)] + [f"{head}({i}){dot}{ext}"
                                                             for i in range(1, 50)]


def repeated_check(entries, got):
    """Every copy of a repeated name among PKUNZIP's files of the name and its free names."""
    problems = []
    copies = {}
    for e in entries:
        if e.data is not None:
            copies.setdefault(e.name, []).append(hashlib.sha1(e.data).hexdigest())
    for name, hashes in copies.items():
        if len(hashes) < 2:
            continue
        if got.get(name) != hashes[0]:
            problems.append("  %r: the first copy not under its name" % name)
        found = [got[n] for n in [name] + free_names(name) if n in got]
        for h in hashes:
            if h not in found:
                problems.append("  %r: a copy is missing" % name)
            else:
                found.remove(h)
    return problems


def without_repeated_siblings(tree, entries):
    """The tree less the free names PKUNZIP gave repeated copies (checked on their own)."""
    names = {e.name for e in entries}
    repeated = {e.name for e in entries if [x.name for x in entries].count(e.name) > 1}
    extra = set()
    for name in repeated:
        extra.update(n for n in free_names(name) if n not in names)
    return {k: v for k, v in tree.items() if k not in extra and k not in repeated}


def check_extraction(shape_dir, entries, pkunzip):
    archive = os.path.join(shape_dir, "A.ZIP")
    unzip = run(["unzip", "-o", "-q", archive, "-d", "unzip"], shape_dir)
    ours = run([pkunzip, "-dq", "./A.ZIP", "./pkunzip/work"], shape_dir)
    problems = []
    if ours.returncode >= 128 or b"internal error" in ours.stdout:
        problems.append("PKUNZIP ended abnormally (%d): %s" % (ours.returncode,
                                                               ours.stdout[-400:]))
    left = set(os.listdir(shape_dir))
    ours_left = set(os.listdir(os.path.join(shape_dir, "pkunzip"))) if "pkunzip" in left else set()
    if not left <= {"A.ZIP", "unzip", "pkunzip", "tree"} or not ours_left <= {"work"}:
        problems.append("something was written outside the targets: %s" % sorted(left))
    got = tree_of(os.path.join(shape_dir, "pkunzip/work"))
    repeated = len({e.name for e in entries}) != len(entries)
    if unzip.returncode in (0, 1):
        expected = tree_of(os.path.join(shape_dir, "unzip"))
        if ours.returncode != 0 and not repeated:
            problems.append("PKUNZIP failed (%d) where unzip extracts: %s" % (
                ours.returncode, ours.stdout[-600:].decode(errors="replace")))
        if repeated:
            problems += repeated_check(entries, got)
            expected = without_repeated_siblings(expected, entries)
            got = without_repeated_siblings(got, entries)
        problems += differences(expected, got)
        return problems, "extracted"
    # unzip refused: what PKUNZIP wrote is sound, and where it says it extracted every entry,
    # every entry is there.
    sound = {e.name: hashlib.sha1(e.data).hexdigest() for e in entries if e.data is not None}
    for name, digest in got.items():
        if digest != "/" and sound.get(name) != digest:
            problems.append("  %r: written by PKUNZIP but not an entry's bytes" % name)
    if ours.returncode == 0 and any(got.get(name) != digest for name, digest in sound.items()):
        problems.append("PKUNZIP says it extracted every entry where unzip failed (%d): %s" % (
            unzip.returncode, unzip.stdout[-400:].decode(errors="replace")))
    return problems, "refused by unzip"


def check_stamp(shape_dir, pkzip, repeated=False, prefix=b"", unadjusted=False):
    archive = os.path.join(shape_dir, "A.ZIP")
    stamped = os.path.join(shape_dir, "S.ZIP")
    shutil.copyfile(archive, stamped)
    with open(os.path.join(shape_dir, "RUK.PRO"), "wb") as f:
        f.write(b"")
    before = run(["unzip", "-tq", archive], shape_dir).returncode
    stamp = run([pkzip, "-!a", "./S.ZIP", "./RUK.PRO"], shape_dir)
    problems = []
    if before not in (0, 1):
        return problems  # an archive unzip does not pass is not one to stamp
    if stamp.returncode != 0:
        return ["PKZIP failed (%d): %s" % (stamp.returncode,
                                           stamp.stdout[-600:].decode(errors="replace"))]
    after = run(["unzip", "-tq", stamped], shape_dir)
    if after.returncode > before:
        problems.append("unzip -t fails the stamped archive (%d): %s" % (
            after.returncode, after.stdout[-400:].decode(errors="replace")))
    said = io.StringIO()
    with contextlib.redirect_stdout(said):
        try:
            names = zipfile.ZipFile(stamped).namelist()
            if repeated:
                # Entries compared by name cannot tell the copies apart: their names in order.
                kept = [n for n in zipfile.ZipFile(archive).namelist() if n != "RUK.PRO"]
                changed = int([n for n in names if n != "RUK.PRO"] != kept)
                if changed:
                    print("the entries' names or order changed")
            else:
                changed = zip_check.same(archive, stamped)
        except Exception as error:  # a reader's refusal is this shape's finding
            changed, names = 1, []
            print("zipfile:", error)
    if changed:
        problems.append("entries changed by the stamp:\n" + said.getvalue()[:800])
    if "RUK.PRO" not in names:
        problems.append("the stamped archive has no RUK.PRO")
    with open(stamped, "rb") as f:
        written = f.read()
    if not written.startswith(prefix):
        problems.append("the bytes before the archive were not kept")
    elif unadjusted:
        # Offsets kept as they were: the archive after the stub reads alone, as a stub that
        # reads its own archive reads it.
        alone = os.path.join(shape_dir, "ALONE.ZIP")
        with open(alone, "wb") as f:
            f.write(written[len(prefix):])
        tested = run(["unzip", "-tq", alone], shape_dir)
        os.remove(alone)
        if tested.returncode != 0:
            problems.append("the archive after the stub does not read alone (%d): %s" % (
                tested.returncode, tested.stdout[-400:].decode(errors="replace")))
    return problems


def shape(job):
    seed, options = job
    try:
        return checked_shape(seed, options)
    except Exception as error:  # a tool that could not be run is this shape's finding
        return seed, "?", 0, "not checked", ["shape %d could not be checked: %r" % (seed, error)]


def checked_shape(seed, options):
    rng = random.Random(seed)
    maker = MAKERS[seed % len(MAKERS)] if options["maker"] is None else options["maker"]
    count = draw_count(rng, options["long"])
    if maker != "hand" and maker != "python":
        count = min(count, 30000)  # trees on disk: the largest counts come from the others
    entries = draw_entries(rng, count, METHODS[maker], options["repeated"] and maker in (
        "python", "hand"))
    work = tempfile.mkdtemp(prefix="shape-%d-" % seed, dir=options["tmp"])
    try:
        with warnings_off():
            said = MAKE[maker](rng, entries, os.path.join(work, "A.ZIP"), work)
        if said is None:
            return seed, maker, count, "not made", []
        prefix, unadjusted = b"", False
        if maker != "hand" and rng.random() < 0.1:
            with open(os.path.join(work, "A.ZIP"), "rb") as f:
                archive = f.read()
            prefix = prefix_bytes(rng)
            with open(os.path.join(work, "A.ZIP"), "wb") as f:
                f.write(prefix + archive)
            # zip -A leaves a Zip64 end record's locator pointing before the prefix.
            # (and refuses an archive without entries).
            if rng.random() < 0.5 and b"PK\x06\x06" not in archive and \
                    run(["zip", "-q", "-A", "A.ZIP"], work).returncode == 0:
                said = said + ["prefix, offsets adjusted"]
            else:
                said = said + ["prefix"]
                unadjusted = True
        extraction, outcome = check_extraction(work, entries, options["pkunzip"])
        stamp = check_stamp(work, options["pkzip"], len({e.name for e in entries}) != len(entries),
                            prefix, unadjusted)
        problems = extraction + stamp
        description = "%s %d entries %s" % (maker, count, " ".join(said))
        if len({e.name for e in entries}) != len(entries):
            outcome += ", names repeated"
        if problems and options["keep"]:
            kept = os.path.join(options["keep"], "shape-%d" % seed)
            shutil.rmtree(kept, ignore_errors=True)
            shutil.copytree(work, kept, symlinks=True)
        return seed, maker, count, outcome, [description] + problems if problems else []
    finally:
        shutil.rmtree(work, ignore_errors=True)


@contextlib.contextmanager
def warnings_off():
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # zipfile's note on duplicate names
        yield


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pkzip", required=True)
    parser.add_argument("--pkunzip", required=True)
    parser.add_argument("--count", type=int)
    parser.add_argument("--seed", type=int, default=2701)
    parser.add_argument("--long", action="store_true")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--no-repeated-names", action="store_false", dest="repeated")
    parser.add_argument("--maker", choices=MAKERS)
    parser.add_argument("--keep", help="where shapes that differed are kept")
    parser.add_argument("--only", type=int, help="one shape, by its seed")
    args = parser.parse_args()
    for tool in ("unzip", "zip", "7zz", "bsdtar"):
        if shutil.which(tool) is None:
            print("zip_shapes: %s is not installed (scripts/install-deps installs it)" % tool)
            return 1
    count = args.count or (10000 if args.long else 300)
    seeds = [args.only] if args.only is not None else range(args.seed, args.seed + count)
    with tempfile.TemporaryDirectory(prefix="ruk-shapes-") as tmp:
        options = {"pkzip": os.path.abspath(args.pkzip), "pkunzip": os.path.abspath(args.pkunzip),
                   "long": args.long, "repeated": args.repeated, "keep": args.keep,
                   "tmp": tmp, "maker": args.maker}
        outcomes, differed, largest = {}, [], 0
        with multiprocessing.Pool(args.jobs) as pool:
            for seed, maker, entries, outcome, problems in pool.imap_unordered(
                    shape, [(s, options) for s in seeds]):
                key = (maker, outcome)
                outcomes[key] = outcomes.get(key, 0) + 1
                largest = max(largest, entries)
                if problems:
                    differed.append(seed)
                    print("shape %d differed: %s" % (seed, "\n".join(problems)), flush=True)
    for (maker, outcome), n in sorted(outcomes.items()):
        print("%-7s %-32s %d" % (maker, outcome, n))
    print("%d shapes (seeds %d..%d, up to %d entries): %d equal, %d differed%s" % (
        len(seeds), seeds[0], seeds[-1], largest, len(seeds) - len(differed), len(differed),
        (": seeds " + " ".join(map(str, sorted(differed)))) if differed else ""))
    return 1 if differed else 0


if __name__ == "__main__":
    sys.exit(main())
