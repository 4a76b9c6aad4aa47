#!/usr/bin/env python3
"""The platform contract's cases on the Win32 back end, under Wine.

  platform_contract.py [--state DIR] [--programs DIR] [GTEST_OPTION...]

Runs in the Wine environment of e2e.py (its setup must have run). Serves an
empty folder of its own over HTTP with list_server.py (the back end
downloads from servers only), and runs platform_contract.exe and
platform_contract_unicode.exe (tests/unit/win32, built by the mingw-x86
preset) with that folder and its address in QUORVEN_CONTRACT_FOLDER and
QUORVEN_CONTRACT_URL. Each program's output stays in
STATE/platform_contract/NAME.out.
Exit status: 0 every case passed in both, 1 a case failed, 2 the test
cannot run.
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from e2e import DEFAULT_STATE, SOURCE_DIR  # noqa: E402
from wine_env import (EnvError, WineEnv, start_list_server,  # noqa: E402
                      stop_list_server, unix_to_windows)

DEFAULT_PROGRAMS = os.path.join(SOURCE_DIR, "build", "mingw-x86",
                                "platform_contract")
PROGRAMS = ("platform_contract.exe", "platform_contract_unicode.exe")
TIMEOUT = 120


def run_program(env, exe, extra_env, out_path, gtest_args):
    """Runs one program to its end, its output into out_path (never a pipe:
    wine's helpers would hold it). Returns the exit code, None on timeout."""
    with open(out_path, "wb") as out:
        proc = subprocess.Popen(["wine", exe] + gtest_args,
                                stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT,
                                env=dict(env.env(), **extra_env),
                                start_new_session=True)
        try:
            return proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", default=DEFAULT_STATE,
                        help="state directory of the Wine environment")
    parser.add_argument("--programs", default=DEFAULT_PROGRAMS,
                        help="directory with the contract programs")
    args, gtest_args = parser.parse_known_args()
    env = WineEnv(args.state)
    work = os.path.join(env.state_dir, "platform_contract")
    try:
        env.require_running()
        exes = [os.path.join(args.programs, name) for name in PROGRAMS]
        missing = [exe for exe in exes if not os.path.isfile(exe)]
        if missing:
            raise EnvError("no %s: build the mingw-x86 preset first"
                           % ", ".join(missing))
        shutil.rmtree(work, ignore_errors=True)
        served = os.path.join(work, "served")
        os.makedirs(served)
        server = start_list_server(served, os.path.join(work, "server.json"),
                                   os.path.join(work, "server.log"))
    except EnvError as e:
        print("platform_contract: %s" % e)
        return 2
    extra_env = {
        "QUORVEN_CONTRACT_FOLDER": unix_to_windows(served),
        "QUORVEN_CONTRACT_URL": "http://127.0.0.1:%d/lists/" % server["port"],
    }
    status = 0
    try:
        for exe in exes:
            name = os.path.basename(exe)
            out_path = os.path.join(work, name[:-len(".exe")] + ".out")
            rc = run_program(env, exe, extra_env, out_path, gtest_args)
            with open(out_path, "rb") as f:
                output = f.read().decode(errors="replace")
            # Wine writes CRLF; GoogleTest's own lines are enough to show.
            lines = [line for line in output.replace("\r", "").split("\n")
                     if line]
            print("== %s (exit %s)" % (name, rc))
            print("\n".join(lines))
            if rc is None:
                print("%s did not end within %d s" % (name, TIMEOUT))
                status = max(status, 2)
            elif rc != 0 or not any(line.startswith("[  PASSED  ]")
                                    for line in lines):
                status = max(status, 1)
    finally:
        stop_list_server(server["pid"])
    return status


if __name__ == "__main__":
    sys.exit(main())
