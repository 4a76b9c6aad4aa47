#!/usr/bin/env python3
"""Writes the release into dist/ from what scripts/build made:

  Quorven-VERSION.zip        laid out as an NSIS folder (LAYOUT below), so
                             that unpacking it over one installs the
                             plug-in as NSIS's own are installed
  quorven_VERSION_ARCH.deb   the Linux tool and its man page, by CPack
                             (cmake/DebianPackage.cmake) from the host build
  SHA256SUMS                 every other file of dist/, the DLLs of
                             dist/Plugins included, in sha256sum -c's format

  package.py [STEP...] [--version-file FILE] [--host-build DIR] [--out DIR]

STEP is zip, deb or sums (default: all three, in that order). VERSION is
project()'s in CMakeLists.txt, which every configure writes into
BUILD/version.txt (default: that of the host build, --host-build, default
build/host). The zip and the package go into DIR (default: dist/); the
sums are always those of dist/. Each path written is printed.

Two runs on one commit write the same bytes, wherever the checkout lies:
every time stamp in the zip and the package is SOURCE_DATE_EPOCH, from the
environment or else the time of the checkout's last commit (git log -1
--format=%ct); outside a git checkout of its own (a source tree without its
history, even one unpacked inside another repository), without
SOURCE_DATE_EPOCH, it stops and asks for it rather than take a time of its
own. Entries go in by name
with fixed modes.
"""
import argparse
import glob
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DIST = os.path.join(ROOT, "dist")
FLAVOURS = ("x86-ansi", "x86-unicode", "amd64-unicode")
SUMS = "SHA256SUMS"
STEPS = ("zip", "deb", "sums")

# (path in the checkout, path in the zip)
CONTENTS = (
    [(os.path.join("dist", "Plugins", f, "Quorven.dll"),
      "Plugins/%s/Quorven.dll" % f) for f in FLAVOURS]
    + [("include/Quorven.nsh", "Include/Quorven.nsh"),
       ("docs/installer-authors.md", "Docs/Quorven/installer-authors.md"),
       ("docs/list-authors.md", "Docs/Quorven/list-authors.md"),
       ("docs/release/README.txt", "Docs/Quorven/README.txt"),
       ("docs/quorven-problem-matcher.json",
        "Docs/Quorven/quorven-problem-matcher.json"),
       ("CHANGES.txt", "Docs/Quorven/CHANGES.txt"),
       ("LICENSE", "Docs/Quorven/LICENSE.txt"),
       (os.path.join("build", "mingw-x86", "windows_tool", "quorven.exe"),
        "Bin/quorven.exe")])
EXAMPLES = "examples"
# Scripts, lists and registry files; not an installer built beside them.
EXAMPLE_KINDS = (".nsi", ".ini", ".reg")

# Where everything is, for Docs/Quorven/README.txt (its @LAYOUT@): a path
# in the zip, or a folder ending in "/", and what it holds. Every entry of
# the zip falls under one of them, and each names at least one entry.
LAYOUT = [
    ("Plugins/x86-unicode/Quorven.dll",
     "the plug-in for Unicode installers, NSIS 3's default"),
    ("Plugins/x86-ansi/Quorven.dll",
     'the plug-in for ANSI installers ("Unicode false")'),
    ("Plugins/amd64-unicode/Quorven.dll",
     'the plug-in for 64-bit installers ("Target amd64-unicode")'),
    ("Bin/quorven.exe",
     "the list authors' tool for Windows, beside makensis.exe: quorven run, "
     "quorven lint"),
    ("Include/Quorven.nsh", "the macros for installer scripts"),
    ("Examples/Quorven/",
     "example installers, their lists and the registry they are meant for"),
    ("Docs/Quorven/",
     "this file, the guides, the changes, the licence and the lint's "
     "problem matcher for GitHub Actions"),
]

# The guides in the zip speak of the zip's own folders. What a checkout
# has and the zip has not goes between a line "<!-- checkout -->" and a
# line "<!-- /checkout -->" (invisible in rendered Markdown); the rest is
# rewritten by these rules, (pattern, replacement), in order.
DOC_REWRITES = [
    # A makensis line builds from the NSIS folder the zip was unpacked
    # over, which has the plug-ins where makensis looks.
    (re.compile(r"-DPLUGIN_DIR=\S+ "), ""),
    (re.compile(r"(?<![\w-])examples/"), "Examples/Quorven/"),
    (re.compile(r"(?<![\w-])include/Quorven\.nsh"), "Include/Quorven.nsh"),
    (re.compile(r"(?<![\w-])docs/quorven-problem-matcher\.json"),
     "Docs/Quorven/quorven-problem-matcher.json"),
]
CHECKOUT_BLOCK = re.compile(r"^<!-- checkout -->\n.*?^<!-- /checkout -->\n",
                            re.DOTALL | re.MULTILINE)
