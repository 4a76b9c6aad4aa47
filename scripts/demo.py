#!/usr/bin/env python3
"""Runs the bundled examples end to end: examples/instpage.ini and
resetpage.ini served on 127.0.0.1, examples/example.reg imported into a
Wine prefix of the demo's own (build/demo), examples/example.nsi built with
makensis and run under Wine in four situations, then
examples/example-reset.nsi, an installer with a window, under
box_watcher.exe in two more. Prints what each check handed back and each
message box of QUORVEN4. Then runs `quorven run` (through
scripts/demo-tool) on the same lists and registry for every situation and
compares; the exit status is 1 when anything differs or an installer
failed."""
import configparser
import datetime
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from cases import TODAY  # noqa: E402
from e2e import reg_body, reg_keys, removal  # noqa: E402
from message_boxes import read_watch_log  # noqa: E402
from wine_env import REG_HEADER, WineEnv, unix_to_windows  # noqa: E402

EXAMPLES = os.path.join(ROOT, "examples")
PLUGINS_DIR = os.path.join(ROOT, "dist", "Plugins")
STATE = os.path.join(ROOT, "build", "demo")
WATCHER = os.path.join(ROOT, "build", "mingw-x86", "box_watcher.exe")
QUORVEN_TOOL = os.path.join(ROOT, "build", "host", "quorven")
DEMO_TOOL = os.path.join(ROOT, "scripts", "demo-tool")
UNINSTALL = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
EDITOR_HKLM = "HKEY_LOCAL_MACHINE\\%s\\ExampleVendor.Editor" % UNINSTALL
EDITOR_HISTORY = ("HKEY_USERS\\S-1-5-21-0-0-0-1000\\%s\\ExampleVendor.Editor"
                  % UNINSTALL)

WINDOW = {"QUORVEN2": 100, "QUORVEN3": 15}

# What each box of a QUORVEN4 call shows, by its place in the series.
BOX_ROLES = {
    1: "the list's path, shown before the download",
    2: "the list was fetched",
    3: "Key",
    4: "name",
    5: "value",
    6: "date",
    7: "the stored text",
    8: "date, again",
    9: "the stored date is older",
    10: "the result an earlier call left (none: just loaded)",
    11: "the offer's directory part",
    12: "the offer's name",
}


class Situation:
    def __init__(self, title, exe, regs, tool_regs, report, view=32):
        self.title = title
        self.exe = exe
        self.regs = regs  # imported into Wine before the run
        self.view = view  # the registry view they are imported into
        self.tool_regs = tool_regs  # all imported so far, in order
        self.report = report  # this situation's own copy of the report
        self.results = []
        self.boxes = None  # the watcher's log, for QUORVEN4


def meaning(export, value):
    if value == "true" and export == "QUORVEN":
        return "no listed product installed (or no list)"
    if value == "true":
        return "none installed, none removed within %d" % WINDOW[export]
    if value == "date failed":
        return "removed, the stamps differ by less than %d" % WINDOW[export]
    if value == "network_error":
        return "the list could not be fetched"
    return "this listed product is installed"


def date_stamp(day):
    return day.year * 10000 + day.month * 100 + day.day


def earlier_removal():
    """A removal date whose stamp lies 15 to 99 below today's: within the
    window of QUORVEN2, not of QUORVEN3. In the first half of January no
    real date does; the bare number stands in then."""
    today = datetime.date.today()
    for back in range(16, 120):
        day = today - datetime.timedelta(days=back)
        if 15 <= TODAY - date_stamp(day) < 100:
            return date_stamp(day), back
    return TODAY - 30, None


def write(path, text):
    with open(path, "w") as f:
        f.write(text)
    return path


def removed_on(stamp):
    """The Editor uninstalled: its key gone, the date in the user hive."""
    return (REG_HEADER + "\n\n[-%s]\n\n[%s]\n\"uninstall\"=\"%d\"\n"
            % (EDITOR_HKLM, EDITOR_HISTORY, stamp))


def reset_info():
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(os.path.join(EXAMPLES, "resetpage.ini"))
    info = dict(parser["ResetInfo"])
    root = ("HKEY_LOCAL_MACHINE" if info["Key"] == "HKLM"
            else "HKEY_CURRENT_USER")
    info["key"] = root + "\\Software\\" + info["name"]
    return info


def reg_section(text, key):
    """The lines of one key of a .reg text, its header included."""
    out, inside = [], False
    for line in text.splitlines():
        if line.startswith("["):
            inside = line.strip() == "[%s]" % key
        if inside:
            out.append(line)
    return "\n".join(out) + "\n"


