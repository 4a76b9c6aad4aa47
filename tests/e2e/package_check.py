#!/usr/bin/env python3
"""The release zip installed as NSIS's own plug-ins are: unpacked over a
copy of Debian's NSIS folder, the examples it ships build with that folder's
makensis (NSISDIR) as they stand, without -DPLUGIN_DIR, and run under Wine;
each DLL's version resource, as Windows reads it, carries the version.

  package_check.py [--state DIR] [--version-file FILE]

Runs in the Wine environment of e2e.py (its setup must have run). Writes
the zip with scripts/package.py into STATE/package, checks that none of
its files is one of NSIS's own, builds Examples/Quorven/example.nsi as a
Unicode and as an amd64-unicode installer, example-ansi.nsi, and a script
of its own that includes Include/Quorven.nsh; serves the unpacked
instpage.ini on a list server of its own, imports the unpacked example.reg
into both registry views and runs each installer silently, with REPORT
defined: each must report the Editor that example.reg installs.
example-reset.nsi, which needs someone to press its boxes' buttons, is
only built. The unpacked Bin/quorven.exe prints the version and, on the
same list and registry, names the Editor too. Work files stay in
STATE/package.
Exit status: 0 all well, 1 a failure, 2 the test cannot run.
"""
import argparse
import os
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from e2e import DEFAULT_STATE, SOURCE_DIR, reg_body, reg_keys, removal  # noqa
from wine_env import (REG_HEADER, EnvError, WineEnv,  # noqa: E402
                      start_list_server, stop_list_server, unix_to_windows)

DEBIAN_NSIS = "/usr/share/nsis"
FLAVOURS = ("x86-ansi", "x86-unicode", "amd64-unicode")
VERSION_INFO = os.path.join(SOURCE_DIR, "build", "mingw-x86",
                            "version_info.exe")
PACKAGE = os.path.join(SOURCE_DIR, "scripts", "package.py")
EXAMPLES = os.path.join("Examples", "Quorven")
# What example.nsi reports on the registry of example.reg: the Editor is
# installed, so every check names it.
INSTALLED = [("QUORVEN", "ExampleVendor.Editor"),
             ("QUORVEN2", "ExampleVendor.Editor"),
             ("QUORVEN3", "ExampleVendor.Editor")]

# Through the macros only: no Push, no Pop, no plug-in call of its own.
MACRO_SCRIPT = r"""!include "LogicLib.nsh"
!include "Quorven.nsh"
Name "Quorven.nsh from the NSIS folder"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall silent
Section
  ${QuorvenInstalled} "${LIST_URL}" $0
  ${QuorvenRemovedWithin} 100 "${LIST_URL}" $1
  ${QuorvenRemovedWithin} 15 "${LIST_URL}" $2
  FileOpen $3 "${REPORT}" w
  FileWrite $3 "QUORVEN=$0$\r$\nQUORVEN2=$1$\r$\nQUORVEN3=$2$\r$\n"
  FileClose $3
SectionEnd
"""

# name, script (in Examples/Quorven, or the work folder), makensis options
INSTALLERS = [
    ("unicode", "example.nsi", []),
    ("ansi", "example-ansi.nsi", []),
    ("amd64", "example.nsi", ["-XTarget amd64-unicode"]),
    ("macros", "macros.nsi", []),
]


class Failure(Exception):
    pass


