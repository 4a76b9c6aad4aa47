#!/usr/bin/env python3
"""The platform contract's cases on the Win32 back end, under Wine.

  platform_contract.py [--state DIR] [--build DIR] [GTEST_OPTION...]

Runs in the Wine environment of e2e.py (its setup must have run). Serves an
empty folder of its own over HTTP with list_server.py (the back end
downloads from servers only), and runs the contract's programs
(tests/unit/win32) with that folder and its address in
QUORVEN_CONTRACT_FOLDER and QUORVEN_CONTRACT_URL: platform_contract.exe
and platform_contract_unicode.exe of the mingw-x86 preset through the
32-bit loader, platform_contract_unicode.exe of mingw-amd64 through the
64-bit one. Each program's output stays in
STATE/platform_contract/PRESET-NAME.out.
Exit status: 0 every case passed in each, 1 a case failed, 2 the test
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
from wine_env import (WINE64_LOADER, EnvError, WineEnv,  # noqa: E402
                      start_list_server, stop_list_server, unix_to_windows)

DEFAULT_BUILD = os.path.join(SOURCE_DIR, "build")
# (preset, program, the loader that runs it)
PROGRAMS = (("mingw-x86", "platform_contract.exe", "wine"),
            ("mingw-x86", "platform_contract_unicode.exe", "wine"),
            ("mingw-amd64", "platform_contract_unicode.exe", WINE64_LOADER))
TIMEOUT = 120


def run_program(env, loader, exe, extra_env, out_path, gtest_args):
    """Runs one program to its end, its output into out_path (never a pipe:
    wine's helpers would hold it). Returns the exit code, None on timeout."""
    with open(out_path, "wb") as out:
        proc = subprocess.Popen([loader, exe] + gtest_args,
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
    parser.add_argument("--build", default=DEFAULT_BUILD,
                        help="the directory of the presets' builds")
    args, gtest_args = parser.parse_known_args()
    env = WineEnv(args.state)
    work = os.path.join(env.state_dir, "platform_contract")
    try:
        env.require_running()
        programs = [(preset, os.path.join(args.build, preset,
                                          "platform_contract", name), loader)
                    for preset, name, loader in PROGRAMS]
        missing = [exe for _, exe, _ in programs if not os.path.isfile(exe)]
        if missing:
            raise EnvError("no %s: build the mingw-x86 and mingw-amd64 "
                           "presets first" % ", ".join(missing))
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
        for preset, exe, loader in programs:
            name = "%s/%s" % (preset, os.path.basename(exe))
            out_path = os.path.join(work, "%s-%s.out" % (
                preset, os.path.basename(exe)[:-len(".exe")]))
            rc = run_program(env, loader, exe, extra_env, out_path,
                             gtest_args)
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