def reg_value(text, key, name):
    """The text of value `name` in key `key` of a .reg text, or None."""
    current = None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("["):
            current = line[1:-1].lower()
        elif current == key.lower():
            m = re.match(r'"%s"="([^"]*)"$' % re.escape(name), line)
            if m:
                return m.group(1)
    return None


def visible(text):
    """Control characters as \\xNN, as quorven run writes them."""
    return re.sub(r"[\x00-\x1f\x7f]", lambda m: "\\x%02X" % ord(m.group()),
                  text)


def relative(path):
    return os.path.relpath(path, ROOT)


def main():
    for path, how in ((os.path.join(PLUGINS_DIR, "x86-unicode", "Quorven.dll"), "scripts/build"),
                      (WATCHER, "the mingw-x86 preset"),
                      (QUORVEN_TOOL, "the host preset")):
        if not os.path.isfile(path):
            sys.exit("demo: %s is missing (build %s)" % (path, how))
    env = WineEnv(STATE)
    # Making the prefix takes half a minute or more and prints nothing.
    if os.path.exists(env.ready_marker):
        print("Starting Xvfb, wineserver and the list server ...")
    else:
        print("Creating the demo's Wine prefix in %s (the first run only, "
              "about half a minute),\nthen starting Xvfb, wineserver and the "
              "list server ..." % relative(env.prefix))
    print("  logs: %s" % relative(env.logs))
    seconds = env.setup(EXAMPLES)
    print("  ready in %.1f s" % seconds)
    work = os.path.join(STATE, "work")
    os.makedirs(work, exist_ok=True)
    try:
        return run_demo(env, work)
    finally:
        env.cleanup()


def build_installer(work, source, name, url, report, defines=()):
    exe = os.path.join(work, name + ".exe")
    script = os.path.join(work, name + ".nsi")
    # makensis resolves !defines on its own command line; a copy of the
    # example keeps its directory clean.
    with open(os.path.join(EXAMPLES, source)) as f:
        write(script, f.read())
    log = os.path.join(work, name + ".makensis.log")
    with open(log, "wb") as out:
        rc = subprocess.call(
            ["makensis", "-V2", "-DLIST_URL=" + url, "-DPLUGIN_DIR=" + PLUGINS_DIR,
             "-DREPORT=" + unix_to_windows(report), "-DOUTFILE=" + exe]
            + ["-D" + define for define in defines] + [script], stdin=subprocess.DEVNULL, stdout=out,
            stderr=subprocess.STDOUT)
    if rc != 0:
        sys.exit("demo: makensis failed, see " + log)
    return exe