class PackageCheck:
    def __init__(self, args):
        self.env = WineEnv(args.state)
        self.version_file = args.version_file
        self.work = os.path.join(self.env.state_dir, "package")
        self.nsis = os.path.join(self.work, "nsis")
        self.examples = os.path.join(self.nsis, EXAMPLES)
        self.server_pid = None

    def log(self, name):
        return os.path.join(self.work, name)

    def make_zip(self):
        proc = subprocess.run(
            [sys.executable, PACKAGE, "zip", "--version-file", self.version_file,
             "--out", self.work], stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = proc.stdout.decode("utf-8", "replace")
        if proc.returncode != 0:
            raise Failure("scripts/package.py failed:\n" + out)
        return out.strip().splitlines()[-1]

    def unpack(self, zip_path):
        """Over a copy of Debian's NSIS folder; no file of NSIS's own may
        be replaced."""
        shutil.copytree(DEBIAN_NSIS, self.nsis, symlinks=True)
        with zipfile.ZipFile(zip_path) as z:
            names = z.namelist()
            clobbered = [n for n in names
                         if os.path.lexists(os.path.join(self.nsis, n))]
            if clobbered:
                raise Failure("the zip replaces NSIS's own %s"
                              % ", ".join(clobbered))
            z.extractall(self.nsis)
        return names

    def makensis(self, name, script, options, defines):
        exe = os.path.join(self.work, name + "-setup.exe")
        log = self.log(name + ".makensis.log")
        env = dict(os.environ, NSISDIR=self.nsis)
        argv = (["makensis", "-V2", "-DOUTFILE=" + exe]
                + ["-D%s=%s" % d for d in defines] + options + [script])
        with open(log, "wb") as out:
            rc = subprocess.call(argv, cwd=self.examples, env=env,
                                 stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.STDOUT)
        return rc, exe, log

    def start_list_server(self):
        http = start_list_server(self.examples, self.log("http.json"),
                                 self.log("http.log"))
        self.server_pid = http["pid"]
        return "http://127.0.0.1:%d/lists/instpage.ini" % http["port"]

    def registry(self, text):
        path = self.log("registry.reg")
        with open(path, "w") as f:
            f.write(text)
        for view in (32, 64):
            self.env.regedit(path, self.log("regedit.out"), view=view)

    def run_installer(self, name, exe, report):
        if os.path.exists(report):
            os.remove(report)
        rc, seconds = self.env.run(["wine", exe], self.log(name + ".wine"),
                                   60)
        try:
            with open(report, "rb") as f:
                lines = f.read().decode("latin-1").split("\r\n")
        except OSError:
            lines = []
        return rc, seconds, [tuple(line.split("=", 1)) for line in lines
                             if "=" in line]

    def tool_failures(self, url, version):
        """Bin/quorven.exe from the zip: its version, and a run of QUORVEN
        on the prefix's registry, which must name what the installers do."""
        tool = os.path.join(self.nsis, "Bin", "quorven.exe")
        failures = []
        for name, argv, wanted in (
                ("version", ["--version"], "quorven %s\n" % version),
                ("run", ["run", "QUORVEN", url],
                 "ExampleVendor.Editor\n")):
            out = self.log("tool-%s.txt" % name)
            rc, _ = self.env.run(["wine", tool] + argv, out, 60)
            with open(out, "rb") as f:
                got = f.read().decode("utf-8", "replace")
            print("quorven.exe %-8s exit %s: %r" % (name, rc, got))
            if rc != 0 or got != wanted:
                failures.append("Bin/quorven.exe %s: exit %s, printed %r; "
                                "wanted %r (see %s.err)"
                                % (" ".join(argv), rc, got, wanted, out))
        return failures

    def version_resource(self, flavour):
        """What Windows reads in the version resource of the unpacked DLL
        of flavour, as a dict."""
        dll = os.path.join(self.nsis, "Plugins", flavour, "Quorven.dll")
        out = self.log("version-%s.txt" % flavour)
        self.env.run(["wine", VERSION_INFO, unix_to_windows(dll)], out, 30)
        with open(out, "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
        return dict(line.split("=", 1) for line in lines if "=" in line)

    def version_failures(self):
        """Each DLL's version resource carries the project's version."""
        with open(self.version_file) as f:
            version = f.read().strip()
        fixed = version + ".0"
        failures = []
        for flavour in FLAVOURS:
            got = self.version_resource(flavour)
            wanted = {"FixedFileVersion": fixed, "FixedProductVersion": fixed,
                      "FileType": "2", "FileVersion": version,
                      "ProductVersion": version, "ProductName": "Quorven"}
            wrong = {k: got.get(k) for k, v in wanted.items()
                     if got.get(k) != v}
            if flavour not in got.get("FileDescription", ""):
                wrong["FileDescription"] = got.get("FileDescription")
            if "Quorven" not in got.get("LegalCopyright", ""):
                wrong["LegalCopyright"] = got.get("LegalCopyright")
            print("%-13s version %s: %s" % (flavour, got.get("FileVersion"),
                                            got.get("FileDescription")))
            if wrong:
                failures.append("%s: version resource %r; wanted %r"
                                % (flavour, wrong, wanted))
        return failures

    def run(self):
        self.env.require_running()
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        failures = []
        zip_path = self.make_zip()
        print("zip: %s" % zip_path)

        # Without the zip, NSIS's folder has no Quorven: the example must
        # not build, or the builds below would prove nothing.
        shutil.copytree(DEBIAN_NSIS, self.nsis + ".plain", symlinks=True)
        plain = dict(os.environ, NSISDIR=self.nsis + ".plain")
        with open(self.log("plain.makensis.log"), "wb") as out:
            rc = subprocess.call(
                ["makensis", "-V2", "-DOUTFILE=" + self.log("plain.exe"),
                 os.path.join(SOURCE_DIR, "examples", "example.nsi")],
                env=plain, stdin=subprocess.DEVNULL, stdout=out,
                stderr=subprocess.STDOUT)
        if rc == 0:
            failures.append("example.nsi built without the zip unpacked")

        names = self.unpack(zip_path)
        print("unpacked %d files over a copy of %s" % (len(names),
                                                        DEBIAN_NSIS))
        failures += self.version_failures()
        with open(os.path.join(self.work, "macros.nsi"), "w") as f:
            f.write(MACRO_SCRIPT)

        url = self.start_list_server()
        report = self.log("report.txt")
        defines = [("LIST_URL", url), ("REPORT", unix_to_windows(report))]
        with open(os.path.join(self.examples, "example.reg")) as f:
            example = f.read()
        clear = REG_HEADER + "\n\n" + removal(reg_keys(example))
        try:
            rc, _, log = self.makensis("reset", "example-reset.nsi", [],
                                       [("LIST_URL", url)])
            if rc != 0:
                failures.append("example-reset.nsi does not build, see "
                                + log)
            self.registry(clear + reg_body(example))
            for name, script, options in INSTALLERS:
                if script == "macros.nsi":
                    script = os.path.join(self.work, script)
                rc, exe, log = self.makensis(name, script, options, defines)
                if rc != 0:
                    failures.append("%s: makensis failed, see %s"
                                    % (name, log))
                    continue
                rc, seconds, results = self.run_installer(name, exe, report)
                print("%-8s %s (%.2f s)" % (name, results, seconds))
                if rc != 0 or results != INSTALLED:
                    failures.append("%s: exit %s, reported %r; wanted %r"
                                    % (name, rc, results, INSTALLED))
            with open(self.version_file) as f:
                failures += self.tool_failures(url, f.read().strip())
        finally:
            self.registry(clear)
            stop_list_server(self.server_pid)
        for line in failures:
            print("FAIL " + line)
        return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", default=DEFAULT_STATE)
    parser.add_argument("--version-file",
                        default=os.path.join(SOURCE_DIR, "build", "host",
                                             "version.txt"))
    args = parser.parse_args()
    try:
        return PackageCheck(args).run()
    except (EnvError, Failure) as e:
        print("package_check: %s" % e)
        return 2 if isinstance(e, EnvError) else 1


if __name__ == "__main__":
    sys.exit(main())
