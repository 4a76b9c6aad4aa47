#!/usr/bin/env python3
"""Cases of scripts/phases.sh, the phases of scripts/test: each case is a
small script of phases that record that they ran; the case checks which
ran, the last line and the exit status.

    phases_test.py    runs every case; exit status 1 when one fails
"""
import os
import re
import subprocess
import sys
import tempfile

PHASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "scripts", "phases.sh")

# Each phase's command records its name (and its arguments) in ran.log.
PROLOGUE = """set -euo pipefail
phases_script=demo-script
source "$PHASES"
record() { echo "$*" >>ran.log; }
passes() { record "$@"; }
fails() { record "$1"; return "$2"; }
# A phase of two steps: the second must not run after the first failed.
two_steps() { record first; false; record second; }
"""

CASES = [
    dict(name="every phase passes",
         body="""phase one passes one
phase two --after one passes two "an argument with  spaces"
phases_summary""",
         ran=["one", "two an argument with  spaces"], status=0,
         last="demo-script: every phase passed: one, two"),
    dict(name="a failure leaves the phases that do not need it running",
         body="""phase one passes one
phase two fails two 3
phase three --after one passes three
phases_summary""",
         ran=["one", "two", "three"], status=1,
         last="demo-script: FAILED; failed: two (exit 3); "
              "passed: one, three"),
    dict(name="a failure leaves out the phases that need it",
         body="""phase build fails build 2
phase tests --after build passes tests
phase lint --after other --after build passes lint
phase docs passes docs
phases_summary""",
         ran=["build", "docs"], status=1,
         last="demo-script: FAILED; failed: build (exit 2); "
              "left out: tests (needs build), lint (needs other, build); "
              "passed: docs"),
    dict(name="every failure is named",
         body="""phase one fails one 1
phase two fails two 5
phases_summary""",
         ran=["one", "two"], status=1,
         last="demo-script: FAILED; failed: one (exit 1), two (exit 5)"),
    dict(name="a function's phase stops at its first failed step",
         body="""phase steps two_steps
phase after passes after
phases_summary""",
         ran=["first", "after"], status=1,
         last="demo-script: FAILED; failed: steps (exit 1); passed: after"),
]


def run_case(case):
    with tempfile.TemporaryDirectory(prefix="quorven-phases-") as work:
        proc = subprocess.run(
            ["bash", "-c", PROLOGUE + case["body"]], cwd=work,
            env=dict(os.environ, PHASES=PHASES), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        log = os.path.join(work, "ran.log")
        ran = open(log).read().splitlines() if os.path.exists(log) else []
    faults = []
    if ran != case["ran"]:
        faults.append("ran %r, not %r" % (ran, case["ran"]))
    if proc.returncode != case["status"]:
        faults.append("exit %d, not %d" % (proc.returncode, case["status"]))
    lines = proc.stdout.splitlines()
    # The line ends with the time taken, which differs from run to run.
    last = re.sub(r" \(\d+ s\)$", "", lines[-1]) if lines else ""
    if last != case["last"]:
        faults.append("last line %r, not %r" % (last, case["last"]))
    for phase in re.findall(r"^phase (\S+)", case["body"], re.M):
        if not any(line.startswith("== demo-script: %s" % phase)
                   for line in lines):
            faults.append("nothing said of phase %s" % phase)
    if faults:
        print("%s:\n  %s\n--- output:\n%s" % (case["name"],
                                               "\n  ".join(faults),
                                               proc.stdout))
    return not faults


def main():
    results = [run_case(case) for case in CASES]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
