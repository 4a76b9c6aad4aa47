#!/usr/bin/env python3
"""End-to-end tests of Quorven.dll: real NSIS installers under Wine.

  e2e.py [options] list           case names and time limits, for CTest
  e2e.py [options] setup          bring the Wine environment up
  e2e.py [options] cleanup        stop it
  e2e.py [options] run CASE...    run cases (all when none is named)
  e2e.py [options] exec CMD...    run a command in the environment

Each case imports its registry fixtures into the prefix (after removing
the keys they name), builds an installer with makensis that pushes two
sentinels and a list address, calls the export, pops every result and the
sentinels into a file, runs it under Wine, removes the keys again and
compares the file with what the case expects. It also checks that no list
file is left in Wine's temporary directory.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cases as case_table  # noqa: E402
from wine_env import REG_HEADER, EnvError, WineEnv, unix_to_windows  # noqa

SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
DEFAULT_FIXTURES = os.path.join(SOURCE_DIR, "tests", "fixtures", "e2e")
DEFAULT_DLL_DIR = os.path.join(SOURCE_DIR, "dist", "Plugins", "x86-ansi")
DEFAULT_STATE = os.path.join(SOURCE_DIR, "build", "host", "e2e")
LIST_FILES = ("instpage.ini", "resetpage.ini")


class CaseFailure(Exception):
    pass


# ----- registry fixtures -----

def reg_keys(text):
    """The keys a .reg text names, in order."""
    keys = []
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]") and \
                not line.startswith("[-"):
            keys.append(line[1:-1])
    return keys


def reg_body(text):
    lines = text.splitlines()
    if not lines or lines[0].lstrip("\ufeff").strip() != REG_HEADER:
        raise CaseFailure("not a regedit file: first line %r"
                          % (lines[0] if lines else ""))
    return "\n".join(lines[1:]) + "\n"


def render_reg(fixtures, name, values):
    with open(os.path.join(fixtures, name), encoding="utf-8") as f:
        text = f.read()
    if name.endswith(".in"):
        subst = {"TODAY": str(case_table.TODAY), "OLD": str(case_table.OLD)}
        subst.update(values)
        for key, value in subst.items():
            text = text.replace("@%s@" % key, value)
        if re.search(r"@[A-Z_]+@", text):
            raise CaseFailure("%s: placeholder left unfilled" % name)
    return text


def removal(keys):
    # Deepest first, although deleting a parent takes its subkeys along.
    lines = ["[-%s]" % key for key in sorted(set(keys), key=len,
                                              reverse=True)]
    return "\n\n".join(lines) + "\n\n" if lines else ""


# ----- the installer -----

def nsis_string(text):
    if any(c in text for c in '"$\r\n`'):
        raise CaseFailure("cannot quote %r for NSIS" % text)
    return '"%s"' % text


def installer_script(calls, dll_dir, out_file,
                     name="Quorven end-to-end case", silent=True):
    """calls: (export, url, results popped, unload flag). The result file
    gets every popped string, one a line; times.txt the milliseconds of
    each call. An installer that is not silent shows its progress page and
    closes by itself."""
    lines = [
        "Unicode false",
        "Name %s" % nsis_string(name),
        "OutFile %s" % nsis_string(out_file),
        "RequestExecutionLevel user",
        "SetCompress off",
        "!addplugindir %s" % nsis_string(dll_dir),
    ]
    if silent:
        lines.append("SilentInstall silent")
    else:
        lines += ["AutoCloseWindow true", "ShowInstDetails nevershow",
                  "Page instfiles"]
    lines += [
        "",
        "Section",
        "  FileOpen $8 \"$EXEDIR\\result.txt\" w",
        "  FileOpen $9 \"$EXEDIR\\times.txt\" w",
    ]
    for n, (export, url, popped, nounload) in enumerate(calls, 1):
        lines += [
            "  ; call %d" % n,
            "  Push \"sentinel-below-%d\"" % n,
            "  Push \"sentinel-above-%d\"" % n,
            "  Push %s" % nsis_string(url),
            "  System::Call \"kernel32::GetTickCount() i .r6\"",
            "  Quorven::%s%s" % (export, " /NOUNLOAD" if nounload else ""),
            "  System::Call \"kernel32::GetTickCount() i .r7\"",
            "  IntOp $7 $7 - $6",
            "  FileWrite $9 \"$7$\\r$\\n\"",
        ]
        for _ in range(popped + 2):
            lines += ["  Pop $0", "  FileWrite $8 \"$0$\\r$\\n\""]
    lines += [
        "  ClearErrors",
        "  Pop $0",
        "  IfErrors +2",
        "  FileWrite $8 \"left on the stack: $0$\\r$\\n\"",
        "  FileWrite $8 \"end$\\r$\\n\"",
        "  FileClose $8",
        "  FileClose $9",
        "SectionEnd",
        "",
    ]
    return "\n".join(lines)


def makensis(script_path, log_path):
    with open(log_path, "wb") as log:
        rc = subprocess.call(["makensis", "-V2", script_path],
                             stdin=subprocess.DEVNULL, stdout=log,
                             stderr=subprocess.STDOUT)
    if rc != 0:
        with open(log_path, errors="replace") as f:
            raise CaseFailure("makensis failed:\n" + f.read())


def dll_exports(dll):
    objdump = shutil.which("i686-w64-mingw32-objdump")
    if not objdump:
        return None
    out = subprocess.run([objdump, "-p", dll], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True).stdout
    names = set()
    in_table = False
    for line in out.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_table = True
            continue
        if in_table:
            parts = line.split()
            if len(parts) >= 2 and parts[0].startswith("["):
                names.add(parts[-1])
            elif line.strip() == "":
                in_table = False
    return names


# ----- one case -----

class Runner:
    def __init__(self, args):
        self.env = WineEnv(args.state)
        self.fixtures = os.path.abspath(args.fixtures)
        self.dll_dir = os.path.abspath(args.dll_dir)
        self.keep = args.keep

    def address(self, case, address):
        if address == "refused":
            return self.env.refused_url()
        if address.startswith("seq/"):
            # A path of its own per run: the server counts per path.
            return self.env.url("seq/%s/%s" % (self.run_tag, address[4:]))
        return self.env.url(address)

    def leftover_lists(self):
        return [name for name in LIST_FILES
                if os.path.exists(os.path.join(self.env.temp_dir, name))]

    def run(self, case):
        self.env.require_running()
        dll = os.path.join(self.dll_dir, "Quorven.dll")
        if not os.path.isfile(dll):
            raise CaseFailure("%s is missing: build the mingw-x86 preset "
                              "first" % dll)
        exports = dll_exports(dll)
        if exports is not None:
            missing = sorted({c.export for c in case.calls} - exports)
            if missing:
                raise CaseFailure("Quorven.dll does not export %s"
                                  % ", ".join(missing))

        work = os.path.join(self.env.state_dir, "cases", case.name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)

        write_registry_files(work, [render_reg(self.fixtures, name, case.values)
                                    for name in case.regs])

        self.run_tag = "%s-%d-%d" % (case.name, os.getpid(), time.time_ns())
        several = len(case.calls) > 1
        calls = [(c.export, self.address(case, c.address), len(c.expect),
                  several) for c in case.calls]
        script = os.path.join(work, "installer.nsi")
        exe = os.path.join(work, "installer.exe")
        with open(script, "w") as f:
            f.write(installer_script(calls, self.dll_dir, exe))
        makensis(script, os.path.join(work, "makensis.log"))

        for name in self.leftover_lists():
            os.remove(os.path.join(self.env.temp_dir, name))

        self.env.regedit(os.path.join(work, "import.reg"),
                         os.path.join(work, "regedit-import.out"))
        try:
            rc, seconds = self.env.run(
                ["wine", exe], os.path.join(work, "wine.out"),
                timeout=max(case.timeout - 10, 10), cwd=work)
        finally:
            self.env.regedit(os.path.join(work, "remove.reg"),
                             os.path.join(work, "regedit-remove.out"))

        problems = []
        if rc is None:
            problems.append("the installer did not end within its time "
                            "limit and was killed")
        elif rc != 0:
            problems.append("the installer exited with %d" % rc)

        expected = popped_with_sentinels([call.expect for call in case.calls])
        got = read_lines(os.path.join(work, "result.txt"))
        if got != expected:
            problems.append("popped strings differ\n" + compare(expected, got))

        times = [int(t) for t in read_lines(os.path.join(work, "times.txt"))
                 if t.strip().lstrip("-").isdigit()]
        for n, (call, ms) in enumerate(zip(case.calls, times), 1):
            if call.max_ms and ms > call.max_ms:
                problems.append("call %d (%s) took %d ms, more than %d"
                                % (n, call.export, ms, call.max_ms))

        left = self.leftover_lists()
        if left:
            problems.append("left in Wine's temporary directory: "
                            + ", ".join(left))

        summary = "%s: %.2f s, calls %s ms" % (
            case.name, seconds,
            "/".join(str(t) for t in times) or "-")
        if problems:
            raise CaseFailure(summary + "\n" + "\n".join(problems)
                              + "\n(work directory: %s)" % work)
        if not self.keep:
            for name in ("installer.exe",):
                os.remove(os.path.join(work, name))
        return summary


def write_registry_files(work, texts):
    """import.reg clears every key the .reg texts name and imports them;
    remove.reg clears them again after the run."""
    keys = [key for text in texts for key in reg_keys(text)]
    with open(os.path.join(work, "import.reg"), "w") as f:
        f.write(REG_HEADER + "\n\n" + removal(keys)
                + "".join(reg_body(text) for text in texts))
    with open(os.path.join(work, "remove.reg"), "w") as f:
        f.write(REG_HEADER + "\n\n" + removal(keys))


def popped_with_sentinels(results):
    """What the installer's result file holds: for each call its results,
    then the two sentinels pushed below its URL; "end" after the last."""
    expected = []
    for n, popped in enumerate(results, 1):
        expected += popped
        expected += ["sentinel-above-%d" % n, "sentinel-below-%d" % n]
    return expected + ["end"]


def read_lines(path):
    try:
        with open(path, "rb") as f:
            data = f.read().decode("latin-1")
    except OSError:
        return []
    if data.endswith("\r\n"):
        data = data[:-2]
    return data.split("\r\n") if data else []


def compare(expected, got):
    rows = []
    for i in range(max(len(expected), len(got))):
        want = expected[i] if i < len(expected) else "(nothing)"
        have = got[i] if i < len(got) else "(nothing)"
        mark = "  " if want == have else "!!"
        rows.append("%s expected %-28r got %r" % (mark, want, have))
    return "\n".join(rows)


# ----- command line -----

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", default=DEFAULT_STATE,
                        help="state directory of the Wine environment")
    parser.add_argument("--fixtures", default=DEFAULT_FIXTURES)
    parser.add_argument("--dll-dir", default=DEFAULT_DLL_DIR)
    parser.add_argument("--keep", action="store_true",
                        help="keep the built installers")
    parser.add_argument("command",
                        choices=["list", "setup", "cleanup", "run", "exec"])
    parser.add_argument("rest", nargs=argparse.REMAINDER)
    args = parser.parse_args()

    if args.command == "list":
        for case in case_table.CASES:
            print("%s %d" % (case.name, case.timeout))
        return 0
    env = WineEnv(args.state)
    if args.command == "setup":
        seconds = env.setup(args.fixtures)
        print("Wine environment up in %.1f s: prefix %s, DISPLAY %s, "
              "lists on port %d, temporary directory %s"
              % (seconds, env.prefix, env.state["display"],
                 env.state["port"], env.temp_dir))
        return 0
    if args.command == "cleanup":
        env.cleanup()
        print("Wine environment in %s stopped" % env.state_dir)
        return 0
    if args.command == "exec":
        # The command's output goes to a file first: wine processes it
        # starts may keep a pipe open after it has ended.
        env.require_running()
        cmd = args.rest[1:] if args.rest[:1] == ["--"] else args.rest
        log = os.path.join(env.logs, "exec-%s.out"
                           % os.path.basename(cmd[0]))
        with open(log, "wb") as out:
            rc = subprocess.call(cmd, stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.STDOUT, env=env.env())
        with open(log, "rb") as f:
            sys.stdout.write(f.read().decode(errors="replace"))
        return rc

    names = args.rest or [case.name for case in case_table.CASES]
    runner = Runner(args)
    failed = 0
    for name in names:
        case = case_table.BY_NAME.get(name)
        if case is None:
            print("no case named %s" % name)
            failed += 1
            continue
        try:
            print(runner.run(case))
        except (CaseFailure, EnvError) as e:
            print("FAILED %s\n%s" % (name, e))
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
