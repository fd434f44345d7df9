#!/usr/bin/env python3
"""Archives shaped like Java ones, for the unattended run's test and benchmark.

Each archive is a tree of 200 to 2,000 entries under namespaced packages (com/, org/,
META-INF/maven/...), with stored directory entries, so that most directories hold only
subdirectories, as in real Java archives, wheels and office documents. Some archives carry
the antivirus test file deep in a package; some (when asked) are damaged beyond reading.

    java_archives.py DIR COUNT [--seed N] [--infected N] [--damaged N] [--min N] [--max N]

Prints, one per line, each archive's name, its entry count and "infected" or "damaged" where
it is one.
"""
import argparse
import os
import random
import zipfile

EICAR = rb"X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"

WORDS = ["acme", "util", "core", "io", "net", "text", "json", "xml", "cache", "model", "impl",
         "spi", "api", "internal", "config", "event", "stream", "codec", "http", "pool"]


ALPHABET = b"abcdefghijklmnopqrstuvwxyz()<>;/LI\x00\x01\x07"
TABLE = bytes(ALPHABET[i % len(ALPHABET)] for i in range(256))


def class_bytes(rng, size):
    # A class file's magic, then bytes that compress about as code does.
    return b"\xca\xfe\xba\xbe\x00\x00\x00\x34" + rng.randbytes(size).translate(TABLE)


def make_archive(path, rng, entries, infected):
    group = rng.choice(["com", "org", "net", "io"])
    vendor = rng.choice(WORDS)
    product = rng.choice(WORDS) + str(rng.randrange(100))
    packages = []
    for _ in range(max(3, entries // 40)):
        depth = rng.randrange(1, 4)
        packages.append("/".join([group, vendor, product] + rng.sample(WORDS, depth)))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("META-INF/", b"")
        z.writestr("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\nCreated-By: 17\r\n\r\n")
        maven = "META-INF/maven/%s.%s/%s/" % (group, vendor, product)
        for d in ("META-INF/maven/", "META-INF/maven/%s.%s/" % (group, vendor), maven):
            z.writestr(d, b"")
        z.writestr(maven + "pom.xml", b"<project><modelVersion>4.0.0</modelVersion></project>\n")
        z.writestr(maven + "pom.properties", b"version=1.0\n")
        written = {"META-INF/", "META-INF/maven/"}
        count = 6
        while count < entries:
            package = rng.choice(packages)
            parts = package.split("/")
            for i in range(1, len(parts) + 1):
                d = "/".join(parts[:i]) + "/"
                if d not in written:
                    written.add(d)
                    z.writestr(d, b"")
                    count += 1
            name = "%s/%s%d.class" % (package, rng.choice(WORDS).capitalize(), count)
            z.writestr(name, class_bytes(rng, rng.randrange(200, 3000)))
            count += 1
        if infected:
            z.writestr(rng.choice(packages) + "/Payload.class", EICAR)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("directory")
    parser.add_argument("count", type=int)
    parser.add_argument("--seed", type=int, default=29)
    parser.add_argument("--infected", type=int, default=3)
    parser.add_argument("--damaged", type=int, default=0)
    parser.add_argument("--min", type=int, default=200)
    parser.add_argument("--max", type=int, default=2000)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.directory, exist_ok=True)
    infected = set(rng.sample(range(args.count), min(args.infected, args.count)))
    healthy = [i for i in range(args.count) if i not in infected]
    damaged = set(rng.sample(healthy, min(args.damaged, len(healthy))))
    for i in range(args.count):
        name = "LIB%03d.ZIP" % i
        path = os.path.join(args.directory, name)
        entries = rng.randrange(args.min, args.max + 1)
        make_archive(path, rng, entries, i in infected)
        kind = ""
        if i in infected:
            kind = " infected"
        if i in damaged:
            # The central directory cut away: no reader takes it.
            with open(path, "r+b") as f:
                f.truncate(os.path.getsize(path) // 2)
            kind = " damaged"
        print("%s %d%s" % (name, entries, kind))


if __name__ == "__main__":
    main()
