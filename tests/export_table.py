"""The plug-in's exports as nsis/export_table.h names them, for the Python
harnesses (tests/e2e, tests/cli): the one list that the DLL, the tool and
the tests share, read from its ENTRY(name, kind) lines."""

import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                      "nsis", "export_table.h")


def export_names():
    """The export names, in the table's order."""
    with open(HEADER, encoding="utf-8") as text:
        names = re.findall(r"^\s*ENTRY\((\w+), *\w+\)", text.read(), re.M)
    if not names:
        raise RuntimeError("no ENTRY lines in " + HEADER)
    return names
