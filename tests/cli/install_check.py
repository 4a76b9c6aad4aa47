#!/usr/bin/env python3
"""cmake --install of the host build into a fresh prefix: the tool lands in
PREFIX/bin and runs from there with the project's version, and its man page
in PREFIX/share/man/man1, where it reads without roff warnings and names
every option that the tool's help names.

  install_check.py BUILD_DIR VERSION
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def run(argv):
    proc = subprocess.run(argv, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


def main():
    build, version = sys.argv[1:3]
    problems = []
    prefix = tempfile.mkdtemp(prefix="quorven-install-")
    try:
        rc, out = run(["cmake", "--install", build, "--prefix", prefix])
        if rc != 0:
            sys.exit("cmake --install failed (%d):\n%s" % (rc, out))
        tool = os.path.join(prefix, "bin", "quorven")
        man = os.path.join(prefix, "share", "man", "man1", "quorven.1")
        if not os.access(tool, os.X_OK):
            sys.exit("cmake --install put no quorven into %s/bin" % prefix)
        rc, out = run([tool, "--version"])
        if (rc, out) != (0, "quorven %s\n" % version):
            problems.append("%s --version: exit %d, %r; wanted 'quorven %s'"
                            % (tool, rc, out, version))
        if not os.path.isfile(man):
            problems.append("no man page at %s" % man)
        else:
            problems += check_man_page(tool, man)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    for line in problems:
        print(line)
    return 1 if problems else 0


def check_man_page(tool, man):
    problems = []
    if shutil.which("groff"):
        rc, out = run(["groff", "-man", "-ww", "-z", man])
        if rc != 0 or out.strip():
            problems.append("groff -man -ww on %s:\n%s" % (man, out))
    with open(man) as f:
        page = f.read().replace("\\-", "-")
    for command in ([], ["run"], ["lint"]):
        rc, help_text = run([tool] + command + ["--help"])
        for option in sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*",
                                            help_text))):
            if option not in page:
                problems.append("the man page lacks %s of 'quorven %s'"
                                % (option, " ".join(command + ["--help"])))
    return problems


if __name__ == "__main__":
    sys.exit(main())
