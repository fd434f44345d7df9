#!/usr/bin/env python3
"""Makes and checks archives for the archiver and unarchiver tests.

make KIND OUT      writes an archive of one kind (see MAKERS; "tree" writes a directory)
same OLD NEW       every entry of OLD is in NEW unchanged: name, times, attributes,
                   extra fields, method, CRC and the stored bytes themselves
names FILE         the entry names, one a line
stream FILE NAME OUT
                   writes the stored bytes of entry NAME to OUT
raw OUT FLAGS [NAME METHOD DATA STREAM]...
                   writes an archive of entries whose stored bytes are STREAM as it is,
                   under METHOD and general-purpose FLAGS, with DATA's size and CRC
"""
import io
import os
import struct
import sys
import zipfile
import zlib


def info(name, mode=0o100644, system=3):
    entry = zipfile.ZipInfo(name, date_time=(2020, 5, 17, 10, 20, 30))
    entry.create_system = system
    entry.external_attr = mode << 16
    return entry


def zip64(out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        with z.open(info("big.txt"), "w", force_zip64=True) as f:
            f.write(b"zip64 entry " * 1000)
        z.writestr(info("small.txt"), b"small")


class Unseekable(io.RawIOBase):
    """A file written through without seeking: zipfile then gives every entry a data
    descriptor."""

    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, b):
        return self.f.write(b)


