#!/usr/bin/env python3
"""The Debian package of the tool, made by scripts/package.py from the host
build, installed by dpkg into a throwaway root and run from there.

dpkg --root gives the install a database and a tree of its own in a
temporary folder: the package is unpacked and set up by dpkg itself, as on
a real install, but nothing of this machine's system is changed, whoever
runs the test (root or not, a developer's machine or CI's container).
Its dependencies cannot be installed there; they are checked against this
machine's own package database instead (read only), which is where the
installed tool finds its libraries when it runs.

  deb_check.py HOST_BUILD

Checks the control fields, the files and their modes, the man page
compressed as Debian's policy says (gzip -n: no name, no time), then runs
the installed quorven: --version, one check on the example list and
registry, and man -l on its page.
Exit status: 0 all well, 1 a failure.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
EXAMPLES = os.path.join(ROOT, "examples")
PACKAGE = os.path.join(ROOT, "scripts", "package.py")
# What quorven run QUORVEN answers on the example list and its registry
# (as the list authors' guide shows).
EXAMPLE_VERDICT = "ExampleVendor.Editor\n"

# name: mode of each file the package installs
FILES = {
    "usr/bin/quorven": 0o755,
    "usr/share/man/man1/quorven.1.gz": 0o644,
    "usr/share/doc/quorven/copyright": 0o644,
    "usr/share/doc/quorven/changelog.gz": 0o644,
}


def run(argv, **kw):
    proc = subprocess.run(argv, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    return (proc.returncode, proc.stdout.decode("utf-8", "replace"),
            proc.stderr.decode("utf-8", "replace"))


def control_fields(deb):
    rc, out, err = run(["dpkg-deb", "--field", deb])
    if rc != 0:
        raise SystemExit("dpkg-deb --field %s: %s" % (deb, err))
    fields, name = {}, None
    for line in out.splitlines():
        if line.startswith(" ") and name:
            fields[name] += "\n" + line
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def field_problems(fields, version):
    problems = []
    _, arch, _ = run(["dpkg", "--print-architecture"])
    wanted = {"Package": "quorven", "Version": version,
              "Architecture": arch.strip(), "Section": "devel"}
    for name, value in wanted.items():
        if fields.get(name) != value:
            problems.append("%s: %r; wanted %r" % (name, fields.get(name),
                                                   value))
    if not re.fullmatch(r"[^<>]+ <[^<>@\s]+@[^<>@\s]+>",
                        fields.get("Maintainer", "")):
        problems.append("Maintainer %r is no 'NAME <ADDRESS>'"
                        % fields.get("Maintainer"))
    summary, _, body = fields.get("Description", "").partition("\n")
    if not summary or "NSIS" not in body:
        problems.append("Description %r lacks a summary line or a body"
                        % fields.get("Description"))
    depends = [d.strip() for d in fields.get("Depends", "").split(",")
               if d.strip()]
    if not any(d.startswith("libcurl") for d in depends):
        problems.append("Depends %r lacks libcurl" % depends)
    problems += [p for d in depends for p in dependency_problems(d)]
    return problems


def dependency_problems(depend):
    """'NAME (OP VERSION)' against this machine's installed packages."""
    m = re.fullmatch(r"([a-z0-9][a-z0-9+.-]*)(?::\w+)?"
                     r"(?: \((<<|<=|=|>=|>>) ([^)]+)\))?", depend)
    if not m:
        return ["Depends: %r is no 'NAME (OP VERSION)'" % depend]
    name, op, version = m.groups()
    rc, installed, _ = run(["dpkg-query", "--show", "--showformat",
                            "${Version}", name])
    if rc != 0 or not installed:
        return ["Depends on %s, which this machine does not have" % name]
    if op:
        ops = {"<<": "lt", "<=": "le", "=": "eq", ">=": "ge", ">>": "gt"}
        rc, _, _ = run(["dpkg", "--compare-versions", installed, ops[op],
                        version])
        if rc != 0:
            return ["Depends on %s, and this machine has %s" % (depend,
                                                                installed)]
    return []


def gzip_problems(path):
    """gzip -n: no file name (FLG.FNAME) and no time (MTIME 0)."""
    with open(path, "rb") as f:
        header = f.read(10)
    if header[:2] != b"\x1f\x8b":
        return ["%s is not gzip" % path]
    problems = []
    if header[3] & 0x08:
        problems.append("%s keeps a file name (gzip without -n)" % path)
    if header[4:8] != b"\0\0\0\0":
        problems.append("%s keeps a time (gzip without -n)" % path)
    return problems


