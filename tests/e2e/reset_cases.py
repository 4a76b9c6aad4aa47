#!/usr/bin/env python3
"""End-to-end cases of QUORVEN4 with its message boxes, under Wine.

  reset_cases.py [options] list           flavours, case names and time
                                          limits
  reset_cases.py [options] run [CASE...]  run cases (all when none is named)

The Wine environment is the one of e2e.py (its setup must have run). Each
case runs for every flavour it applies to (--flavour picks one) and builds
an NSIS installer of that flavour with a window (or a silent one) that
pushes two sentinels and the address of a reset list, calls
Quorven::QUORVEN4 and pops everything into result.txt. The installer runs
under box_watcher.exe (tests/wine), which reads every message box as it
comes up (text, caption, buttons, icon, owner) and presses its OK button;
see message_boxes.py. Wine's relay trace of user32.MessageBoxA and
MessageBoxW, and nothing else, gives the exact arguments of every call
besides (owner, text, caption, style); the flavour's own function must be
the only one called.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import e2e  # noqa: E402
import flavours  # noqa: E402
import message_boxes  # noqa: E402
import windows_tool  # noqa: E402
from e2e import (DEFAULT_FIXTURES, DEFAULT_STATE,  # noqa
                 SOURCE_DIR, CaseFailure, CaseRegistry, ScriptCall,
                 check_dll, fixture_texts, leftover_lists, makensis,
                 read_lines, result_problems, write_script)
from flavours import ALL, UNICODE  # noqa: E402,F401
from cases import texts  # noqa: E402
from wine_env import EnvError, WineEnv, unix_to_windows  # noqa

DEFAULT_HELPERS = os.path.join(SOURCE_DIR, "build", "mingw-x86")
INSTALLER_NAME = "Quorven reset offer"
RELAY_REG = "reset_relay.reg"

# Stands for the list path of the running environment in a box table.
LIST_PATH = object()


# ----- the case table -----

@dataclass
class Call:
    address: str  # lists/NAME, status/404 or "refused"
    popped: list  # the strings the installer pops, top first
    boxes: list  # the texts of the boxes that the call shows, in order


@dataclass
class Case:
    name: str
    calls: list
    regs: list = field(default_factory=list)
    silent: bool = False
    timeout: int = 40
    flavours: tuple = ALL  # the flavours it runs for
    values: dict = field(default_factory=dict)  # template values (none)
    # Every call of a case that calls more than once carries /NOUNLOAD.


OFFER_DIR = "http://127.0.0.1/offers/v2/"
OFFER_NAME = "QuorvenReset.exe"
MACHINE_DIR = "http://127.0.0.1/offers/machine/"
MACHINE_NAME = "QuorvenMachine.exe"

FETCH_FAILED = [LIST_PATH, "else"]


def read_boxes(key, name, value, date):
    return [LIST_PATH, "Quorven4", key, name, value, date]


def kept_boxes(key, name, value, date, stored):
    return read_boxes(key, name, value, date) + [stored, date]


def offer_boxes(key, name, value, date, stored, previous, directory, file):
    return kept_boxes(key, name, value, date, stored) + [
        "ddddd", previous, directory, file]


def user_offer(previous):
    """reset_offer.ini: the user's stamp 20240314 against 20240315."""
    return Call("lists/reset_offer.ini", [OFFER_NAME, OFFER_DIR],
                offer_boxes("HKCU", "QuorvenE2E\\Reset", "stamp", "20240315",
                            "20240314", previous, OFFER_DIR, OFFER_NAME))


def machine_offer(previous):
    """reset_machine.ini: the machine's stamp 20240229 against 20240301."""
    return Call("lists/reset_machine.ini", [MACHINE_NAME, MACHINE_DIR],
                offer_boxes("HKLM", "QuorvenE2E\\Machine", "stamp",
                            "20240301", "20240229", previous, MACHINE_DIR,
                            MACHINE_NAME))


def fetch_failure(address):
    return Call(address, ["true"], FETCH_FAILED)


ROOTS = ["reset_roots.reg"]

CASES = [
    # Under the machine's root the same key holds 20240315: an offer here
    # also shows that the user's root was read.
    Case("offer", [user_offer("")], ROOTS),
    # The user's copy of this key holds the list's date: only the machine's
    # root gives an offer.
    Case("offer_hklm", [machine_offer("")], ROOTS),
    Case("equal_stamps",
         [Call("lists/reset_equal.ini", ["true"],
               kept_boxes("HKCU", "QuorvenE2E\\Reset", "stamp", "20240314",
                          "20240314"))], ROOTS),
    Case("missing_key",
         [Call("lists/reset_nokey.ini", ["true"],
               read_boxes("hklm", "QuorvenE2E\\MachineOnly", "stamp",
                          "20240315"))], ROOTS),
    # Read as a reset list, the error page would give 8 boxes.
    Case("http_404", [fetch_failure("status/404")], ROOTS),
    Case("connection_refused", [fetch_failure("refused")], ROOTS),
    # Box 10 shows what the call before left in the result text.
    Case("failure_then_offers",
         [fetch_failure("refused"), user_offer("network_error"),
          machine_offer(OFFER_DIR + OFFER_NAME)], ROOTS),
    Case("silent_offer", [Call("lists/reset_offer.ini",
                               [OFFER_NAME, OFFER_DIR], [])],
         ROOTS, silent=True),
]


