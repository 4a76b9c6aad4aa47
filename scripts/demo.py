#!/usr/bin/env python3
"""Runs the bundled example end to end: examples/instpage.ini served on
127.0.0.1, examples/example.reg imported into a Wine prefix of the demo's
own (build/demo), examples/example.nsi built with makensis and run under
Wine, in four situations. Prints what each check handed back."""
import datetime
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from cases import TODAY  # noqa: E402
from e2e import reg_body, reg_keys, removal  # noqa: E402
from wine_env import REG_HEADER, WineEnv, unix_to_windows  # noqa: E402

EXAMPLES = os.path.join(ROOT, "examples")
DLL_DIR = os.path.join(ROOT, "dist", "Plugins", "x86-ansi")
STATE = os.path.join(ROOT, "build", "demo")
UNINSTALL = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
EDITOR_HKLM = "HKEY_LOCAL_MACHINE\\%s\\ExampleVendor.Editor" % UNINSTALL
EDITOR_HISTORY = ("HKEY_USERS\\S-1-5-21-0-0-0-1000\\%s\\ExampleVendor.Editor"
                  % UNINSTALL)

WINDOW = {"QUORVEN2": 100, "QUORVEN3": 15}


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


def main():
    if not os.path.isfile(os.path.join(DLL_DIR, "Quorven.dll")):
        sys.exit("demo: %s/Quorven.dll is missing (run scripts/build)"
                 % DLL_DIR)
    env = WineEnv(STATE)
    print("Starting Xvfb, wineserver and the list server "
          "(the first run creates the Wine prefix) ...")
    env.setup(EXAMPLES)
    work = os.path.join(STATE, "work")
    os.makedirs(work, exist_ok=True)
    try:
        run_demo(env, work)
    finally:
        env.cleanup()


def build_installer(work, name, url, report):
    exe = os.path.join(work, name + ".exe")
    script = os.path.join(work, name + ".nsi")
    # makensis resolves !defines on its own command line; a copy of the
    # example keeps its directory clean.
    with open(os.path.join(EXAMPLES, "example.nsi")) as f:
        write(script, f.read())
    log = os.path.join(work, name + ".makensis.log")
    with open(log, "wb") as out:
        rc = subprocess.call(
            ["makensis", "-V2", "-DLIST_URL=" + url, "-DPLUGIN_DIR=" + DLL_DIR,
             "-DREPORT=" + unix_to_windows(report), "-DOUTFILE=" + exe,
             script], stdin=subprocess.DEVNULL, stdout=out,
            stderr=subprocess.STDOUT)
    if rc != 0:
        sys.exit("demo: makensis failed, see " + log)
    return exe


def run_demo(env, work):
    url = env.url("lists/instpage.ini")
    report = os.path.join(work, "report.txt")
    served = build_installer(work, "example-setup", url, report)
    offline = build_installer(work, "example-setup-offline",
                              env.refused_url("lists/instpage.ini"), report)

    with open(os.path.join(EXAMPLES, "example.reg")) as f:
        example = f.read()
    keys = reg_keys(example) + [EDITOR_HISTORY]
    clear = write(os.path.join(work, "clear.reg"),
                  REG_HEADER + "\n\n" + removal(keys))
    setup_reg = write(os.path.join(work, "example.reg"),
                      REG_HEADER + "\n\n" + removal(keys) + reg_body(example))

    earlier, days = earlier_removal()
    situations = [
        ("ExampleVendor Editor 2.1 installed, Viewer 1.3 (the list wants "
         "1.4)", served, [setup_reg]),
        ("Editor uninstalled today (%d)" % TODAY, served,
         [write(os.path.join(work, "removed-today.reg"), removed_on(TODAY))]),
        ("Editor uninstalled on %d%s: the stamps differ by %d"
         % (earlier, " (%d days ago)" % days if days else "",
            TODAY - earlier), served,
         [write(os.path.join(work, "removed-earlier.reg"),
                removed_on(earlier))]),
        ("The list server cannot be reached", offline, []),
    ]

    print("\nList: %s (examples/instpage.ini)" % url)
    print("Installer: examples/example.nsi, calling QUORVEN, QUORVEN2 and "
          "QUORVEN3\n")
    try:
        for n, (title, exe, regs) in enumerate(situations, 1):
            for reg in regs:
                env.regedit(reg, os.path.join(work, "regedit.out"))
            if os.path.exists(report):
                os.remove(report)
            rc, seconds = env.run(["wine", exe],
                                  os.path.join(work, "wine.out"), 120)
            print("%d. %s" % (n, title))
            results = read_report(report)
            if rc != 0 or not results:
                print("   the installer failed (exit %s), see %s"
                      % (rc, os.path.join(work, "wine.out")))
                continue
            for name, value in results:
                print("   %-8s -> %-22s %s"
                      % (name, repr(value), meaning(name, value)))
            print("   (%.2f s)\n" % seconds)
    finally:
        env.regedit(clear, os.path.join(work, "regedit.out"))


def read_report(path):
    try:
        with open(path, "rb") as f:
            lines = f.read().decode("latin-1").split("\r\n")
    except OSError:
        return []
    return [tuple(line.split("=", 1)) for line in lines if "=" in line]


if __name__ == "__main__":
    started = time.monotonic()
    main()
    print("Demo finished in %.1f s." % (time.monotonic() - started))
