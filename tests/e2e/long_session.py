#!/usr/bin/env python3
"""A long session of Quorven.dll under Wine: one installer calls each
export ROUNDS times in one loaded module (/NOUNLOAD) and reads its own
handle count, private bytes and the bytes in use in its heaps after round
FIRST_MEASURE and after the last one. All must stay flat: a handle or a
block that one call leaves behind adds up over a session.

Wine's GetProcessHandleCount always says 0, and its
K32GetProcessMemoryInfo leaves PrivateUsage of PROCESS_MEMORY_COUNTERS_EX
at 0. So the handles are counted by the value of a handle opened afresh:
Windows and Wine give out the lowest free slot, 4 apart, so that value
grows by 4 with every handle left open. The private bytes are
PagefileUsage, which Windows documents as the same as PrivateUsage and
Wine fills. Under Wine they step up by about 1 MiB once in most sessions,
at a round that differs from run to run, while the bytes in use in the
process's heaps (summed over HeapWalk) do not move by one; so those carry
the close check, and the private bytes a loose one.

  long_session.py [options] list          for CTest, as e2e.py
  long_session.py [options] run [NAME]

It runs in the environment of e2e.py (setup there first), on the list
server's lists, with the registry fixtures of the cases.
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cases as case_table  # noqa: E402
import e2e  # noqa: E402
from wine_env import EnvError, WineEnv  # noqa: E402

NAME = "session.long"
TIMEOUT = 120  # seconds for the ctest entry; a run takes about 20
ROUNDS = 1000
FIRST_MEASURE = 100

# Under Wine the handle count does not move at all once the first calls
# have opened what WinINet keeps for the process; a leak of one handle a
# call would add 900 for each leaking export.
HANDLE_MARGIN = 2
HANDLE_STEP = 4  # between the values of handles in adjacent slots
# Measured between rounds 100 and 1000: the heaps' bytes in use did not
# move by one in any run of any flavour; a block of 16 bytes left by each
# call of one export adds 14 KiB, one of 260 characters 229 or 457 KiB.
HEAP_MARGIN = 4 * 1024
# The private bytes grew by 0 to 20 KiB, or by one step of 1,004 to
# 1,016 KiB; a leak of the download's scratch (15 KiB a call) adds 25 MiB.
PRIVATE_BYTES_MARGIN = 2 * 1024 * 1024

MAX_HEAPS = 64

# Each export with its list and what it pushes, every round the same.
CALLS = [
    ("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm"),
    ("QUORVEN2", "lists/history.ini", case_table.DATE_FAILED),
    ("QUORVEN3", "lists/history.ini", case_table.DATE_FAILED),
    ("QUORVEN4", "lists/reset_equal.ini", "true"),
]
FIXTURES = case_table.Case(
    NAME, [], ["found_hklm.reg", "history_value.reg.in", "reset_roots.reg"],
    {"VALUE": '"uninstall"="%d"' % case_table.TODAY})


def memory_counters_size(flavour):
    """sizeof(PROCESS_MEMORY_COUNTERS): two DWORDs, eight SIZE_Ts."""
    return 8 + 8 * flavour.bits // 8


def session_script(flavour, plugins, out_file, urls):
    size = memory_counters_size(flavour)
    pointer = flavour.bits // 8
    lines = flavour.script_header + [
        "Name \"Quorven long session\"",
        "OutFile %s" % e2e.nsis_string(out_file),
        "RequestExecutionLevel user",
        "SetCompress off",
        "SilentInstall silent",
        "!addplugindir /%s %s" % (flavour.name, e2e.nsis_string(
            os.path.join(plugins, flavour.name))),
        "",
        "; round, a fresh handle's value, private bytes, the bytes in use in",
        "; the process's heaps: a line a measure",
        "Function measure",
        "  System::Call 'kernel32::CreateEvent(p 0, i 0, i 0, p 0) p .r3'",
        "  System::Call 'kernel32::CloseHandle(p r3)'",
        "  System::Call '*(i %d, i, p, p, p, p, p, p, p, p) p .r4'" % size,
        "  System::Call 'kernel32::K32GetProcessMemoryInfo(p -1, p r4, i %d)'"
        % size,
        "  System::Call '*$4(i, i, p, p, p, p, p, p, p .r7, p)'",
        "  System::Free $4",
        "  StrCpy $R4 0",
        "  System::Alloc %d" % (MAX_HEAPS * pointer),
        "  Pop $R0",
        "  System::Call 'kernel32::GetProcessHeaps(i %d, p R0) i .R1'"
        % MAX_HEAPS,
        "  StrCpy $R2 0",
        "  heap:",
        "    IntCmp $R2 $R1 heaps_done",
        "    IntOp $R6 $R2 * %d" % pointer,
        "    IntOp $R6 $R6 + $R0",
        "    System::Call '*$R6(p .R7)'",
        "    System::Call '*(&i64) p .R3'",  # PROCESS_HEAP_ENTRY, zeroed
        "    walk:",
        "      System::Call 'kernel32::HeapWalk(p R7, p R3) i .R8'",
        "      StrCmp $R8 0 walk_done",
        "      System::Call '*$R3(p, i .R9, &i1, &i1, &i2 .R6)'",
        "      IntOp $R6 $R6 & 4",  # PROCESS_HEAP_ENTRY_BUSY
        "      StrCmp $R6 0 walk",
        "      IntOp $R4 $R4 + $R9",
        "      Goto walk",
        "    walk_done:",
        "    System::Free $R3",
        "    IntOp $R2 $R2 + 1",
        "    Goto heap",
        "  heaps_done:",
        "  System::Free $R0",
        "  FileWrite $8 \"$1 $3 $7 $R4$\\r$\\n\"",
        "FunctionEnd",
        "",
        "Section",
        "  FileOpen $8 \"$EXEDIR\\session.txt\" w",
        "  Push \"sentinel-below\"",
        "  StrCpy $1 0",
        "  StrCpy $5 0",
        "  System::Call \"kernel32::GetTickCount() i .r6\"",
        "round:",
        "  IntOp $1 $1 + 1",
    ]
    for (export, _, expect), url in zip(CALLS, urls):
        lines += [
            "  Push %s" % e2e.nsis_string(url),
            "  Quorven::%s /NOUNLOAD" % export,
            "  Pop $0",
            "  StrCmp $0 %s +2" % e2e.nsis_string(expect),
            "  IntOp $5 $5 + 1",
        ]
    lines += [
        "  StrCmp $1 %d 0 +2" % FIRST_MEASURE,
        "  Call measure",
        "  StrCmp $1 %d 0 round" % ROUNDS,
        "  Call measure",
        "  System::Call \"kernel32::GetTickCount() i .r7\"",
        "  IntOp $7 $7 - $6",
        "  FileWrite $8 \"wrong $5$\\r$\\n\"",
        "  FileWrite $8 \"ms $7$\\r$\\n\"",
        "  Pop $0",
        "  FileWrite $8 \"below $0$\\r$\\n\"",
        "  FileClose $8",
        "SectionEnd",
        "",
    ]
    return "\n".join(lines)


def run(args, flavour):
    env = WineEnv(args.state)
    env.require_running()
    plugins = os.path.abspath(args.plugins)
    e2e.check_dll(flavour, plugins, {export for export, _, _ in CALLS})
    work = os.path.join(env.state_dir, "cases", flavour.name, NAME)
    os.makedirs(work, exist_ok=True)
    for name in ("session.txt", "installer.exe"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    script = os.path.join(work, "installer.nsi")
    exe = os.path.join(work, "installer.exe")
    urls = [env.url(address) for _, address, _ in CALLS]
    e2e.write_script(script, session_script(flavour, plugins, exe, urls))
    e2e.makensis(script, os.path.join(work, "makensis.log"))
    registry = e2e.CaseRegistry(env, work, e2e.fixture_texts(
        os.path.abspath(args.fixtures), FIXTURES, flavour))
    registry.load()
    try:
        rc, seconds = env.run(["wine", exe], os.path.join(work, "wine.out"),
                              timeout=TIMEOUT - 10, cwd=work)
    finally:
        registry.clear()

    lines = e2e.read_lines(os.path.join(work, "session.txt"))
    problems = []
    if rc != 0:
        problems.append("the installer %s" % (
            "was killed at its time limit" if rc is None
            else "exited with %d" % rc))
    measures = [[int(n) for n in line.split()] for line in lines
                if line[:1].isdigit() and len(line.split()) == 4]
    found = dict(line.split(" ", 1) for line in lines
                 if not line[:1].isdigit() and " " in line)
    if [m[0] for m in measures] != [FIRST_MEASURE, ROUNDS]:
        problems.append("no measures after rounds %d and %d: %s"
                        % (FIRST_MEASURE, ROUNDS, lines))
        measures = [[0, 0, 0, 0], [0, 0, 0, 0]]
    (_, handle_first, bytes_first, heap_first), \
        (_, handle_last, bytes_last, heap_last) = measures
    if handle_first <= 0 or bytes_first <= 0 or heap_first <= 0:
        problems.append("no handle, private bytes or heap bytes read: %s"
                        % lines)
    handles_grown = (handle_last - handle_first) // HANDLE_STEP
    if handles_grown > HANDLE_MARGIN:
        problems.append("%d more handles open after round %d than after "
                        "round %d" % (handles_grown, ROUNDS, FIRST_MEASURE))
    if heap_last - heap_first > HEAP_MARGIN:
        problems.append("the heaps' bytes in use grew from %d to %d"
                        % (heap_first, heap_last))
    if bytes_last - bytes_first > PRIVATE_BYTES_MARGIN:
        problems.append("private bytes grew from %d to %d"
                        % (bytes_first, bytes_last))
    if found.get("wrong") != "0":
        problems.append("calls that pushed a wrong result: %s"
                        % found.get("wrong"))
    if found.get("below") != "sentinel-below":
        problems.append("the string below the calls is %r"
                        % found.get("below"))
    left = e2e.leftover_lists([env.temp_dir])
    if left:
        problems.append("list files or folders left: " + ", ".join(left))
    summary = ("%s %s: %.1f s, %d calls in %s ms; fresh handle %#x -> %#x, "
               "private bytes %d -> %d (%+d), heap bytes in use %d -> %d "
               "(%+d)"
               % (flavour.name, NAME, seconds, ROUNDS * len(CALLS),
                  found.get("ms", "?"), handle_first, handle_last,
                  bytes_first, bytes_last, bytes_last - bytes_first,
                  heap_first, heap_last, heap_last - heap_first))
    if problems:
        raise e2e.CaseFailure(summary + "\n" + "\n".join(problems)
                              + "\n(work directory: %s)" % work)
    os.remove(exe)
    return summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", default=e2e.DEFAULT_STATE)
    parser.add_argument("--fixtures", default=e2e.DEFAULT_FIXTURES)
    e2e.add_flavour_options(parser)
    parser.add_argument("command", choices=["list", "run"])
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    if args.command == "list":
        for flavour in e2e.chosen_flavours(args):
            print("%s %s %d" % (flavour.name, NAME, TIMEOUT))
        return 0
    if any(name != NAME for name in args.names):
        print("the only case here is %s" % NAME)
        return 1
    failed = 0
    for flavour in e2e.chosen_flavours(args):
        try:
            print(run(args, flavour), flush=True)
        except (e2e.CaseFailure, EnvError) as e:
            print("FAILED %s %s\n%s" % (flavour.name, NAME, e), flush=True)
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