def unicode_offer(address, directory):
    """A UTF-16 reset list whose key and offer name Windows-1252 cannot
    hold; the user's stamp lies a day below its date."""
    return Call(address, [texts.OFFER_NAME, directory],
                offer_boxes("HKCU", texts.RESET_KEY, "stamp", "20240315",
                            "20240314", "", directory, texts.OFFER_NAME))


CASES += [
    Case("offer_beyond_code_page",
         [unicode_offer("lists/reset_unicode.ini", texts.OFFER_DIR)],
         ["reset_unicode.reg"], flavours=UNICODE),
    # An offer URL of 259 characters, the most a list value keeps: its
    # directory comes whole. Its box is wider than the screen.
    Case("offer_url_259",
         [unicode_offer("lists/reset_unicode_259.ini", texts.LONG_OFFER_DIR)],
         ["reset_unicode.reg"], flavours=UNICODE),
]

BY_NAME = {case.name: case for case in CASES}
assert len(BY_NAME) == len(CASES), "case names must be unique"


# ----- the installer -----

def installer_script(case, urls, flavour, plugins, out_file):
    several = len(case.calls) > 1
    calls = [ScriptCall("QUORVEN4", url, len(call.popped), several)
             for call, url in zip(case.calls, urls)]
    return e2e.installer_script(calls, flavour, plugins, out_file,
                                name=INSTALLER_NAME, silent=case.silent)


# ----- one case -----

class TracedEnv(WineEnv):
    """The same environment, with Wine's relay trace on."""

    def env(self):
        env = super().env()
        env["WINEDEBUG"] = "+relay"
        return env


def expected_file_states(boxes):
    """Whether the list file is there while each box is up: not before the
    download; from a successful download until the probe has shown the four
    keys; never after. After a failed download it may be, until the run
    deletes it: None, not looked at."""
    fetched = boxes[1:2] == ["Quorven4"]
    states = []
    for i in range(len(boxes)):
        if i == 0:
            states.append(False)
        elif i <= 5:
            states.append(True if fetched else None)
        else:
            states.append(False)
    return states


