#!/usr/bin/env python3
"""Writes the release zip, Quorven-VERSION.zip, from what scripts/build
made. Its folders are those of an NSIS installation, so that unpacking it
over one installs the plug-in as NSIS's own are installed:

  Plugins/FLAVOUR/Quorven.dll  for x86-ansi, x86-unicode, amd64-unicode
  Bin/quorven.exe              the list authors' tool, beside makensis.exe
  Include/Quorven.nsh
  Docs/Quorven/                the authors' references and the licence
  Examples/Quorven/            the example scripts, lists and registry

  package.py [--version-file FILE] [--out DIR]

VERSION is project()'s in CMakeLists.txt, which every configure writes
into BUILD/version.txt (default: that of the host build). The zip goes into
DIR (default: dist/); its path is printed.
"""
import argparse
import os
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FLAVOURS = ("x86-ansi", "x86-unicode", "amd64-unicode")

# (path in the checkout, path in the zip)
CONTENTS = (
    [(os.path.join("dist", "Plugins", f, "Quorven.dll"),
      "Plugins/%s/Quorven.dll" % f) for f in FLAVOURS]
    + [("include/Quorven.nsh", "Include/Quorven.nsh"),
       ("docs/installer-authors.md", "Docs/Quorven/installer-authors.md"),
       ("docs/list-authors.md", "Docs/Quorven/list-authors.md"),
       ("LICENSE", "Docs/Quorven/LICENSE.txt"),
       (os.path.join("build", "mingw-x86", "windows_tool", "quorven.exe"),
        "Bin/quorven.exe")])
EXAMPLES = "examples"
# Scripts, lists and registry files; not an installer built beside them.
EXAMPLE_KINDS = (".nsi", ".ini", ".reg")

# The same inputs give the same zip: every entry carries this date.
ENTRY_DATE = (2026, 1, 1, 0, 0, 0)


def contents():
    files = list(CONTENTS)
    for name in sorted(os.listdir(os.path.join(ROOT, EXAMPLES))):
        if not name.endswith(EXAMPLE_KINDS):
            continue
        files.append((os.path.join(EXAMPLES, name),
                      "Examples/Quorven/" + name))
    return files


def read_version(path):
    try:
        with open(path) as f:
            version = f.read().strip()
    except OSError:
        sys.exit("package: no %s (configure the host preset first)" % path)
    if not version:
        sys.exit("package: %s is empty" % path)
    return version


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version-file",
                        default=os.path.join(ROOT, "build", "host",
                                             "version.txt"))
    parser.add_argument("--out", default=os.path.join(ROOT, "dist"))
    args = parser.parse_args()
    version = read_version(args.version_file)
    files = contents()
    missing = [src for src, _ in files
               if not os.path.isfile(os.path.join(ROOT, src))]
    if missing:
        sys.exit("package: missing %s (run scripts/build)"
                 % ", ".join(missing))
    os.makedirs(args.out, exist_ok=True)
    zip_path = os.path.join(args.out, "Quorven-%s.zip" % version)
    partial = zip_path + ".partial"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as z:
        for src, name in files:
            with open(os.path.join(ROOT, src), "rb") as f:
                data = f.read()
            info = zipfile.ZipInfo(name, ENTRY_DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    os.replace(partial, zip_path)
    print(zip_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