# What no text of the zip may name once rewritten: folders and options that
# only a checkout has.
CHECKOUT_PATHS = re.compile(
    r"(?<![\w-])(?:examples|docs|dist|build|scripts|tests|include|cmake)/"
    r"|-DPLUGIN_DIR|cmake --|<!-- /?checkout -->")
TEXT_KINDS = (".md", ".txt")


class PackageError(Exception):
    pass


def source_date_epoch(root=ROOT, environ=os.environ):
    """The time of every entry, in seconds since 1970 (UTC)."""
    value = environ.get("SOURCE_DATE_EPOCH")
    if value is not None:
        if not re.fullmatch(r"[0-9]+", value):
            raise PackageError("SOURCE_DATE_EPOCH=%r is no number of seconds"
                               % value)
        return int(value)
    def git(*args):
        try:
            proc = subprocess.run(["git", "-C", root] + list(args),
                                  stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        except OSError:
            return ""
        return proc.stdout.decode().strip() if proc.returncode == 0 else ""
    # The checkout's own history, not that of a repository around a source
    # tree unpacked inside it.
    top = git("rev-parse", "--show-toplevel")
    own = top and os.path.realpath(top) == os.path.realpath(root)
    out = git("log", "-1", "--format=%ct") if own else ""
    if not re.fullmatch(r"[0-9]+", out):
        raise PackageError(
            "%s is no git checkout with a commit: set SOURCE_DATE_EPOCH to "
            "the release's time in seconds since 1970 (that of its commit, "
            "git log -1 --format=%%ct), so that every build of it writes the "
            "same files" % root)
    return int(out)


def zip_date(epoch):
    """A zip entry's date: UTC, in the two-second steps of its format, and
    no earlier than 1980, where the format starts."""
    t = time.gmtime(max(epoch, 315532800))
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min,
            t.tm_sec - t.tm_sec % 2)


def contents(root=ROOT):
    files = list(CONTENTS)
    for name in sorted(os.listdir(os.path.join(root, EXAMPLES))):
        if not name.endswith(EXAMPLE_KINDS):
            continue
        files.append((os.path.join(EXAMPLES, name),
                      "Examples/Quorven/" + name))
    return sorted(files, key=lambda f: f[1])


def layout_text(names):
    """The lines of README.txt's @LAYOUT@; refuses an entry that no line
    covers, and a line that covers none."""
    def covers(where, name):
        return name.startswith(where) if where.endswith("/") else name == where
    stray = [n for n in names if not any(covers(w, n) for w, _ in LAYOUT)]
    empty = [w for w, _ in LAYOUT if not any(covers(w, n) for n in names)]
    if stray or empty:
        raise PackageError(
            "scripts/package.py's LAYOUT does not match the zip: %s"
            % "; ".join(["%s is in no line" % n for n in stray]
                        + ["%s names nothing" % w for w in empty]))
    return "\n".join("  %s\n      %s" % line for line in LAYOUT)


def zip_text(text, name, version, names):
    """A text file as the zip holds it: the guides rewritten to the zip's
    paths, README.txt's fields filled in; refused if a checkout path
    remains."""
    text = CHECKOUT_BLOCK.sub("", text)
    for pattern, replacement in DOC_REWRITES:
        text = pattern.sub(replacement, text)
    text = text.replace("@VERSION@", version)
    if "@LAYOUT@" in text:
        text = text.replace("@LAYOUT@", layout_text(names))
    left = ["%s:%d: %s" % (name, text.count("\n", 0, m.start()) + 1,
                           m.group(0))
            for m in CHECKOUT_PATHS.finditer(text)]
    if left:
        raise PackageError("what only a checkout has, in the zip's text:\n  "
                           + "\n  ".join(left))
    return text