class Runner:
    def __init__(self, args, flavour):
        self.env = WineEnv(args.state)
        self.traced = TracedEnv(args.state)
        self.fixtures = os.path.abspath(args.fixtures)
        self.plugins = os.path.abspath(args.plugins)
        self.flavour = flavour
        self.watcher = os.path.join(os.path.abspath(args.helpers),
                                    "box_watcher.exe")
        self.keep = args.keep

    def address(self, address):
        if address == "refused":
            return self.env.refused_url()
        return self.env.url(address)

    def call_folder_prefix(self):
        # GetTempPath ends the directory with a backslash.
        return self.env.state["temp_windows"].rstrip("\\") + "\\quorven-"

    def list_path(self):
        """The list's path in box 1: in the call's own folder, whose name
        ends in eight hex digits of a random number."""
        return re.compile(re.escape(self.call_folder_prefix())
                          + r"[0-9a-f]{8}\\resetpage\.ini")

    def prepare(self, case, work):
        registry = CaseRegistry(self.env, work, fixture_texts(
            self.fixtures, case, self.flavour, [RELAY_REG]))
        exe = os.path.join(work, "installer.exe")
        script = os.path.join(work, "installer.nsi")
        urls = [self.address(call.address) for call in case.calls]
        write_script(script, installer_script(case, urls, self.flavour,
                                              self.plugins, exe))
        makensis(script, os.path.join(work, "makensis.log"))
        return exe, registry

    def tool_comparison(self, case, work):
        calls = [windows_tool.InstallerCall(
            "QUORVEN4", self.address(call.address), None, case.silent,
            popped=None, boxes=None) for call in case.calls]
        return windows_tool.Comparison(self.env, self.flavour,
                                       "reset." + case.name, work, calls,
                                       shared_temp=self.env.temp_dir)

    def tool_problems(self, case, tool, work, watch):
        """How quorven.exe's runs differ from what the installer popped
        (each call's strings, then its two sentinels) and showed (each
        call's boxes, as many as the case expects of it)."""
        lines = e2e.read_result(os.path.join(work, "result.txt"),
                                self.flavour, [])
        shown = [box.get("text") or "" for box in watch.boxes]
        at = box = 0
        for c, call in zip(case.calls, tool.calls):
            call.popped = lines[at:at + len(c.popped)]
            at += len(c.popped) + 2
            call.boxes = shown[box:box + len(c.boxes)]
            box += len(c.boxes)
        return tool.problems()

    def run(self, case):
        self.env.require_running()
        check_dll(self.flavour, self.plugins, ["QUORVEN4"])
        if not os.path.isfile(self.watcher):
            raise CaseFailure("%s is missing: build the mingw-x86 preset "
                              "first" % self.watcher)
        work = os.path.join(self.env.state_dir, "cases", self.flavour.name,
                            "reset." + case.name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        exe, registry = self.prepare(case, work)
        e2e.remove_leftovers(self.env.temp_dir)

        list_path = self.list_path()
        box_log = os.path.join(work, "boxes.log")
        out = os.path.join(work, "wine.out")
        tool = self.tool_comparison(case, work)
        registry.load()
        try:
            # quorven.exe runs the same calls beside the installer, on the
            # same registry, and prints the boxes it would show.
            tool.start()
            rc, seconds = self.traced.run(
                ["wine", self.watcher, "--log", unix_to_windows(box_log),
                 "--timeout-ms", str(max(case.timeout - 10, 10) * 1000),
                 "--watch-box-path", self.call_folder_prefix(),
                 "--", unix_to_windows(exe)],
                out, timeout=max(case.timeout - 5, 15), cwd=work)
            tool.wait(max(case.timeout - 5, 15))
        finally:
            registry.clear()

        problems = []
        if rc is None:
            problems.append("the watcher did not end within its time limit "
                            "and was killed")
        elif rc != 0:
            problems.append("the installer (or its watcher) exited with %d"
                            % rc)

        watch = message_boxes.read_watch_log(box_log)
        relay = message_boxes.read_relay_trace(out + ".err")
        wanted = [list_path if text is LIST_PATH else text
                  for call in case.calls for text in call.boxes]
        files = [state for call in case.calls
                 for state in expected_file_states(call.boxes)]
        caption = unix_to_windows(exe)
        problems += message_boxes.check_boxes(watch, wanted, files, caption)
        paths = [box.get("text") for box in watch.boxes
                 if list_path.fullmatch(box.get("text") or "")]
        if len(set(paths)) != len(paths):
            problems.append("calls shared a folder: %r" % paths)
        problems += message_boxes.check_relay(relay, wanted, caption,
                                              self.flavour.message_box)
        problems += message_boxes.check_windows(
            watch, [] if case.silent else [INSTALLER_NAME + " Setup"])

        problems += result_problems(
            work, self.flavour, [call.popped for call in case.calls],
            list_folders=[self.env.temp_dir])

        problems += self.tool_problems(case, tool, work, watch)

        times = read_lines(os.path.join(work, "times.txt"))
        summary = "%s reset.%s: %.2f s, %d boxes, calls %s ms; %s" % (
            self.flavour.name, case.name, seconds, len(watch.boxes),
            "/".join(times) or "-", tool.summary())
        if problems:
            raise CaseFailure(summary + "\n" + "\n".join(problems)
                              + "\n(work directory: %s)" % work)
        if not self.keep:
            # The relay trace is large; the box log stays.
            for name in ("installer.exe", "wine.out.err"):
                os.remove(os.path.join(work, name))
        return summary


# ----- command line -----

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", default=DEFAULT_STATE,
                        help="state directory of the Wine environment")
    parser.add_argument("--fixtures", default=DEFAULT_FIXTURES)
    e2e.add_flavour_options(parser)
    parser.add_argument("--helpers", default=DEFAULT_HELPERS,
                        help="directory with box_watcher.exe")
    parser.add_argument("--keep", action="store_true",
                        help="keep the built installers and relay traces")
    parser.add_argument("command", choices=["list", "run"])
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()

    if args.command == "list":
        for flavour in e2e.chosen_flavours(args):
            for case in CASES:
                if flavour.name in case.flavours:
                    print("%s reset.%s %d" % (flavour.name, case.name,
                                              case.timeout))
        return 0
    names = [name[len("reset."):] if name.startswith("reset.") else name
             for name in args.names] or [case.name for case in CASES]
    passed = failed = 0
    started = time.monotonic()
    for flavour in e2e.chosen_flavours(args):
        runner = Runner(args, flavour)
        for name in names:
            case = BY_NAME.get(name)
            if case is None:
                print("no case named %s" % name)
                failed += 1
                continue
            if flavour.name not in case.flavours:
                if args.flavour and args.names:
                    print("reset.%s does not apply to %s"
                          % (name, flavour.name))
                    failed += 1
                continue
            try:
                print(runner.run(case), flush=True)
                passed += 1
            except (CaseFailure, EnvError, subprocess.SubprocessError) as e:
                print("FAILED %s reset.%s\n%s" % (flavour.name, name, e),
                      flush=True)
                failed += 1
    print("reset cases in %.1f s" % (time.monotonic() - started))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
