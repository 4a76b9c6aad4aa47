#!/usr/bin/env python3
"""The release built twice is the same byte for byte: scripts/package.py
writes the checkout's dist/ from its builds (as scripts/package does after
scripts/build), then the checkout is copied as it stands (build/, dist/
and .git left out) into SECOND, whose three presets build their release
targets alone, and package.py writes SECOND's dist/ with the same
SOURCE_DATE_EPOCH. Every file of one dist/ must be in the other with the
same bytes, SHA256SUMS must pass sha256sum -c in each, and no file of the
release, nor any file in its zip or package, may hold either folder's
path.

  reproducible_check.py SECOND

SECOND is emptied first; it stays afterwards, to look into.
Exit status: 0 the same, 1 a difference or a failure.
"""
import io
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import package  # noqa: E402

PRESETS = ("mingw-x86", "mingw-amd64", "host")
JOBS = "4"
LEFT_OUT = ("build", "dist", ".git", "__pycache__")


class Failure(Exception):
    pass


def run(argv, cwd, env=None, log=None):
    proc = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = proc.stdout.decode("utf-8", "replace")
    if log:
        with open(log, "a") as f:
            f.write("$ %s\n%s" % (" ".join(argv), out))
    if proc.returncode != 0:
        raise Failure("%s in %s failed (%d):\n%s"
                      % (" ".join(argv), cwd, proc.returncode, out[-4000:]))
    return out


def copy_checkout(second):
    shutil.rmtree(second, ignore_errors=True)

    def ignore(folder, names):
        return [n for n in names if folder == ROOT and n in LEFT_OUT
                or n == "__pycache__"]
    # Files of new times, so that a time taken from a source file shows.
    shutil.copytree(ROOT, second, symlinks=True, ignore=ignore,
                    copy_function=shutil.copy)


def build_release(second, log):
    for preset in PRESETS:
        run(["cmake", "--preset", preset], second, log=log)
        run(["cmake", "--build", "--preset", preset, "--target", "release",
             "-j", JOBS], second, log=log)


def package_release(root, epoch, log):
    env = dict(os.environ)
    if epoch is not None:
        env["SOURCE_DATE_EPOCH"] = str(epoch)
    run([sys.executable, os.path.join(root, "scripts", "package.py")], root,
        env=env, log=log)


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def compare(first, second):
    problems = []
    files_a = set(package.dist_files(first)) | {package.SUMS}
    files_b = set(package.dist_files(second)) | {package.SUMS}
    for rel in sorted(files_a - files_b):
        problems.append("%s: only in the first build" % rel)
    for rel in sorted(files_b - files_a):
        problems.append("%s: only in the second build" % rel)
    for rel in sorted(files_a & files_b):
        with open(os.path.join(first, rel), "rb") as f:
            a = f.read()
        with open(os.path.join(second, rel), "rb") as f:
            b = f.read()
        if a != b:
            problems.append("%s: %d and %d bytes, first difference at offset "
                            "%d" % (rel, len(a), len(b),
                                    first_difference(a, b)))
    return problems


def payloads(dist):
    """(name, bytes) of every file of dist, and of every file in its zips
    and Debian packages, as they unpack."""
    for rel in package.dist_files(dist):
        with open(os.path.join(dist, rel), "rb") as f:
            data = f.read()
        yield rel, data
        if rel.endswith(".zip"):
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                for name in z.namelist():
                    yield "%s:%s" % (rel, name), z.read(name)
        elif rel.endswith(".deb"):
            tar = subprocess.run(["dpkg-deb", "--fsys-tarfile",
                                  os.path.join(dist, rel)],
                                 stdout=subprocess.PIPE, check=True).stdout
            with tarfile.open(fileobj=io.BytesIO(tar)) as t:
                for member in t.getmembers():
                    if member.isfile():
                        yield ("%s:%s" % (rel, member.name),
                               t.extractfile(member).read())


def pe_times(data):
    """The time stamps of a PE image that a link may fill in, as (where,
    value): the file header's, and those of the export, resource and debug
    directories. None for data that is no PE image."""
    u16 = lambda at: struct.unpack_from("<H", data, at)[0]  # noqa: E731
    u32 = lambda at: struct.unpack_from("<I", data, at)[0]  # noqa: E731
    if data[:2] != b"MZ" or len(data) < 0x40:
        return None
    pe = u32(0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    coff = pe + 4
    sections, optional_size = u16(coff + 2), u16(coff + 16)
    optional = coff + 20
    directories = optional + (96 if u16(optional) == 0x10B else 112)
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            entry = table + 40 * i
            size, start, raw = u32(entry + 8), u32(entry + 12), u32(entry + 20)
            if start <= rva < start + size:
                return raw + rva - start
        return None

    times = [("file header", u32(coff + 4))]
    for index, name in ((0, "export directory"), (2, "resource directory")):
        rva = u32(directories + 8 * index)
        if rva and offset(rva) is not None:
            times.append((name, u32(offset(rva) + 4)))
    rva, size = u32(directories + 48), u32(directories + 52)
    if rva and offset(rva) is not None:
        for i in range(size // 28):
            times.append(("debug directory entry %d" % i,
                          u32(offset(rva) + 28 * i + 4)))
    return times


def link_times(dist):
    """PE images of the release, and in its zip, with a time stamp."""
    return ["%s: a link time in its %s (%d)" % (name, where, value)
            for name, data in payloads(dist)
            for where, value in (pe_times(data) or []) if value]


def build_paths(dist, roots):
    """Files that name a checkout's folder, in UTF-8 or UTF-16."""
    needles = []
    for root in roots:
        needles += [root.encode(), root.encode("utf-16-le")]
    return ["%s holds the build path %s" % (name, root)
            for name, data in payloads(dist)
            for root in roots
            if any(n in data for n in needles)]


def sums_check(dist):
    proc = subprocess.run(["sha256sum", "--check", "--strict", "--quiet",
                           package.SUMS], cwd=dist, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    problems = []
    if proc.returncode != 0:
        problems.append("sha256sum -c in %s:\n%s"
                        % (dist, proc.stdout.decode("utf-8", "replace")))
    with open(os.path.join(dist, package.SUMS)) as f:
        listed = [line.split("  ", 1)[1].rstrip("\n") for line in f]
    if listed != package.dist_files(dist):
        problems.append("%s/%s lists %s; dist/ holds %s"
                        % (dist, package.SUMS, listed,
                           package.dist_files(dist)))
    return problems


def main():
    second = os.path.abspath(sys.argv[1])
    log = second + ".log"
    if os.path.exists(log):
        os.remove(log)
    epoch = package.source_date_epoch(ROOT)
    started = time.monotonic()
    try:
        # The first: the checkout's own builds, SOURCE_DATE_EPOCH as
        # package.py finds it.
        package_release(ROOT, None, log)
        copy_checkout(second)
        build_release(second, log)
        package_release(second, epoch, log)
    except Failure as e:
        print("FAIL %s\n(all output in %s)" % (e, log))
        return 1
    first_dist = os.path.join(ROOT, "dist")
    second_dist = os.path.join(second, "dist")
    problems = compare(first_dist, second_dist)
    problems += sums_check(first_dist) + sums_check(second_dist)
    problems += build_paths(first_dist, [ROOT, second])
    problems += link_times(first_dist)
    print("%d files in dist/, built again in %s in %.0f s"
          % (len(package.dist_files(first_dist)) + 1, second,
             time.monotonic() - started))
    for line in problems:
        print("FAIL " + line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