def newest_changes(text, version):
    """CHANGES.txt begins with the release it comes with: its first heading
    of a version must be this one's."""
    found = re.search(r"^([0-9]+\.[0-9]+\.[0-9]+)\s*$", text, re.MULTILINE)
    newest = found.group(1) if found else None
    if newest != version:
        raise PackageError("CHANGES.txt's newest entry is %s, not %s: say "
                           "what %s changes" % (newest, version, version))


def write_zip(root, out, version, epoch):
    files = contents(root)
    missing = [src for src, _ in files
               if not os.path.isfile(os.path.join(root, src))]
    if missing:
        raise PackageError("missing %s (run scripts/build)"
                           % ", ".join(missing))
    names = [name for _, name in files]
    zip_path = os.path.join(out, "Quorven-%s.zip" % version)
    partial = zip_path + ".partial"
    date = zip_date(epoch)
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED,
                         compresslevel=9) as z:
        for src, name in files:
            with open(os.path.join(root, src), "rb") as f:
                data = f.read()
            if src == "CHANGES.txt":
                newest_changes(data.decode("utf-8"), version)
            if name.endswith(TEXT_KINDS):
                data = zip_text(data.decode("utf-8"), name, version,
                                names).encode("utf-8")
            info = zipfile.ZipInfo(name, date)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # the modes below are Unix ones
            info.external_attr = (stat.S_IFREG | 0o644) << 16
            z.writestr(info, data, compresslevel=9)
    os.replace(partial, zip_path)
    return zip_path


def write_deb(host_build, out, version, epoch):
    """CPack's DEB generator on the host build's CPackConfig.cmake."""
    config = os.path.join(host_build, "CPackConfig.cmake")
    if not os.path.isfile(config):
        raise PackageError("no %s (configure the host preset first)" % config)
    # A staging folder of each run's own: two may run at once.
    work = tempfile.mkdtemp(prefix="deb-", dir=host_build)
    try:
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
        proc = subprocess.run(["cpack", "--config", config, "-G", "DEB",
                               "-B", work], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        made = glob.glob(os.path.join(work, "quorven_%s_*.deb" % version))
        if proc.returncode != 0 or len(made) != 1:
            raise PackageError("cpack failed (%d):\n%s" % (
                proc.returncode, proc.stdout.decode("utf-8", "replace")))
        deb = os.path.join(out, os.path.basename(made[0]))
        shutil.move(made[0], deb)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return deb


def dist_files(dist):
    """Every file below dist, as sorted '/'-separated relative paths,
    SHA256SUMS itself left out."""
    found = []
    for folder, _, names in os.walk(dist):
        for name in names:
            rel = os.path.relpath(os.path.join(folder, name), dist)
            found.append(rel.replace(os.sep, "/"))
    return sorted(f for f in found if f != SUMS)


def write_sums(dist):
    lines = []
    for rel in dist_files(dist):
        with open(os.path.join(dist, rel), "rb") as f:
            lines.append("%s  %s\n" % (hashlib.sha256(f.read()).hexdigest(),
                                       rel))
    path = os.path.join(dist, SUMS)
    with open(path + ".partial", "w") as f:
        f.writelines(lines)
    os.replace(path + ".partial", path)
    return path


def read_version(path):
    try:
        with open(path) as f:
            version = f.read().strip()
    except OSError:
        raise PackageError("no %s (configure the host preset first)" % path)
    if not version:
        raise PackageError("%s is empty" % path)
    return version


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("steps", nargs="*", metavar="STEP")
    parser.add_argument("--host-build", default=os.path.join(ROOT, "build",
                                                             "host"))
    parser.add_argument("--version-file")
    parser.add_argument("--out", default=DIST)
    args = parser.parse_args()
    steps = args.steps or list(STEPS)
    unknown = [s for s in steps if s not in STEPS]
    if unknown:
        parser.error("no step %s (steps: %s)" % (", ".join(unknown),
                                                 ", ".join(STEPS)))
    try:
        version = read_version(args.version_file or
                               os.path.join(args.host_build, "version.txt"))
        os.makedirs(args.out, exist_ok=True)
        if "zip" in steps or "deb" in steps:
            epoch = source_date_epoch()
        if "zip" in steps:
            print(write_zip(ROOT, args.out, version, epoch))
        if "deb" in steps:
            print(write_deb(args.host_build, args.out, version, epoch))
        if "sums" in steps:
            print(write_sums(DIST))
    except PackageError as e:
        sys.exit("package: %s" % e)
    return 0


if __name__ == "__main__":
    sys.exit(main())