def installed_problems(root, version):
    problems = []
    for rel, mode in FILES.items():
        path = os.path.join(root, rel)
        if not os.path.isfile(path):
            problems.append("the package installs no /%s" % rel)
            continue
        if os.stat(path).st_mode & 0o7777 != mode:
            problems.append("/%s has mode %o; wanted %o"
                            % (rel, os.stat(path).st_mode & 0o7777, mode))
        if rel.endswith(".gz"):
            problems += gzip_problems(path)
    if problems:
        return problems
    with open(os.path.join(root, "usr/share/doc/quorven/copyright"),
              "rb") as f, open(os.path.join(ROOT, "LICENSE"), "rb") as g:
        if f.read() != g.read():
            problems.append("/usr/share/doc/quorven/copyright is not LICENSE")
    with gzip.open(os.path.join(root, "usr/share/doc/quorven/changelog.gz"),
                   "rt") as f:
        if not re.search(r"^%s$" % re.escape(version), f.read(), re.M):
            problems.append("changelog.gz has no entry for %s" % version)

    tool = os.path.join(root, "usr", "bin", "quorven")
    rc, out, err = run([tool, "--version"])
    if (rc, out) != (0, "quorven %s\n" % version):
        problems.append("installed quorven --version: exit %d, %r %r"
                        % (rc, out, err))
    rc, out, err = run([tool, "run", "QUORVEN", "instpage.ini", "--registry",
                        "example.reg"], cwd=EXAMPLES)
    if (rc, out) != (0, EXAMPLE_VERDICT):
        problems.append("installed quorven run QUORVEN on the example: exit "
                        "%d, %r %r; wanted %r" % (rc, out, err,
                                                  EXAMPLE_VERDICT))
    page = os.path.join(root, "usr/share/man/man1/quorven.1.gz")
    rc, out, err = run(["man", "--warnings", "-l", page],
                       env=dict(os.environ, MANWIDTH="80", MANPAGER="cat",
                                PAGER="cat"))
    if rc != 0 or err.strip() or not re.search(r"^NAME\n\s+quorven ", out,
                                               re.M):
        problems.append("man -l %s: exit %d, %r, begins %r"
                        % (page, rc, err, out[:200]))
    return problems


def main():
    host_build = os.path.abspath(sys.argv[1])
    with open(os.path.join(host_build, "version.txt")) as f:
        version = f.read().strip()
    work = tempfile.mkdtemp(prefix="quorven-deb-")
    try:
        rc, out, err = run([sys.executable, PACKAGE, "deb", "--host-build",
                            host_build, "--out", work])
        if rc != 0:
            print("package.py deb failed (%d):\n%s%s" % (rc, out, err))
            return 1
        deb = out.strip().splitlines()[-1]
        problems = field_problems(control_fields(deb), version)

        root = os.path.join(work, "root")
        admin = os.path.join(root, "var", "lib", "dpkg")
        for folder in ("updates", "info"):
            os.makedirs(os.path.join(admin, folder))
        open(os.path.join(admin, "status"), "w").close()
        rc, out, err = run(["dpkg", "--root=" + root,
                            "--log=" + os.path.join(work, "dpkg.log"),
                            "--force-not-root", "--force-depends",
                            # every file, whatever path-exclude this
                            # machine sets (slim images leave out man pages)
                            "--path-include=*",
                            "--install", deb])
        if rc != 0:
            problems.append("dpkg --install into %s: exit %d\n%s%s"
                            % (root, rc, out, err))
        else:
            rc, status, _ = run(["dpkg-query", "--admindir=" + admin,
                                 "--show", "--showformat",
                                 "${Status} ${Version}", "quorven"])
            if status != "install ok installed %s" % version:
                problems.append("dpkg-query in the throwaway root: %r"
                                % status)
            problems += installed_problems(root, version)
        print("%s: %s" % (os.path.basename(deb), "; ".join(
            "%s %s" % (k, v) for k, v in control_fields(deb).items()
            if k in ("Version", "Depends"))))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for line in problems:
        print("FAIL " + line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
