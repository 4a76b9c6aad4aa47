#!/usr/bin/env python3
"""End-to-end tests of Quorven.dll: real NSIS installers under Wine.

  e2e.py [options] list           flavours, case names and time limits,
                                  for CTest
  e2e.py [options] setup          bring the Wine environment up
  e2e.py [options] cleanup        stop it
  e2e.py [options] run CASE...    run cases (all when none is named)
  e2e.py [options] exec CMD...    run a command in the environment

Each case runs for every flavour of the DLL that it applies to (--flavour
picks one; flavours.py). It imports its registry fixtures into the prefix
(after removing the keys they name), each into the registry view that the
case gives it, by default the one the flavour's installers read; builds an
installer of the flavour with makensis that pushes two sentinels and a list
address, calls the export, pops every result and the sentinels into a file;
runs it under Wine, removes the keys again and compares the file, read as
Unicode text, with what the case expects. It also checks that no list file
and no folder of a call's own is left in Wine's temporary directory. The
transport's cases (transport_cases.py) may set the prefix's proxy for the
run, and check what the list server's listeners saw.
"""
import argparse
import codecs
import os
import re
import shutil
import struct
import subprocess
import sys
import time
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(1, os.path.dirname(HERE))

import cases as case_table  # noqa: E402
import flavours  # noqa: E402
from export_table import export_names  # noqa: E402
import transport_cases  # noqa: E402
import windows_tool  # noqa: E402
from wine_env import REG_HEADER, EnvError, WineEnv, unix_to_windows  # noqa

SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "fixtures"))
from fixture_text import utf16_file  # noqa: E402
DEFAULT_FIXTURES = os.path.join(SOURCE_DIR, "tests", "fixtures", "e2e")
INCLUDE_DIR = os.path.join(SOURCE_DIR, "include")
DEFAULT_PLUGINS = os.path.join(SOURCE_DIR, "dist", "Plugins")
DEFAULT_STATE = os.path.join(SOURCE_DIR, "build", "host", "e2e")
LIST_FILES = ("instpage.ini", "resetpage.ini")
# The folder that a call makes for its list in the temporary directory.
CALL_FOLDER = re.compile(r"^quorven-[0-9a-f]{8}$")


def leftovers(folder):
    """The list files and the calls' folders in folder."""
    try:
        names = os.listdir(folder)
    except FileNotFoundError:
        return []
    return [os.path.join(folder, name) for name in sorted(names)
            if name in LIST_FILES or CALL_FOLDER.match(name)]


def remove_leftovers(folder):
    for path in leftovers(folder):
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)


def plant(folder, kinds):
    """Puts a name of each list file into folder, kinds[name] saying what:
    "link", a symbolic link to a file outside it, "file", a user's own
    file, "read_only", such a file without write permission (which Wine
    shows as FILE_ATTRIBUTE_READONLY), or "folder", a folder of that name
    with a user's file in it, which nothing can write over. Returns what
    each must still be afterwards: (path, link target or None, text)."""
    planted = []
    for name in LIST_FILES:
        path = os.path.join(folder, name)
        text = "the user's own %s, %s\n" % (kinds[name], name)
        if kinds[name] == "folder":
            os.makedirs(path)
            path = os.path.join(path, "own.txt")
        if kinds[name] == "link":
            target = os.path.join(os.path.dirname(folder),
                                  "%s-%s.target" % (os.path.basename(folder),
                                                    name))
            with open(target, "w") as out:
                out.write(text)
            os.symlink(target, path)
            planted.append((path, target, text))
        else:
            with open(path, "w") as out:
                out.write(text)
            if kinds[name] == "read_only":
                os.chmod(path, 0o444)
            planted.append((path, None, text))
    return planted


def changed_plants(planted):
    """What became of the planted names that is not as they were."""
    problems = []
    for path, target, text in planted:
        if target is not None and (not os.path.islink(path)
                                   or os.readlink(path) != target):
            problems.append("the link %s was changed" % path)
        try:
            with open(target or path) as f:
                now = f.read()
        except OSError as error:
            problems.append("%s: %s" % (target or path, error))
            continue
        if now != text:
            problems.append("%s was written: %r" % (target or path, now))
    return problems


