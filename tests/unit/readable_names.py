#!/usr/bin/env python3
"""Checks that every unit test is named readably, in GoogleTest and CTest.

    readable_names.py CTEST BUILD_DIR PROGRAM[=PREFIX] ...

Lists the cases of each unit test program (--gtest_list_tests) and fails
when a parameterised case
  - is named by its index (.../0): its INSTANTIATE_TEST_SUITE_P has no name
    generator, so the name says nothing and moves when a row is added;
  - shows its parameter as bytes ("40-byte object <...>"): its type has no
    PrintTo or operator<<, and a failure would print those bytes, pointers
    among them, different on every run;
and when a case's CTest name (ctest -N in BUILD_DIR) is not PREFIX followed
by its GoogleTest name, so that `ctest -R` and `--gtest_filter` take the
same text.
"""
import re
import subprocess
import sys

# GoogleTest's own text for a value it has no printer for.
BYTES = re.compile(r"\d+-byte object <")
INDEX = re.compile(r"/\d+$")


def listed_cases(program):
    """(full name, printed parameter or None) of each case of program."""
    out = subprocess.run([program, "--gtest_list_tests"], check=True,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         text=True).stdout
    suite, cases = None, []
    for line in out.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        name, _, comment = line.partition("#")
        if not line.startswith(" "):
            suite = name.strip()
            continue
        param = None
        if "GetParam() = " in comment:
            param = comment.split("GetParam() = ", 1)[1]
        cases.append((suite + name.strip(), param))
    return cases


def ctest_names(ctest, build_dir):
    out = subprocess.run([ctest, "-N", "--test-dir", build_dir], check=True,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         text=True).stdout
    names = set()
    for line in out.splitlines():
        m = re.match(r"\s*Test\s+#\d+: (.*)$", line)
        if m:
            names.add(m.group(1))
    return names


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    ctest, build_dir, programs = argv[1], argv[2], argv[3:]
    registered = ctest_names(ctest, build_dir)
    faults = []
    for argument in programs:
        program, _, prefix = argument.partition("=")
        cases = listed_cases(program)
        if not cases:
            faults.append("%s lists no cases" % program)
        for name, param in cases:
            if param is not None and INDEX.search(name):
                faults.append("%s: named by its index; give its "
                              "INSTANTIATE_TEST_SUITE_P a name generator"
                              % name)
            if param is not None and BYTES.search(param):
                faults.append("%s: its parameter prints as bytes (%s); "
                              "give its type a PrintTo" % (name, param))
            # CMake drops DISABLED_ from the names it registers.
            expected = prefix + re.sub(r"(^|\.)DISABLED_", r"\1", name)
            if expected not in registered:
                faults.append("%s: no CTest test named %s" % (name, expected))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