def run_demo(env, work):
    url = env.url("lists/instpage.ini")
    reset_url = env.url("lists/resetpage.ini")
    offline_url = env.refused_url("lists/instpage.ini")
    report = os.path.join(work, "report.txt")
    served = build_installer(work, "example.nsi", "example-setup", url,
                             report)
    offline = build_installer(work, "example.nsi", "example-setup-offline",
                              offline_url, report)
    resetter = build_installer(work, "example-reset.nsi",
                               "example-reset-setup", reset_url, report)
    view64 = build_installer(work, "example.nsi", "example-setup-view64", url,
                             report, ["REG_VIEW=64"])

    with open(os.path.join(EXAMPLES, "example.reg")) as f:
        example = f.read()
    reset = reset_info()
    installed_on = reg_value(example, reset["key"], reset["value"])
    # Deleting the vendor's key takes the reset key with it.
    keys = reg_keys(example) + [EDITOR_HISTORY,
                                reset["key"].rsplit("\\", 1)[0]]
    clear = write(os.path.join(work, "clear.reg"),
                  REG_HEADER + "\n\n" + removal(keys))
    setup_reg = write(os.path.join(work, "example.reg"),
                      REG_HEADER + "\n\n" + removal(keys) + reg_body(example))
    today_reg = write(os.path.join(work, "removed-today.reg"),
                      removed_on(TODAY))
    earlier, days = earlier_removal()
    earlier_reg = write(os.path.join(work, "removed-earlier.reg"),
                        removed_on(earlier))
    current_reg = write(os.path.join(work, "reset-current.reg"),
                        REG_HEADER + "\n\n[%s]\n\"%s\"=\"%s\"\n"
                        % (reset["key"], reset["value"], reset["date"]))

    def situation(n, title, exe, regs, tool_regs, view=32):
        return Situation(title, exe, regs, tool_regs,
                         os.path.join(work, "report-%d.txt" % n), view)

    checks = [
        situation(1, "ExampleVendor Editor 2.1 installed, Viewer 1.3 (the "
                  "list wants 1.4)", served, [setup_reg], [setup_reg]),
        situation(2, "Editor uninstalled today (%d)" % TODAY, served,
                  [today_reg], [setup_reg, today_reg]),
        situation(3, "Editor uninstalled on %d%s: the stamps differ by %d"
                  % (earlier, " (%d days ago)" % days if days else "",
                     TODAY - earlier), served, [earlier_reg],
                  [setup_reg, today_reg, earlier_reg]),
        situation(4, "The list server cannot be reached", offline, [],
                  [setup_reg, today_reg, earlier_reg]),
    ]
    resets = [
        # The registry of situation 1 again.
        situation(5, "Editor installed on %s (examples/example.reg), "
                  "before the list's date %s"
                  % (installed_on, reset["date"]), resetter, [setup_reg],
                  [setup_reg]),
        situation(6, "Editor installed on %s, the list's own date: not "
                  "older" % reset["date"], resetter, [current_reg],
                  [setup_reg, current_reg]),
    ]

    # The Editor as a 64-bit installer registers it: in the 64-bit view
    # alone. The example is an x86 installer, which reads the 32-bit view
    # until SetRegView 64.
    editor_only = write(os.path.join(work, "editor-64.reg"),
                        REG_HEADER + "\n\n" + reg_section(example, EDITOR_HKLM))
    views = [
        situation(7, "Editor registered in the 64-bit view only; the example "
                  "as it is (32-bit view)", served, [clear], [], 32),
        situation(8, "The same registry; the example built with "
                  "-DREG_VIEW=64 (SetRegView 64)", view64, [editor_only], [],
                  64),
    ]

    failed = []
    print("\nList: %s (examples/instpage.ini)" % url)
    print("Installer: examples/example.nsi, calling QUORVEN, QUORVEN2 and "
          "QUORVEN3\n")
    try:
        for n, s in enumerate(checks, 1):
            if not run_situation(env, work, n, s, report):
                failed.append("situation %d: the installer failed" % n)
        print("Reset list: %s (examples/resetpage.ini)" % reset_url)
        print("Installer: examples/example-reset.nsi, with a window, calling "
              "QUORVEN4;\nbox_watcher.exe reads each message box and "
              "presses its OK button\n")
        for n, s in enumerate(resets, len(checks) + 1):
            if not run_situation(env, work, n, s, report, watched=True):
                failed.append("situation %d: the installer failed" % n)
        print("Registry views: the Wine prefix is a 64-bit one\n")
        for n, s in enumerate(views, len(checks) + len(resets) + 1):
            if not run_situation(env, work, n, s, report):
                failed.append("situation %d: the installer failed" % n)
        if views[0].results[:1] != [("QUORVEN", "true")] or \
                views[1].results[:1] != [("QUORVEN", "ExampleVendor.Editor")]:
            failed.append("situations 7 and 8: SetRegView 64 did not reach "
                          "the Editor in the 64-bit view")

        print("quorven run, the list author's tool, on the same lists and "
              "the registry\nimported into Wine so far, with --today %d:\n"
              % TODAY)
        first, offer = checks[0], resets[0]
        three = "QUORVEN,QUORVEN2,QUORVEN3"
        tool_runs = [
            ("1 and 5", None, "examples/instpage.ini", first.tool_regs,
             [first, offer]),
            ("2", three, "examples/instpage.ini", checks[1].tool_regs,
             [checks[1]]),
            ("3", three, "examples/instpage.ini", checks[2].tool_regs,
             [checks[2]]),
            ("4", three, offline_url, checks[3].tool_regs, [checks[3]]),
            ("6", "QUORVEN4", "examples/instpage.ini", resets[1].tool_regs,
             [resets[1]]),
        ]
        for run in tool_runs:
            failed += run_tool(work, *run)
    finally:
        for view in (32, 64):
            env.regedit(clear, os.path.join(work, "regedit.out"), view=view)

    if failed:
        print("The demo found differences or failures:")
        for line in failed:
            print("  " + line)
        return 1
    print("quorven run handed back the same as the DLL under Wine in every "
          "situation.")
    return 0


def run_situation(env, work, n, s, report, watched=False):
    for reg in s.regs:
        env.regedit(reg, os.path.join(work, "regedit.out"), view=s.view)
    if os.path.exists(report):
        os.remove(report)
    out = os.path.join(work, "wine.out")
    if watched:
        log = os.path.join(work, "boxes-%d.log" % n)
        rc, seconds = env.run(
            ["wine", WATCHER, "--log", unix_to_windows(log), "--timeout-ms",
             "30000", "--", unix_to_windows(s.exe)], out, 60, cwd=work)
        s.boxes = read_watch_log(log)
    else:
        rc, seconds = env.run(["wine", s.exe], out, 120)
    print("%d. %s" % (n, s.title))
    s.results = read_report(report)
    if os.path.exists(report):
        os.replace(report, s.report)
    if s.boxes is not None:
        print_boxes(s.boxes)
    if rc != 0 or not s.results:
        print("   the installer failed (exit %s), see %s\n" % (rc, out))
        return False
    if watched:
        values = [value for _, value in s.results]
        if values == ["true"]:
            what = ["no offer: the stored date is not older"]
        else:
            what = ["the offer's name, popped first", "its directory part"]
        for n, value in enumerate(values):
            print("   %-8s %-2s %-22s %s"
                  % ("QUORVEN4" if n == 0 else "", "->" if n == 0 else "",
                     repr(value), what[n] if n < len(what) else ""))
    else:
        for name, value in s.results:
            print("   %-8s -> %-22s %s"
                  % (name, repr(value), meaning(name, value)))
    print("   (%.2f s)\n" % seconds)
    return True