def descriptor(out):
    with open(out, "wb") as f:
        with zipfile.ZipFile(Unseekable(f), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(info("one.txt"), b"first entry " * 50)
            z.writestr(info("dir/two.txt"), b"second entry")


def cases(out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        z.writestr(info("ruk.pro"), b"lower-case marker")
        z.writestr(info("ReadMe.TXT"), b"mixed case")
        z.comment = b"old comment"


def entries(out, specs):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, mode in specs:
            z.writestr(info(name, mode), data)


def tree(out, directories=50, files=200):
    """A directory of many small files, as a project's tree is (for zip -r)."""
    for d in range(directories):
        os.makedirs(f"{out}/dir{d:02}", exist_ok=True)
        for f in range(files):
            with open(f"{out}/dir{d:02}/file{f:03}.txt", "w") as w:
                w.write(f"content of {d} {f}\n" * (f % 7 + 1))


def classes(out, count=20000):
    """Compiled classes of a large Java archive, by Python's zipfile."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(count):
            name = f"org/example/module{i % 37}/impl{i % 11}/Generated{i}$Inner.class"
            z.writestr(name, b"\xca\xfe\xba\xbe" + bytes([i % 251]) * (i % 300))


def local_header(name, crc, compressed, size, method=8):
    return struct.pack("<4s5H3L2H", b"PK\x03\x04", 20, 0, method, 0x5000, 0x50B1, crc,
                       compressed, size, len(name), 0) + name


def central_record(name, crc, compressed, size, offset, method=8):
    return struct.pack("<4s6H3L5H2L", b"PK\x01\x02", 0x031E, 20, 0, method, 0x5000, 0x50B1,
                       crc, compressed, size, len(name), 0, 0, 0, 0, 0o100644 << 16,
                       offset) + name


def end_record(count, directory_size, directory_offset):
    return struct.pack("<4s4H2LH", b"PK\x05\x06", 0, 0, count, count, directory_size,
                       directory_offset, 0)


def overlap_quoted(out, count=40, kernel_bytes=4 << 20):
    """Every entry's data holds the next entry's local header, quoted in a stored deflate
    block, then that entry's data: one small kernel stands for every entry."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    kernel = packer.compress(b"\0" * kernel_bytes) + packer.flush()
    names = [b"%04d.bin" % i for i in range(count)]
    headers = [b""] * count
    compressed_sizes = [0] * count
    sizes = [0] * count
    crcs = [0] * count
    zeros = b"\0" * kernel_bytes
    quoted = b""  # the local headers of the entries after this one, in order
    for i in reversed(range(count)):
        compressed_sizes[i] = len(kernel) + sum(5 + len(h) for h in headers[i + 1:])
        sizes[i] = kernel_bytes + len(quoted)
        crcs[i] = zlib.crc32(zeros, zlib.crc32(quoted))
        headers[i] = local_header(names[i], crcs[i], compressed_sizes[i], sizes[i])
        quoted = headers[i] + quoted
    body = b""
    offsets = []
    for i in range(count):
        offsets.append(len(body))
        body += headers[i]
        if i + 1 < count:
            body += struct.pack("<BHH", 0, len(headers[i + 1]), len(headers[i + 1]) ^ 0xFFFF)
    body += kernel
    directory = b"".join(central_record(names[i], crcs[i], compressed_sizes[i], sizes[i],
                                        offsets[i]) for i in range(count))
    with open(out, "wb") as f:
        f.write(body + directory + end_record(count, len(directory), len(body)))


def overlap_extra(out, count=40, kernel_bytes=4 << 20):
    """Every entry's local header holds the next one's in an extra field; all of them share
    the one kernel after the last header."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    kernel = packer.compress(b"\0" * kernel_bytes) + packer.flush()
    crc = zlib.crc32(b"\0" * kernel_bytes)
    names = [b"%04d.bin" % i for i in range(count)]
    nested = b""
    for name in reversed(names):
        extra = struct.pack("<2H", 0x9999, len(nested)) + nested if nested else b""
        fixed = local_header(name, crc, len(kernel), kernel_bytes)
        nested = fixed[:28] + struct.pack("<H", len(extra)) + name + extra
    offsets = [i * (30 + len(names[0]) + 4) for i in range(count)]
    body = nested + kernel
    directory = b"".join(central_record(names[i], crc, len(kernel), kernel_bytes, offsets[i])
                         for i in range(count))
    with open(out, "wb") as f:
        f.write(body + directory + end_record(count, len(directory), len(body)))


def far_expanding(out):
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(info("zeros.bin"), b"\0" * (64 << 20), zipfile.ZIP_BZIP2)
        z.writestr(info("good.txt"), b"g" * 1000, zipfile.ZIP_DEFLATED)


def local_zip64(out):
    # A Zip64 field in each local header with the sizes beside it as they are, not at the
    # marker: written by some archivers for every entry, and ignored by readers.
    local, central = b"", b""
    for name, data in ((b"a.txt", b"alpha\n"), (b"b.txt", b"b" * 20000)):
        crc = zlib.crc32(data)
        extra = struct.pack("<HHQQ", 1, 16, len(data), len(data))
        header = local_header(name, crc, len(data), len(data), method=0)
        header = header[:28] + struct.pack("<H", len(extra)) + name + extra
        central += central_record(name, crc, len(data), len(data), len(local), method=0)
        local += header + data
    with open(out, "wb") as f:
        f.write(local + central + end_record(2, len(central), len(local)))


LINK = 0o120777
MAKERS = {
    "local-zip64": local_zip64,
    "overlap-quoted": overlap_quoted,
    "overlap-extra": overlap_extra,
    "far-expanding": far_expanding,
    "zip64": zip64,
    "descriptor": descriptor,
    "cases": cases,
    "dotdot": lambda o: entries(o, [("../x", b"x", 0o100644), ("good.txt", b"g", 0o100644)]),
    "deep-dotdot": lambda o: entries(o, [("a/../../x", b"x", 0o100644), ("good.txt", b"g", 0o100644)]),
    "absolute": lambda o: entries(o, [("/abs", b"x", 0o100644), ("good.txt", b"g", 0o100644)]),
    "backslash": lambda o: entries(o, [("..\\..\\x", b"x", 0o100644), ("good.txt", b"g", 0o100644)]),
    "drive": lambda o: entries(o, [("C:\\x", b"x", 0o100644), ("good.txt", b"g", 0o100644)]),
    "link-then-file": lambda o: entries(
        o, [("lnk", b"../canary", LINK), ("lnk/x", b"x", 0o100644), ("good.txt", b"g", 0o100644)]),
    "planted": lambda o: entries(
        o, [("planted/x", b"x", 0o100644), ("planted", b"over", 0o100644), ("good.txt", b"g", 0o100644)]),
    "control": lambda o: entries(o, [("bad\x1b[2Jname", b"x", 0o100644), ("good.txt", b"g", 0o100644)]),
    "two-to-one": lambda o: entries(
        o, [("same\\name", b"first", 0o100644), ("same/name", b"second", 0o100644), ("good.txt", b"g", 0o100644)]),
    "dir-and-file": lambda o: entries(
        o, [("thing/", b"", 0o40755), ("thing", b"file", 0o100644), ("good.txt", b"g", 0o100644)]),
    "setuid": lambda o: entries(o, [("tool", b"#!/bin/sh\n", 0o104755), ("good.txt", b"g", 0o100644)]),
    "tree": tree,
    "classes": classes,
    "zeros": lambda o: entries(o, [("zeros", b"\0" * (8 << 20), 0o100644)]),
}


def raw(out, flags, entries):
    # Written by hand: zipfile compresses what it writes, and knows few of the methods.
    local, central = b"", b""
    for name, method, data_path, stream_path in entries:
        method = int(method)
        data = open(data_path, "rb").read()
        stream = open(stream_path, "rb").read()
        fields = struct.pack("<HHHHHIII", 63, flags, method, 0x5000, 0x5021,
                             zlib.crc32(data), len(stream), len(data))
        name_bytes = name.encode()
        central += (b"PK\x01\x02" + struct.pack("<H", 0x033f) + fields +
                    struct.pack("<HHHHHII", len(name_bytes), 0, 0, 0, 0, 0o100644 << 16,
                                len(local)) + name_bytes)
        local += (b"PK\x03\x04" + fields + struct.pack("<HH", len(name_bytes), 0) +
                  name_bytes + stream)
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries),
                                        len(central), len(local), 0)
    with open(out, "wb") as f:
        f.write(local + central + end)


def raw_data(path, entry):
    with open(path, "rb") as f:
        f.seek(entry.header_offset)
        header = f.read(30)
        name_len, extra_len = struct.unpack("<HH", header[26:30])
        f.seek(entry.header_offset + 30 + name_len + extra_len)
        return f.read(entry.compress_size)


def same(old_path, new_path):
    old = zipfile.ZipFile(old_path)
    new = {e.filename: e for e in zipfile.ZipFile(new_path).infolist()}
    bad = 0
    for e in old.infolist():
        n = new.get(e.filename)
        if n is None:
            print("missing:", e.filename)
            bad += 1
            continue
        fields = ("date_time", "external_attr", "compress_type", "CRC", "compress_size",
                  "file_size", "comment")
        for field in fields:
            if getattr(e, field) != getattr(n, field):
                print("changed:", e.filename, field, getattr(e, field), getattr(n, field))
                bad += 1
        if strip64(e.extra) != strip64(n.extra):
            print("changed extra:", e.filename, e.extra, n.extra)
            bad += 1
        if raw_data(old_path, e) != raw_data(new_path, n):
            print("changed data:", e.filename)
            bad += 1
    return 1 if bad else 0


def strip64(extra):
    # The Zip64 field holds offsets, which move; every other field must stay.
    fields, i = [], 0
    while i + 4 <= len(extra):
        tag, size = struct.unpack("<HH", extra[i:i + 4])
        if tag != 1:
            fields.append(extra[i:i + 4 + size])
        i += 4 + size
    return b"".join(fields)


def main():
    if sys.argv[1] == "make":
        MAKERS[sys.argv[2]](sys.argv[3])
        return 0
    if sys.argv[1] == "same":
        return same(sys.argv[2], sys.argv[3])
    if sys.argv[1] == "raw":
        rest = sys.argv[4:]
        raw(sys.argv[2], int(sys.argv[3]), [rest[i:i + 4] for i in range(0, len(rest), 4)])
        return 0
    if sys.argv[1] == "stream":
        entry = zipfile.ZipFile(sys.argv[2]).getinfo(sys.argv[3])
        with open(sys.argv[4], "wb") as f:
            f.write(raw_data(sys.argv[2], entry))
        return 0
    if sys.argv[1] == "names":
        for name in zipfile.ZipFile(sys.argv[2]).namelist():
            print(name)
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
