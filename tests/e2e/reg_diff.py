#!/usr/bin/env python3
"""The host back end's in-memory registry against Windows' own (Wine's).

  reg_diff.py [--state DIR] [--fixtures DIR] [--helpers DIR] [--all]

Runs in the Wine environment of e2e.py (its setup must have run). Removes
whatever an earlier run left (the keys the fixtures name, and every
subkey of HKEY_USERS with "QuorvenRegDiff" in its name), lists Wine's own
subkeys of HKEY_USERS, imports every .reg file of the fixtures directory
with regedit, runs reg_diff.exe (tests/wine), which loads the same files
into the model and makes the same calls on both, and removes the keys
again. Work files and the full report stay in STATE/reg_diff.
Exit status: 0 all agree, 1 a disagreement, 2 the test cannot run.
"""
import argparse
import glob
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from e2e import (DEFAULT_STATE, SOURCE_DIR, reg_keys, removal,  # noqa: E402
                 write_reg_file)
from wine_env import REG_HEADER, EnvError, WineEnv, unix_to_windows  # noqa

DEFAULT_FIXTURES = os.path.join(SOURCE_DIR, "tests", "fixtures", "registry")
DEFAULT_HELPERS = os.path.join(SOURCE_DIR, "build", "mingw-x86")
MARK = "quorvenregdiff"  # in every HKEY_USERS name of the fixtures


def ansi_text(data):
    """Windows-1252 bytes as Windows decodes them: the five bytes that the
    code page leaves out stand for the C1 controls of the same number."""
    return "".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D)
                   else bytes([b]).decode("cp1252") for b in data)


def reg_text(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le")
    return ansi_text(data)


def write_removal(path, keys):
    write_reg_file(path, REG_HEADER + "\n\n" + removal(keys))


class RegDiff:
    def __init__(self, args):
        self.env = WineEnv(args.state)
        self.fixtures = sorted(glob.glob(os.path.join(args.fixtures, "*.reg")))
        self.exe = os.path.join(args.helpers, "reg_diff.exe")
        self.all = args.all
        self.work = os.path.join(self.env.state_dir, "reg_diff")

    def wine(self, args, name, timeout=60):
        out = os.path.join(self.work, name)
        rc, _ = self.env.run(["wine", self.exe] + args, out, timeout)
        if rc is None:
            raise EnvError("reg_diff.exe did not end within %d s, see %s"
                           % (timeout, out))
        return rc, out

    def list_users(self, name):
        path = os.path.join(self.work, name)
        rc, out = self.wine(["--list-users", unix_to_windows(path)],
                            name + ".out")
        if rc != 0:
            raise EnvError("reg_diff.exe --list-users failed (%d), see %s"
                           % (rc, out))
        with open(path, "rb") as f:
            return path, [ansi_text(line) for line in f.read().splitlines()]

    def run(self):
        self.env.require_running()
        if not os.path.isfile(self.exe):
            raise EnvError("no %s: build the mingw-x86 preset first" % self.exe)
        if not self.fixtures:
            raise EnvError("no .reg files to compare")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)

        keys = [key for path in self.fixtures for key in reg_keys(reg_text(path))]
        _, before = self.list_users("users-before.txt")
        keys += ["HKEY_USERS\\" + name for name in before if MARK in name.lower()]
        remove = os.path.join(self.work, "remove.reg")
        write_removal(remove, keys)

        self.env.regedit(remove, os.path.join(self.work, "regedit-clear.out"))
        try:
            users, _ = self.list_users("users.txt")
            for n, path in enumerate(self.fixtures):
                self.env.regedit(path, os.path.join(
                    self.work, "regedit-import-%d.out" % n))
            rc, out = self.wine(
                (["--all"] if self.all else []) + [unix_to_windows(users)]
                + [unix_to_windows(path) for path in self.fixtures],
                "reg_diff.out")
        finally:
            self.env.regedit(remove, os.path.join(self.work, "regedit-remove.out"))

        with open(out, "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
        if rc == 0:
            print(lines[-1] if lines else "reg_diff.exe printed nothing")
            return 0
        shown = [line for line in lines if not line.startswith("same ")]
        print("\n".join(shown[:60]))
        if len(shown) > 60:
            print("... %d lines more in %s" % (len(shown) - 60, out))
        print("(exit %d; work directory %s)" % (rc, self.work))
        return 1 if rc == 1 else 2


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", default=DEFAULT_STATE,
                        help="state directory of the Wine environment")
    parser.add_argument("--fixtures", default=DEFAULT_FIXTURES)
    parser.add_argument("--helpers", default=DEFAULT_HELPERS,
                        help="directory with reg_diff.exe")
    parser.add_argument("--all", action="store_true",
                        help="report every call, not just the disagreements")
    args = parser.parse_args()
    try:
        return RegDiff(args).run()
    except EnvError as e:
        print("reg_diff: %s" % e)
        return 2


if __name__ == "__main__":
    sys.exit(main())