def print_boxes(watch):
    for kind, fields in watch.events:
        if kind in ("stuck", "timeout"):
            print("   watcher: %s %s" % (kind, fields))
    for window in watch.windows:
        print("   installer window: %s" % window.get("caption"))
    boxes = watch.boxes
    for n, box in enumerate(boxes, 1):
        text = visible(box.get("text", ""))
        role = BOX_ROLES.get(n, "")
        if n == 2 and text == "else":
            role = "the download failed"
        print("   box %2d  %-40s %s" % (n, text or "(empty)", role))

    def looks(box):
        buttons = ", ".join(b.split(":", 1)[-1]
                            for b in box.get("buttons", "").split(","))
        return ("button %s, icon %s, owner %s,\n      caption %s"
                % (buttons, box.get("icon"),
                   "none" if box.get("owner") == "0" else box.get("owner"),
                   box.get("caption")))
    kinds = sorted(set(looks(box) for box in boxes))
    if len(kinds) == 1:
        print("   all %d boxes: %s" % (len(boxes), kinds[0]))
    else:
        for n, box in enumerate(boxes, 1):
            print("   box %2d: %s" % (n, looks(box)))


def run_tool(work, label, names, list_arg, regs, compared):
    """Runs scripts/demo-tool with the checks `names` (all when None) for
    the situations `compared`, which had the registry `regs`, and compares
    with their reports. Returns the differences found."""
    report = os.path.join(work, "report-tool-%s.txt" % label.split()[0])
    with open(report, "wb") as out:
        for s in compared:
            if os.path.exists(s.report):
                with open(s.report, "rb") as f:
                    out.write(f.read())
    command = [DEMO_TOOL, "--today", str(TODAY), "--compare",
               relative(report)]
    if names:
        command += ["--checks", names]
    if not names or "QUORVEN4" in names:
        command += ["--reset", "examples/resetpage.ini"]
    # A list path names the file that the list server sends.
    command += [list_arg] + [relative(r) for r in regs]
    proc = subprocess.run(command, cwd=ROOT, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    lines = proc.stdout.decode("latin-1").splitlines()
    print("%s. scripts/demo-tool %s" % (label, " ".join(command[1:])))
    for line in lines:
        print(("   " + line).rstrip())
    problems = []
    if proc.returncode != 0:
        problems.append("situation %s: quorven run differs from the DLL "
                        "(demo-tool exit %d)" % (label, proc.returncode))
    for s in compared:
        if s.boxes is not None:
            problems += compare_boxes(label, lines, s.boxes)
    print()
    return problems


def compare_boxes(label, lines, watch):
    """The box texts of quorven run against those under Wine. Box 1 is the
    list's path in each one's own temporary directory, so it differs."""
    tool = [line.split(": ", 1)[1] if ": " in line else ""
            for line in lines if re.match(r"QUORVEN4 box \d+: ", line)]
    wine = [visible(box.get("text", "")) for box in watch.boxes]
    if len(tool) == len(wine) and tool[1:] == wine[1:]:
        print("   QUORVEN4 boxes: the same %d texts as under Wine, box 1 "
              "apart:\n   it is the list's path in each one's own temporary "
              "directory" % len(wine))
        return []
    if len(tool) != len(wine):
        print("   QUORVEN4 boxes differ: %d here, %d under Wine"
              % (len(tool), len(wine)))
    for n, (here, there) in enumerate(zip(tool, wine), 1):
        if n > 1 and here != there:
            print("   QUORVEN4 box %d differs: under Wine %r" % (n, there))
    return ["situation %s: the QUORVEN4 boxes of quorven run differ from "
            "those under Wine" % label]


def read_report(path):
    try:
        with open(path, "rb") as f:
            lines = f.read().decode("latin-1").split("\r\n")
    except OSError:
        return []
    return [tuple(line.split("=", 1)) for line in lines if "=" in line]


if __name__ == "__main__":
    started = time.monotonic()
    status = main()
    print("Demo finished in %.1f s." % (time.monotonic() - started))
    sys.exit(status)