ALL_CASES = case_table.CASES + transport_cases.CASES
CASES_BY_NAME = {case.name: case for case in ALL_CASES}
assert len(CASES_BY_NAME) == len(ALL_CASES), "case names must be unique"

INTERNET_SETTINGS = ("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                     "CurrentVersion\\Internet Settings")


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


def read_reg_file(path):
    """A .reg file's text: UTF-16LE after its byte order mark (the form
    regedit writes, for names beyond the code page), else UTF-8."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le")
    return data.decode("utf-8")


def write_reg_file(path, text):
    """As regedit writes it: UTF-16LE with its mark, CR LF line ends, so
    that every name survives whatever the code page."""
    with open(path, "wb") as f:
        f.write(utf16_file(text, crlf=True))


def render_reg(fixtures, name, values):
    made = case_table.MADE_REGS.get(name)
    text = made(values) if made else read_reg_file(os.path.join(fixtures,
                                                                name))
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


@dataclass
class ScriptCall:
    export: str
    url: str
    popped: int  # how many strings the call leaves for the installer
    nounload: bool
    reg_view: str = None  # SetRegView's argument before the call, if any
    errors_before: str = None  # "set" or "clear": the error flag is
    # made so before the call and written into flags.txt after it
    macro: str = None  # the call through include/Quorven.nsh, e.g.
    # "QuorvenRemovedWithin 100": its results ($1, then $2 for an offer's
    # directory) and $0 (which it must keep) go into the result file
    temp: str = None  # TMP and TEMP for the call alone: a Windows path, or
    # "" to remove both


def installer_script(calls, flavour, plugins, out_file,
                     name="Quorven end-to-end case", silent=True,
                     plugin_flavour=None):
    """calls: ScriptCall. The result file gets every popped string, one a
    line, in the flavour's text (UTF-16LE with its mark in the Unicode
    ones); times.txt the milliseconds of each call. An installer that is
    not silent shows its progress page and closes by itself. The plug-in
    folder is declared for the flavour alone: a script of another flavour
    fails when it is built. plugin_flavour names the folder of another
    flavour's DLL to declare as this flavour's, as a script that mixes them
    up does."""
    write = flavour.file_write
    lines = flavour.script_header + [
        "Name %s" % nsis_string(name),
        "OutFile %s" % nsis_string(out_file),
        "RequestExecutionLevel user",
        "SetCompress off",
        "!addplugindir /%s %s" % (flavour.name, nsis_string(
            os.path.join(plugins, plugin_flavour or flavour.name))),
    ]
    if any(call.macro for call in calls):
        lines += ["!addincludedir %s" % nsis_string(INCLUDE_DIR),
                  "!include \"Quorven.nsh\""]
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
        "  FileOpen $4 \"$EXEDIR\\flags.txt\" w",
    ]
    if flavour.unicode:
        lines.append("  FileWriteUTF16LE /BOM $8 \"\"")
    for n, call in enumerate(calls, 1):
        lines.append("  ; call %d" % n)
        if call.reg_view:
            lines.append("  SetRegView %s" % call.reg_view)
        lines += [
            "  Push \"sentinel-below-%d\"" % n,
            "  Push \"sentinel-above-%d\"" % n,
        ]
        if call.macro:
            lines.append("  StrCpy $0 \"zero-kept\"")
        else:
            lines.append("  Push %s" % nsis_string(call.url))
        if call.temp is not None:
            value = 'p 0' if call.temp == "" else 't "%s"' % call.temp
            function, name_type = "SetEnvironmentVariable", "t"
            lines += ["  ReadEnvStr $R1 TMP", "  ReadEnvStr $R2 TEMP"]
            if not call.temp.isascii():
                # An ANSI script holds no text beyond its code page: the
                # path goes in as UTF-16 code units, to the W function.
                units = ",".join("&i2 %d" % unit for unit in struct.unpack(
                    "<%dH" % len(call.temp), call.temp.encode("utf-16-le"))
                    + (0,))
                lines.append('  System::Call "*(%s) p.R3"' % units)
                value, function = "p R3", "SetEnvironmentVariableW"
                name_type = "w"
            lines += ["  System::Call 'kernel32::%s(%s \"%s\", %s)'"
                      % (function, name_type, name, value)
                      for name in ("TMP", "TEMP")]
        lines.append("  System::Call \"kernel32::GetTickCount() i .r6\"")
        if call.errors_before:
            lines.append("  %s" % {"set": "SetErrors",
                                   "clear": "ClearErrors"}[call.errors_before])
        if call.macro:
            # The macro pushes the address and pops the results itself.
            name, _, first = call.macro.partition(" ")
            outputs = "$1 $2" if name == "QuorvenResetOffer" else "$1"
            lines.append("  ${%s} %s%s %s" % (name, first and first + " ",
                                             nsis_string(call.url), outputs))
        else:
            lines.append("  Quorven::%s%s" % (
                call.export, " /NOUNLOAD" if call.nounload else ""))
        if call.errors_before:
            lines += ["  IfErrors 0 +3",
                      "  FileWrite $4 \"set$\\r$\\n\"",
                      "  Goto +2",
                      "  FileWrite $4 \"clear$\\r$\\n\""]
        if call.temp is not None:
            lines += ["  System::Call 'kernel32::SetEnvironmentVariable("
                      "t \"%s\", t %s)'" % (name, register)
                      for name, register in (("TMP", "R1"), ("TEMP", "R2"))]
        lines += [
            "  System::Call \"kernel32::GetTickCount() i .r7\"",
            "  IntOp $7 $7 - $6",
            "  FileWrite $9 \"$7$\\r$\\n\"",
        ]
        if call.macro:
            for var in (["$1", "$2"] if call.macro == "QuorvenResetOffer"
                        else ["$1"]) + ["$0"]:
                lines.append("  %s $8 \"%s$\\r$\\n\"" % (write, var))
        for _ in range(call.popped + 2 if not call.macro else 2):
            lines += ["  Pop $0", "  %s $8 \"$0$\\r$\\n\"" % write]
    lines += [
        "  ClearErrors",
        "  Pop $0",
        "  IfErrors +2",
        "  %s $8 \"left on the stack: $0$\\r$\\n\"" % write,
        "  %s $8 \"end$\\r$\\n\"" % write,
        "  FileClose $8",
        "  FileClose $9",
        "  FileClose $4",
        "SectionEnd",
        "",
    ]
    return "\n".join(lines)


def write_script(path, text):
    # makensis reads a script with a UTF-8 mark as UTF-8, one without in the
    # code page; every script here is ASCII but for what a case pushes.
    with open(path, "wb") as f:
        f.write(text.encode("ascii") if text.isascii()
                else codecs.BOM_UTF8 + text.encode("utf-8"))


def makensis(script_path, log_path):
    with open(log_path, "wb") as log:
        rc = subprocess.call(["makensis", "-V2", script_path],
                             stdin=subprocess.DEVNULL, stdout=log,
                             stderr=subprocess.STDOUT)
    if rc != 0:
        with open(log_path, errors="replace") as f:
            raise CaseFailure("makensis failed:\n" + f.read())


def pe_machine(path):
    """IMAGE_FILE_HEADER.Machine of a PE file, or None."""
    with open(path, "rb") as f:
        head = f.read(4096)
    if head[:2] != b"MZ" or len(head) < 0x40:
        return None
    offset = struct.unpack_from("<I", head, 0x3C)[0]
    if head[offset:offset + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", head, offset + 4)[0]


def check_dll(flavour, plugins, exports_needed):
    """The flavour's Quorven.dll: there, built for its machine, exporting
    the names of the export table (nsis/export_table.h) and no other, among
    them what the case calls."""
    table = set(export_names())
    unknown = sorted(set(exports_needed) - table)
    if unknown:
        raise CaseFailure("the case calls %s, which the export table does "
                          "not name" % ", ".join(unknown))
    dll = os.path.join(plugins, flavour.name, "Quorven.dll")
    if not os.path.isfile(dll):
        raise CaseFailure("%s is missing: build it first (scripts/build)"
                          % dll)
    machine = pe_machine(dll)
    if machine != flavour.pe_machine:
        raise CaseFailure("%s is built for machine %s, not for %s"
                          % (dll, machine and "%#x" % machine, flavour.name))
    exports = dll_exports(dll, flavour.objdump)
    if exports is not None and exports != table:
        raise CaseFailure("Quorven.dll exports %s, not the export table's %s"
                          % (", ".join(sorted(exports)) or "nothing",
                             ", ".join(sorted(table))))


def dll_exports(dll, objdump_name):
    objdump = shutil.which(objdump_name)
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

class CaseRegistry:
    """The registry fixtures of one run, each with the view (32 or 64) it
    goes into: per view a file that clears every key they name and imports
    them, and one that clears those keys again afterwards."""

    def __init__(self, env, work, texts):
        self.env = env
        self.work = work
        self.files = []  # (view, import file, removal file)
        for view in sorted({view for _, view in texts}):
            mine = [text for text, v in texts if v == view]
            keys = [key for text in mine for key in reg_keys(text)]
            if not keys:
                continue
            load = os.path.join(work, "import-%d.reg" % view)
            clear = os.path.join(work, "remove-%d.reg" % view)
            write_reg_file(load, REG_HEADER + "\n\n" + removal(keys)
                           + "".join(reg_body(text) for text in mine))
            write_reg_file(clear, REG_HEADER + "\n\n" + removal(keys))
            self.files.append((view, load, clear))

    def load(self):
        for view, load, _ in self.files:
            self.env.regedit(load, load[:-4] + ".out", view)

    def clear(self):
        for view, _, clear in self.files:
            self.env.regedit(clear, clear[:-4] + ".out", view)


def fixture_texts(fixtures, case, flavour, extra=()):
    """(text, view) of every registry fixture of a case: a name alone goes
    into the view that the flavour's installers read, (name, view) into the
    one it names (flavours.OWN_VIEW, OTHER_VIEW, 32 or 64)."""
    texts = []
    for reg in list(case.regs) + list(extra):
        name, which = reg if isinstance(reg, tuple) else (reg, flavours.OWN_VIEW)
        texts.append((render_reg(fixtures, name, case.values),
                      flavour.view(which)))
    return texts


def clear_fixture_keys(env, fixtures):
    """Removes every key that any fixture names from both views: what an
    interrupted run may have left where no case of this run would look."""
    keys = set()
    for name in sorted(os.listdir(fixtures)):
        if name.endswith((".reg", ".reg.in")):
            keys.update(reg_keys(read_reg_file(os.path.join(fixtures, name))))
    for make in case_table.MADE_REGS.values():
        keys.update(reg_keys(make({})))
    if not keys:
        return
    path = os.path.join(env.logs, "clear-fixture-keys.reg")
    write_reg_file(path, REG_HEADER + "\n\n" + removal(keys))
    for view in (32, 64):
        env.regedit(path, path[:-4] + "-%d.out" % view, view)


class Runner:
    def __init__(self, args, flavour):
        self.env = WineEnv(args.state)
        self.fixtures = os.path.abspath(args.fixtures)
        self.plugins = os.path.abspath(args.plugins)
        self.flavour = flavour
        self.keep = args.keep

    def address(self, case, address, tag=None):
        """The URL of a call; tag (the run's own by default) marks its
        requests in the list server's log and its sequences."""
        tag = tag or self.run_tag
        url = self.plain_address(address, tag)
        if getattr(case, "tagged", False):
            url += ("&" if "?" in url else "?") + "run=" + tag
        return url

    def plain_address(self, address, tag):
        if address == "refused":
            return self.env.refused_url()
        if address.startswith("https/"):
            _, certificate, path = address.split("/", 2)
            return self.env.https_url(certificate, path)
        if address.startswith("localhost/"):
            return "http://localhost:%d/%s" % (self.env.port("port"),
                                               address.split("/", 1)[1])
        if address == "silent_tls":
            return "https://127.0.0.1:%d/lists/instpage.ini" \
                % self.env.port("silent_port")
        if address.startswith("seq/"):
            # A path of its own per run: the server counts per path.
            return self.env.url("seq/%s/%s" % (tag, address[4:]))
        if address.startswith("padded/"):
            return padded_url(self.env.url(address.split("/", 2)[2]),
                              int(address.split("/")[1]))
        return self.env.url(address)

    def temp_folder(self, work, temp):
        """The Windows path of a Call's temp, and its Unix folder: made
        for "long/N" and "planted/NAME" (with the list files' names planted
        in it), left missing for MISSING_TEMP; ("", None) for
        UNSET_TEMP."""
        if temp == case_table.UNSET_TEMP:
            return "", None
        if temp == case_table.MISSING_TEMP:
            folder = os.path.join(work, "missing-folder")
            return unix_to_windows(folder), folder
        if temp.startswith("beyond/"):
            folder = os.path.join(work, temp.split("/", 1)[1])
            os.makedirs(folder)
            return unix_to_windows(folder), folder
        if temp.startswith("planted/"):
            name = temp.split("/")[1]
            folder = os.path.join(work, "planted-" + name)
            os.makedirs(folder)
            self.planted += plant(folder, case_table.PLANTED_TEMPS[name])
            return unix_to_windows(folder), folder
        length = int(temp.split("/")[1])
        base = os.path.join(work, "temp-%d-" % length)
        folder = base + "t" * (length - len(unix_to_windows(base)))
        if len(unix_to_windows(folder)) != length:
            raise CaseFailure("no folder of %d characters under %s"
                              % (length, work))
        os.makedirs(folder, exist_ok=True)
        return unix_to_windows(folder), folder

    def fallback_folders(self):
        """Where GetTempPath points without TMP and TEMP: the user's
        profile, and without that the Windows folder."""
        return [os.path.dirname(self.env.temp_dir),
                os.path.join(self.env.prefix, "drive_c", "windows")]

    def run(self, case):
        self.env.require_running()
        flavour = self.flavour
        plugin = getattr(case, "plugin", None)
        check_dll(flavours.BY_NAME[plugin] if plugin else flavour,
                  self.plugins, {c.export for c in case.calls})

        work = os.path.join(self.env.state_dir, "cases", flavour.name,
                            case.name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)

        registry = CaseRegistry(self.env, work, fixture_texts(
            self.fixtures, case, flavour))

        self.run_tag = "%s-%s-%d-%d" % (flavour.name, case.name, os.getpid(),
                                        time.time_ns())
        several = len(case.calls) > 1
        self.planted = []
        temps = {}
        for c in case.calls:
            if c.temp and c.temp not in temps:
                temps[c.temp] = self.temp_folder(work, c.temp)
        own_temp = getattr(case, "own_temp", False)
        if own_temp:
            # Beside other cases: a TEMP of its own for every call, and the
            # shared one is neither cleared nor looked at.
            folder = os.path.join(work, "temp")
            os.makedirs(folder)
            temps[OWN_TEMP] = (unix_to_windows(folder), folder)
        calls = [ScriptCall(c.export, self.address(case, c.address),
                            len(c.expect), several,
                            c.view and flavour.set_reg_view(c.view),
                            c.error_flag and c.error_flag[0], c.macro,
                            temps[OWN_TEMP][0] if own_temp else
                            temps[c.temp][0] if c.temp else None)
                 for c in case.calls]
        script = os.path.join(work, "installer.nsi")
        exe = os.path.join(work, "installer.exe")
        write_script(script, installer_script(calls, flavour, self.plugins,
                                              exe, plugin_flavour=plugin))
        makensis(script, os.path.join(work, "makensis.log"))

        if not own_temp:
            remove_leftovers(self.env.temp_dir)
        tool = self.tool_comparison(case, work, temps[OWN_TEMP][0]
                                    if own_temp else None)

        proxy = getattr(case, "proxy", None)
        registry.load()
        try:
            if proxy:
                set_proxy(self.env, work, self.proxy_port(proxy))
            # quorven.exe runs the same calls beside the installer, on the
            # same registry and proxy.
            tool.start()
            rc, seconds = self.env.run(
                ["wine", exe], os.path.join(work, "wine.out"),
                timeout=max(case.timeout - 10, 10), cwd=work)
            tool.wait(max(case.timeout - 10, 10))
        finally:
            if proxy:
                clear_proxy(self.env, work)
            registry.clear()

        problems = []
        if rc is None:
            problems.append("the installer did not end within its time "
                            "limit and was killed")
        elif rc != 0:
            problems.append("the installer exited with %d" % rc)

        folders = [folder for _, folder in temps.values() if folder]
        if case_table.UNSET_TEMP in temps:
            folders += self.fallback_folders()
        problems += result_problems(
            work, flavour, [call.expect for call in case.calls],
            [c.error_flag[1] for c in case.calls if c.error_flag],
            # Beside other cases, the shared temporary directory is theirs.
            ([] if own_temp else [self.env.temp_dir]) + folders,
            planted=[path for path, _, _ in self.planted])
        problems += changed_plants(self.planted)

        times = [int(t) for t in read_lines(os.path.join(work, "times.txt"))
                 if t.strip().lstrip("-").isdigit()]
        for n, (call, ms) in enumerate(zip(case.calls, times), 1):
            if call.max_ms and ms > call.max_ms:
                problems.append("call %d (%s) took %d ms, more than %d"
                                % (n, call.export, ms, call.max_ms))

        if own_temp and os.listdir(temps[OWN_TEMP][1]):
            problems.append("left in the call's own TEMP: %s"
                            % os.listdir(temps[OWN_TEMP][1]))
        if getattr(case, "tagged", False):
            problems += self.requests_problems(case)
        problems += self.tool_problems(case, tool, work)

        summary = "%s %s: %.2f s, calls %s ms; %s" % (
            flavour.name, case.name, seconds,
            "/".join(str(t) for t in times) or "-", tool.summary())
        if problems:
            raise CaseFailure(summary + "\n" + "\n".join(problems)
                              + "\n(work directory: %s)" % work)
        if not self.keep:
            for name in ("installer.exe",):
                os.remove(os.path.join(work, name))
        return summary


    def tool_comparison(self, case, work, own_temp):
        """quorven.exe on the case's calls: each the same export, list
        and flavour, with the SetRegView in effect as --reg-view; its
        requests marked with a tag of their own."""
        self.tool_tag = self.run_tag + "-tool"
        calls = []
        view = None
        for c in case.calls:
            view = c.view or view
            calls.append(windows_tool.InstallerCall(
                c.export, self.address(case, c.address, self.tool_tag),
                None if view in (None, "default")
                else self.flavour.view(view),
                silent=True, popped=None, boxes=[]))
        return windows_tool.Comparison(
            self.env, self.flavour, case.name, work, calls, own_temp,
            None if own_temp else self.env.temp_dir)

    def tool_problems(self, case, tool, work):
        """How quorven.exe's runs differ from what the installer popped
        (result.txt: each call's strings, then its two sentinels) and left
        in its error flag (flags.txt: for the calls that read it)."""
        lines = read_result(os.path.join(work, "result.txt"), self.flavour,
                            [])
        flags = iter(read_lines(os.path.join(work, "flags.txt")))
        at = 0
        for c, call in zip(case.calls, tool.calls):
            call.popped = lines[at:at + len(c.expect)]
            at += len(c.expect) + 2
            after = next(flags, None) if c.error_flag else None
            # A flag set before the call stays set: it tells nothing.
            call.error_flag = after if c.error_flag and \
                c.error_flag[0] == "clear" else None
        problems = tool.problems()
        if tool.outcomes and getattr(case, "tagged", False):
            problems += self.requests_problems(case, self.tool_tag,
                                               " from quorven.exe")
        return problems

    def proxy_port(self, proxy):
        return {"recording": lambda: self.env.port("proxy_port"),
                "407": lambda: self.env.port("proxy_407_port"),
                "dead": lambda: self.env.state["refused_port"],
                "stalled": lambda: self.env.port("silent_port")}[proxy]()

    def requests_problems(self, case, tag=None, who=""):
        """What the list server's listeners saw of this run (of the
        requests marked with tag, the run's own by default) against the
        case's seen and unseen rows."""
        fill = {"tag": tag or self.run_tag, "port": str(self.env.port("port")),
                "valid": str(self.env.port("tls_ports")["valid"])}
        events = self.env.server_events()
        agent = user_agent(self.env, self.flavour)
        problems = []
        for listener, line, with_agent in case.seen:
            line = line.format(**fill)
            mine = [e for e in events
                    if e["listener"] == listener and e["line"] == line]
            if not mine:
                problems.append("%s never saw %r%s" % (listener, line, who))
            elif with_agent and any(e["user_agent"] != agent for e in mine):
                problems.append("%s saw %r%s with User-Agent %s, expected %r"
                                % (listener, line, who, sorted(
                                    {repr(e["user_agent"]) for e in mine}),
                                   agent))
        for listener, line, _ in case.unseen:
            line = line.format(**fill)
            if any(e["listener"] == listener and e["line"] == line
                   for e in events):
                problems.append("%s saw %r%s" % (listener, line, who))
        return problems


OWN_TEMP = "own"


def user_agent(env, flavour):
    """What every request of the flavour's DLL carries: Quorven/VERSION
    (FLAVOUR), VERSION as the host build has it from project()."""
    path = os.path.join(os.path.dirname(env.state_dir), "version.txt")
    try:
        with open(path) as f:
            version = f.read().strip()
    except OSError:
        raise CaseFailure("no %s: configure the host preset first" % path)
    return "Quorven/%s (%s)" % (version, flavour.name)


def set_proxy(env, work, port):
    """The prefix's proxy, as Internet Settings hold it for every session
    opened with the system's settings; 127.0.0.1 goes directly."""
    path = os.path.join(work, "proxy-on.reg")
    write_reg_file(path, REG_HEADER + "\n\n[%s]\n\"ProxyEnable\"=dword:00000001\n"
                   "\"ProxyServer\"=\"127.0.0.1:%d\"\n"
                   "\"ProxyOverride\"=\"127.0.0.1\"\n\n"
                   % (INTERNET_SETTINGS, port))
    env.regedit(path, path[:-4] + ".out")


def clear_proxy(env, work):
    path = os.path.join(work, "proxy-off.reg")
    write_reg_file(path, REG_HEADER + "\n\n[%s]\n\"ProxyEnable\"=dword:00000000\n"
                   "\"ProxyServer\"=-\n\"ProxyOverride\"=-\n\n"
                   % INTERNET_SETTINGS)
    env.regedit(path, path[:-4] + ".out")


def padded_url(url, length):
    """url with a query that makes it length characters long; the list
    server ignores queries."""
    filler = length - len(url) - 1
    if filler < 0:
        raise CaseFailure("%s is longer than %d characters" % (url, length))
    digits = "".join(str(n % 10) for n in range(1, filler + 1))
    return url + "?" + digits


def leftover_lists(folders, planted=()):
    """The list files and calls' folders that are left in folders; the
    names in planted were put there by the case, not by a call."""
    return [path for folder in folders for path in leftovers(folder)
            if path not in planted
            and not any(p.startswith(path + os.sep) for p in planted)]


def result_problems(work, flavour, results, error_flags=(), list_folders=(),
                    planted=()):
    """How a case's installer, run in work, missed what it should have
    left: the strings it popped (results: each call's, top first; the
    sentinels are added here) in result.txt, the error flag after each
    call that reads it ("set" or "clear") in flags.txt, and no list file
    or call's folder in list_folders but the names in planted. An empty
    list when it missed nothing."""
    problems = []
    expected = popped_with_sentinels(results)
    got = read_result(os.path.join(work, "result.txt"), flavour, problems)
    if got != expected:
        problems.append("popped strings differ\n" + compare(expected, got))
    flags = read_lines(os.path.join(work, "flags.txt"))
    if flags != list(error_flags):
        problems.append("the error flag after the calls: %s, expected %s"
                        % (flags, list(error_flags)))
    left = leftover_lists(list_folders, planted)
    if left:
        problems.append("list files or folders left: " + ", ".join(left))
    return problems


def popped_with_sentinels(results):
    """What the installer's result file holds: for each call its results,
    then the two sentinels pushed below its URL; "end" after the last."""
    expected = []
    for n, popped in enumerate(results, 1):
        expected += popped
        expected += ["sentinel-above-%d" % n, "sentinel-below-%d" % n]
    return expected + ["end"]


def split_lines(text):
    if text.endswith("\r\n"):
        text = text[:-2]
    return text.split("\r\n") if text else []


def read_lines(path):
    """The lines of an ASCII file an installer wrote (times.txt)."""
    try:
        with open(path, "rb") as f:
            return split_lines(f.read().decode("latin-1"))
    except OSError:
        return []


def read_result(path, flavour, problems):
    """The lines of the result file, as the Unicode text they stand for."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return []
    try:
        return split_lines(flavour.decode(data))
    except ValueError as e:
        problems.append("result.txt: %s" % e)
        return []


def compare(expected, got):
    rows = []
    for i in range(max(len(expected), len(got))):
        want = expected[i] if i < len(expected) else "(nothing)"
        have = got[i] if i < len(got) else "(nothing)"
        mark = "  " if want == have else "!!"
        rows.append("%s expected %-28r got %r" % (mark, want, have))
    return "\n".join(rows)


# ----- command line -----

def add_flavour_options(parser):
    parser.add_argument("--plugins", default=DEFAULT_PLUGINS,
                        help="folder with a Quorven.dll in a folder per "
                        "flavour (dist/Plugins)")
    parser.add_argument("--flavour", choices=flavours.ALL,
                        help="run the cases for this flavour only")


def chosen_flavours(args):
    return [flavours.BY_NAME[args.flavour]] if args.flavour \
        else list(flavours.FLAVOURS)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", default=DEFAULT_STATE,
                        help="state directory of the Wine environment")
    parser.add_argument("--fixtures", default=DEFAULT_FIXTURES)
    add_flavour_options(parser)
    parser.add_argument("--keep", action="store_true",
                        help="keep the built installers")
    parser.add_argument("command",
                        choices=["list", "setup", "cleanup", "run", "exec"])
    parser.add_argument("rest", nargs=argparse.REMAINDER)
    args = parser.parse_args()

    if args.command == "list":
        # A fourth field names the case's locks when they are not "wine"
        # alone ("-" for none).
        for flavour in chosen_flavours(args):
            for case in ALL_CASES:
                if flavour.name in case.flavours:
                    locks = getattr(case, "locks", ("wine",))
                    print("%s %s %d%s" % (
                        flavour.name, case.name, case.timeout,
                        "" if locks == ("wine",) else
                        " " + (",".join(locks) or "-")))
        return 0
    env = WineEnv(args.state)
    if args.command == "setup":
        seconds = env.setup(args.fixtures, tls=True)
        clear_fixture_keys(env, os.path.abspath(args.fixtures))
        # What an interrupted proxy case may have left.
        clear_proxy(env, env.logs)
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

    names = args.rest or [case.name for case in ALL_CASES]
    failed = 0
    for flavour in chosen_flavours(args):
        runner = Runner(args, flavour)
        for name in names:
            case = CASES_BY_NAME.get(name)
            if case is None:
                print("no case named %s" % name)
                failed += 1
                continue
            if flavour.name not in case.flavours:
                if args.flavour and args.rest:
                    print("%s does not apply to %s" % (name, flavour.name))
                    failed += 1
                continue
            try:
                print(runner.run(case), flush=True)
            except (CaseFailure, EnvError) as e:
                print("FAILED %s %s\n%s" % (flavour.name, name, e), flush=True)
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
