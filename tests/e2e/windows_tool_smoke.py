#!/usr/bin/env python3
"""quorven.exe under Wine, in the environment of e2e.py (its setup must have
run): the program from build/mingw-x86/windows_tool runs, takes names
beyond the code page from its UTF-16 command line, checks a list with
--registry as on Linux, checks one against the prefix's own registry in the
view of each flavour, prints what each export pops (QUORVEN4's boxes too)
as the Linux tool prints it, and fetches through WinINet with the reason of
a failure. The thorough comparisons with the Linux tool and with installers
are the tool's end-to-end cases; this only shows that the build works.

  windows_tool_smoke.py [--state DIR] [--version-file FILE] [--linux-tool P]

Exit status: 0 all well, 1 a failure, 2 the test cannot run.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from e2e import DEFAULT_STATE, SOURCE_DIR, reg_keys, removal  # noqa: E402
from wine_env import (REG_HEADER, EnvError, WineEnv,  # noqa: E402
                      start_list_server, stop_list_server, unix_to_windows)

TOOL = os.path.join(SOURCE_DIR, "build", "mingw-x86", "windows_tool",
                    "quorven.exe")
EXAMPLES = os.path.join(SOURCE_DIR, "examples")
EDITOR = "ExampleVendor.Editor\n"
# A list name and a .reg name that no single code page holds.
WIDE_LIST = "列表-Ωμέγα.ini"
WIDE_REG = "機械-регистр.reg"


class Smoke:
    def __init__(self, args):
        self.env = WineEnv(args.state)
        self.work = os.path.join(self.env.state_dir, "windows_tool")
        with open(args.version_file) as f:
            self.version = f.read().strip()
        self.linux_tool = args.linux_tool
        self.failures = []
        self.runs = 0

    def tool(self, argv):
        """(exit status, standard output, standard error) of one run."""
        self.runs += 1
        out = os.path.join(self.work, "run-%02d.txt" % self.runs)
        rc, _ = self.env.run(["wine", TOOL] + argv, out, 90, cwd=self.work)
        with open(out, "rb") as f:
            stdout = f.read()
        with open(out + ".err", "rb") as f:
            stderr = f.read()
        return rc, stdout, stderr

    def expect(self, what, argv, wanted, status=0):
        rc, stdout, stderr = self.tool(argv)
        print("%-44s exit %s: %r" % (what, rc, stdout[:120]))
        if rc != status or stdout != wanted.encode("utf-8"):
            self.failures.append(
                "%s: quorven %s: exit %s, printed %r (stderr %r); wanted "
                "exit %s, %r" % (what, " ".join(argv), rc, stdout, stderr,
                                 status, wanted))
        return stdout

    def run(self):
        self.env.require_running()
        if not os.path.isfile(TOOL):
            raise EnvError("no %s: build the mingw-x86 preset" % TOOL)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(os.path.join(self.work, "lists"))
        for name in ("instpage.ini", "example.reg"):
            shutil.copy(os.path.join(EXAMPLES, name), self.work)
        shutil.copy(os.path.join(EXAMPLES, "instpage.ini"),
                    os.path.join(self.work, "lists", "instpage.ini"))
        shutil.copy(os.path.join(EXAMPLES, "instpage.ini"),
                    os.path.join(self.work, WIDE_LIST))
        shutil.copy(os.path.join(EXAMPLES, "example.reg"),
                    os.path.join(self.work, WIDE_REG))

        # Bytes as on Linux: one LF a line, no CR.
        self.expect("--version", ["--version"], "quorven %s\n" % self.version)
        for flavour in ("x86-ansi", "x86-unicode", "amd64-unicode"):
            self.expect("--registry, " + flavour,
                        ["run", "QUORVEN", "instpage.ini", "--registry",
                         "example.reg", "--flavour", flavour], EDITOR)
        self.expect("a .reg file that is missing", ["run", "QUORVEN",
                    "instpage.ini", "--registry", "missing.reg"], "", 2)
        # file URLs name the list as Windows paths do: a drive's, this
        # machine's (localhost), percent-encoded.
        folder = unix_to_windows(self.work).replace("\\", "/")
        for what, url in (
                ("file:///DRIVE:/...", "file:///%s/instpage.ini" % folder),
                ("file://DRIVE:/...", "file://%s/instpage.ini" % folder),
                ("file://localhost/DRIVE:/...",
                 "file://localhost/%s/instpage.ini" % folder),
                ("file URL, percent-encoded",
                 "file:///%s/%%69nstpage.ini" % folder)):
            self.expect(what, ["run", "QUORVEN", url, "--registry",
                               "example.reg"], EDITOR)

        # Each export, QUORVEN4's boxes among them, as the Linux tool prints
        # it; the first box names the list's path, which is each system's.
        shutil.copy(os.path.join(EXAMPLES, "resetpage.ini"), self.work)
        own_path = re.compile(rb"^box 1: .*resetpage\.ini$", re.M)
        for export, list_name in (("QUORVEN", "instpage.ini"),
                                  ("QUORVEN2", "instpage.ini"),
                                  ("QUORVEN3", "instpage.ini"),
                                  ("QUORVEN4", "resetpage.ini")):
            argv = ["run", export, list_name, "--registry", "example.reg",
                    "--today", "20260101", "--flavour", "x86-unicode"]
            linux = subprocess.run([self.linux_tool] + argv, cwd=self.work,
                                   stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
            rc, stdout, stderr = self.tool(argv)
            wanted = own_path.sub(b"box 1: LIST", linux.stdout)
            got = own_path.sub(b"box 1: LIST", stdout)
            print("%-44s exit %s: %r" % (export + " as on Linux", rc,
                                          got[:120]))
            if rc != linux.returncode or got != wanted or not got:
                self.failures.append(
                    "quorven %s: exit %s, %r (stderr %r); the Linux tool "
                    "exit %s, %r" % (" ".join(argv), rc, got, stderr,
                                     linux.returncode, wanted))

        # Names beyond the code page, opened through their UTF-16 form, and
        # the list's name given back as it is.
        rc, stdout, stderr = self.tool(
            ["run", "QUORVEN", WIDE_LIST, "--registry", WIDE_REG,
             "--flavour", "x86-unicode", "--json"])
        try:
            document = json.loads(stdout.decode("utf-8"))
        except ValueError:
            document = {}
        print("%-44s exit %s: list %r, pops %r" % (
            "names beyond the code page", rc, document.get("list"),
            document.get("pops")))
        if rc != 0 or document.get("list") != WIDE_LIST or \
                document.get("pops") != ["ExampleVendor.Editor"]:
            self.failures.append("names beyond the code page: exit %s, %r "
                                 "(stderr %r)" % (rc, stdout, stderr))

        # The prefix's registry, without --registry: the Editor in the
        # 32-bit view only, which the x86 flavours read and amd64-unicode
        # reads after SetRegView 32.
        with open(os.path.join(self.work, "example.reg"),
                  encoding="utf-8") as f:
            example = f.read()
        clear_path = os.path.join(self.work, "clear.reg")
        with open(clear_path, "w") as f:
            f.write(REG_HEADER + "\n\n" + removal(reg_keys(example)))
        http = None
        try:
            for view in (32, 64):
                self.env.regedit(clear_path, view=view)
            self.env.regedit(os.path.join(self.work, "example.reg"), view=32)
            for what, options, wanted in (
                    ("machine registry, x86-ansi", [], EDITOR),
                    ("machine registry, x86-unicode",
                     ["--flavour", "x86-unicode"], EDITOR),
                    ("machine registry, amd64-unicode",
                     ["--flavour", "amd64-unicode"], "true\n"),
                    ("machine registry, amd64-unicode --reg-view 32",
                     ["--flavour", "amd64-unicode", "--reg-view", "32"],
                     EDITOR)):
                self.expect(what, ["run", "QUORVEN", "instpage.ini"]
                            + options, wanted)
            # The prefix is 64-bit Windows's, whose HKLM\SOFTWARE the x86
            # flavours read at WOW6432Node.
            rc, stdout, _ = self.tool(["run", "QUORVEN", "instpage.ini",
                                       "--trace"])
            lines = stdout.decode("utf-8", "replace").splitlines()
            views = [line for line in lines if line.startswith("registry:")]
            print("%-44s %r" % ("machine registry, --trace", views))
            if rc != 0 or len(views) != 1 or \
                    "64-bit Windows, the 32-bit view" not in views[0]:
                self.failures.append("the prefix's registry is not read as "
                                     "64-bit Windows's 32-bit view: %r"
                                     % stdout)

            # WinINet, and a failure with its reason.
            http = start_list_server(self.work,
                                     os.path.join(self.work, "http.json"),
                                     os.path.join(self.work, "http.log"))
            base = "http://127.0.0.1:%d/lists/" % http["port"]
            self.expect("http", ["run", "QUORVEN", base + "instpage.ini"],
                        EDITOR)
            rc, stdout, _ = self.tool(["run", "QUORVEN",
                                       base + "missing.ini", "--json"])
            fetch = json.loads(stdout.decode("utf-8") or "{}").get("fetch", {})
            print("%-44s %r" % ("http, a missing list", fetch))
            if rc != 0 or fetch.get("reason") != "http_status" or \
                    fetch.get("httpStatus") != 404:
                self.failures.append("a missing list: exit %s, %r"
                                     % (rc, stdout))
        finally:
            if http:
                stop_list_server(http["pid"])
            for view in (32, 64):
                self.env.regedit(clear_path, view=view)
        for line in self.failures:
            print("FAIL " + line)
        return 1 if self.failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", default=DEFAULT_STATE)
    parser.add_argument("--version-file",
                        default=os.path.join(SOURCE_DIR, "build", "host",
                                             "version.txt"))
    parser.add_argument("--linux-tool",
                        default=os.path.join(SOURCE_DIR, "build", "host",
                                             "quorven"))
    args = parser.parse_args()
    try:
        return Smoke(args).run()
    except EnvError as e:
        print("windows_tool_smoke: %s" % e)
        return 2


if __name__ == "__main__":
    sys.exit(main())
