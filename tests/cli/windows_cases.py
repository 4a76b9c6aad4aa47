#!/usr/bin/env python3
"""The cases of cli_cases.py through quorven.exe, the tool built for
Windows, under the end-to-end tests' Wine environment, compared with the
Linux tool's run of the same case.

    windows_cases.py --list                 "NAME LOCKS" of each case
                                            that runs on Windows, for CTest
    windows_cases.py --why                  each case that does not, and why
    windows_cases.py QUORVEN STATE FIXTURES NAME
                                            runs one: the Linux tool at
                                            QUORVEN, then quorven.exe in the
                                            Wine environment of STATE

A case runs as cli_cases.py runs it, with its expectations; then
quorven.exe runs the same arguments in the same folders against the same
servers, and its standard output, standard error and exit status must be
the Linux tool's. The lists and the temporary folder must be as
cli_cases.py demands after both. What must differ is made alike, and
nothing else:

- paths: quorven.exe is given each folder of the case as Windows names it
  (Z:\\...), a file URL as file:///Z:/...; in both outputs every folder
  reads as its placeholder, and the separators of a path after it as "/";
- the temporary folder: the Linux tool has it from TMPDIR, quorven.exe
  from TMP and TEMP, both the case's {tmp};
- the registry: a run without --registry reads an empty registry on
  Linux and the machine's on Windows, so quorven.exe is given an empty
  regedit file there (its run on the machine's registry is compared with
  the plug-in's by the end-to-end tests); --json names that file, where
  the Linux tool names none, and the note that a registry file without
  WOW6432Node is taken for 32-bit Windows is dropped from its output.

A case whose output tells the systems apart on purpose (a help text)
is checked against its own expectations on Windows, and must exit as on
Linux. quorven.exe under Wine is not held to the Linux tool's memory
limits; a case with a time limit must end within three times it, as on
Linux, and the half minute that Wine may take to start on a loaded
machine.

Without Wine or quorven.exe a case is skipped, saying which is missing;
in CI (CI=true) that is a failure.
"""
import difflib
import json
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import cli_cases  # noqa: E402
import windows_tool  # noqa: E402
from wine_env import EnvError, WineEnv, unix_to_windows  # noqa: E402

SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these cases

# Why a case cannot run on Windows: (test of the case, reason).
UNIX_DEVICE = re.compile(r"^/dev/")
CANNOT_RUN = [
    (lambda c: c["fifos"],
     "Windows has no FIFOs: a pipe named as a list is the Unix tool's case"),
    (lambda c: any(UNIX_DEVICE.match(a) for a in c["args"]),
     "it names a Unix device (/dev/stdin, /dev/null, /dev/zero)"),
    (lambda c: any(re.search(r"[\x00-\x1f]", a) for a in c["args"]),
     "Windows file names hold no control characters (a tab, a line end)"),
    (lambda c: any(re.search(r'[<>"|?*]', a) for a in c["args"]
                   if "{lists}" in a or "{tmp}" in a),
     "it names a folder of a character that Windows refuses in file names: "
     "no such folder can be made or given on Windows (the Linux tool "
     "models that refusal)"),
    (lambda c: any(k.lower().endswith("_proxy") for k in c["env"]),
     "quorven.exe fetches through WinINet, which takes the proxy from "
     "Internet Settings, not from curl's variables (the end-to-end proxy "
     "cases compare it with the plug-in)"),
    (lambda c: "--cacert" in c["args"],
     "quorven.exe trusts the certificates of Windows' own store, as the "
     "plug-in does, not a --cacert file (the end-to-end https cases "
     "compare it with the plug-in)"),
]

# Cases where quorven.exe differs from the Linux tool in a way that is
# still to be mended, and what differs; they are not run until it is.
OPEN_DIFFERENCES = {
    # WinINet passes on the status line of an interim or malformed answer
    # as the status; libcurl finds no final answer. Both fail the fetch.
    "run.answer.interim_only": "the reason is http_status (100) on "
    "Windows, no_connection on Linux",
    "run.answer.interim_with_body": "the reason is http_status (102) on "
    "Windows, bad_answer on Linux",
    "run.answer.status_not_a_number": "the reason is http_status (2) on "
    "Windows, bad_answer on Linux",
    # WideCharToMultiByte without WC_NO_BEST_FIT_CHARS, as the DLL calls
    # it too, maps Greek alpha to 'a' and beta to 0xDF; the Linux model
    # makes '?' of every character that Windows-1252 lacks.
    "run.flavour.ansi.other_character_matches_as_question_marks":
    "x86-ansi converts UTF-16 with the code page's best-fit mappings on "
    "Windows (as the DLL does), with '?' on Linux: true on Windows, "
    "Editor on Linux",
}


def shows_help(the_case):
    """Whether the case's output is a help text, which tells the systems
    apart on purpose: where the registry, the temporary folder and the
    proxy come from."""
    args = the_case["args"]
    return not args or "--help" in args or "-h" in args or \
        args[:1] == ["help"]

# The folders of a case that the tool is given as paths.
PATH_PLACES = ("fx", "tmp", "lists", "ca", "empty_reg")
PLACE_PATH = re.compile(r"\{(?:%s)\}[^\s\"',:;)\]]*" % "|".join(PATH_PLACES))


def cannot_run(the_case):
    """Why the case cannot run on Windows, or None."""
    if the_case["name"] in OPEN_DIFFERENCES:
        return "differs, to be mended: " + OPEN_DIFFERENCES[the_case["name"]]
    for test, reason in CANNOT_RUN:
        if test(the_case):
            return reason
    try:
        for arg in the_case["args"]:
            windows_tool.batch_quoted(arg)
    except ValueError as error:
        return str(error)
    return None


def locks(the_case):
    """The proxy setting of the prefix decides where a request for
    localhost goes: such a case waits while a proxy case sets it."""
    texts = " ".join(the_case["args"])
    return "proxy_setting" if re.search(r"\{(tls_|plain)", texts) else "-"


def windows_path(unix_path):
    return unix_to_windows(unix_path)


def windows_arg(arg, places):
    """An argument of the case as a Windows user writes it: a folder of
    the case as a Windows path, its file URL as file:///Z:/..."""
    for key in PATH_PLACES:
        token = "{%s}" % key
        if key not in places or token not in arg:
            continue
        folder = windows_path(places[key])
        if arg.startswith("file://" + token):
            rest = arg[len("file://" + token):]
            return "file:///" + folder.replace("\\", "/") + rest
        if arg.startswith(token):
            return folder + arg[len(token):].replace("/", "\\")
        before, _, rest = arg.partition(token)
        return before + folder + rest.replace("/", "\\")
    return arg


def path_forms(places, windows):
    """(text, placeholder) pairs: each form in which an output names a
    folder of the case, longest first."""
    forms = []
    for key in PATH_PLACES:
        if key not in places:
            continue
        unix = os.path.abspath(places[key])
        token = "{%s}" % key
        if windows:
            folder = windows_path(unix)
            forms += [("file:///" + folder.replace("\\", "/"),
                       "file://" + token),
                      (folder, token), (folder.replace("\\", "/"), token)]
        else:
            forms += [("file://" + unix, "file://" + token), (unix, token)]
    return sorted(forms, key=lambda form: -len(form[0]))


def alike(text, forms):
    """text with the folders of the case as placeholders, the separators
    of a path after one as "/", and the random names of the tool's folders
    as cli_cases.py shows them."""
    for form, token in forms:
        text = text.replace(form, token)
    text = PLACE_PATH.sub(lambda m: m.group().replace("\\", "/"), text)
    return cli_cases.folders_shown(text)


def alike_json(value, forms):
    if isinstance(value, str):
        return alike(value, forms)
    if isinstance(value, list):
        return [alike_json(v, forms) for v in value]
    if isinstance(value, dict):
        return {k: alike_json(v, forms) for k, v in value.items()}
    return value


# The note of a run on a registry file without WOW6432Node, which the
# Linux tool gives no run without --registry: the empty file that stands
# for none on Windows brings it.
ONE_VIEW_NOTE = re.compile(r"^(?:quorven: )?note: the registry has one view "
                           r"\(.*\n", re.M)
ONE_VIEW_CODE = "windows_assumed"


def runs_on_empty_registry(args):
    return args[:1] == ["run"] and "--registry" not in args and not any(
        a.startswith("--registry=") for a in args)


def difference(what, linux, windows):
    """The lines that differ, with carriage returns and tabs shown."""
    def lines(text):
        return [line.replace("\r", "\\r").replace("\t", "\\t")
                for line in text.split("\n")]
    diff = difflib.unified_diff(lines(linux), lines(windows), "Linux",
                                "Windows", lineterm="", n=2)
    return "%s differs:\n%s" % (what, "\n".join(diff))


class WindowsRun:
    """The compare hook of cli_cases.run_case: the case through
    quorven.exe, after the Linux tool."""

    def __init__(self, quorven, exe, env):
        self.quorven = quorven  # the Linux tool
        self.exe = exe
        self.env = env

    def __call__(self, the_case, places, linux, stop):
        work = tempfile.mkdtemp(prefix="quorven-cli-windows-")
        try:
            return self.compare(the_case, dict(places), linux, stop, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def compare(self, the_case, places, linux, stop, work):
        args = list(the_case["args"])
        if runs_on_empty_registry(args):
            places["empty_reg"] = os.path.join(work, "empty.reg")
            with open(places["empty_reg"], "wb") as f:
                f.write(b"REGEDIT4\r\n\r\n")
            args[1:1] = ["--registry", "{empty_reg}"]
        filled = [windows_arg(a, places) for a in args]
        for key, value in places.items():
            filled = [a.replace("{%s}" % key, value) for a in filled]
        stdin = None
        data = the_case["stdin"]
        data = data() if callable(data) else data
        if data:
            stdin = os.path.join(work, "stdin")
            with open(stdin, "wb") as f:
                f.write(data)
        cwd = the_case.get("cwd") or os.getcwd()
        for key, value in places.items():
            cwd = cwd.replace("{%s}" % key, value)
        batch = windows_tool.Batch(
            self.exe, work, [windows_tool.ToolRun(filled, "tool", stdin)],
            temp=windows_path(places["tmp"]))
        # Wine's start and its first process take a few seconds on a
        # loaded machine.
        outcomes = batch.start(self.env, cwd=cwd).wait(stop + 30)
        command = "$ wine quorven.exe " + " ".join(filled)
        if outcomes is None:
            return [command, "quorven.exe did not end within %d s" % stop]
        windows = outcomes[0]
        # The boxes' caption is the tool's own path.
        linux_forms = [(os.path.abspath(self.quorven), "{tool}")] + \
            path_forms(places, windows=False)
        windows_forms = [(windows_path(self.exe), "{tool}")] + \
            path_forms(places, windows=True)
        problems = []
        if windows.status != linux.returncode:
            problems.append("exit status %s on Windows, %d on Linux"
                            % (windows.status, linux.returncode))
        out = windows.stdout.decode("utf-8", "replace")
        err = windows.stderr.decode("utf-8", "replace")
        linux_out = linux.stdout.decode("utf-8", "replace")
        linux_err = linux.stderr.decode("utf-8", "replace")
        if shows_help(the_case):
            # Held to the case's own expectations instead.
            problems += ["Windows stdout lacks: " + text
                         for text in the_case["has"] if text not in out]
            problems += ["Windows stderr lacks: " + text
                         for text in the_case["stderr"] if text not in err]
            if the_case["stdout"] is not None and out != the_case["stdout"]:
                problems.append("Windows stdout differs from %r"
                                % the_case["stdout"])
        else:
            problems += self.compare_stdout(linux_out, out, linux_forms,
                                            windows_forms, "empty_reg" in places)
            linux_err = alike(linux_err, linux_forms)
            err_shown = alike(err, windows_forms)
            if "empty_reg" in places:
                err_shown = ONE_VIEW_NOTE.sub("", err_shown)
            if err_shown != linux_err:
                problems.append(difference("stderr", linux_err, err_shown))
        if problems:
            problems.insert(0, command)
            problems.append("--- Windows stdout\n%s--- Windows stderr\n%s---"
                            % (out, err))
        return problems

    def compare_stdout(self, linux_out, out, linux_forms, windows_forms,
                       empty_reg):
        try:
            linux_doc = json.loads(linux_out)
            doc = json.loads(out)
        except ValueError:
            linux_doc = doc = None
        if isinstance(linux_doc, dict) and isinstance(doc, dict):
            linux_doc = alike_json(linux_doc, linux_forms)
            doc = alike_json(doc, windows_forms)
            if empty_reg and doc.get("registry") == ["{empty_reg}"] and \
                    linux_doc.get("registry") == []:
                doc["registry"] = []
                doc["notes"] = [note for note in doc.get("notes", [])
                                if note.get("code") != ONE_VIEW_CODE]
            if doc != linux_doc:
                return [difference("the JSON document",
                                   json.dumps(linux_doc, indent=1,
                                              ensure_ascii=False),
                                   json.dumps(doc, indent=1,
                                              ensure_ascii=False))]
            return []
        linux_out = alike(linux_out, linux_forms)
        shown = alike(out, windows_forms)
        if empty_reg:
            shown = ONE_VIEW_NOTE.sub("", shown)
        if shown != linux_out:
            return [difference("stdout", linux_out, shown)]
        return []


def main(argv):
    by_name = {c["name"]: c for c in cli_cases.CASES}
    if argv[1:] == ["--list"]:
        for the_case in cli_cases.CASES:
            if not cannot_run(the_case):
                print("%s %s" % (the_case["name"], locks(the_case)))
        return 0
    if argv[1:] == ["--why"]:
        for the_case in cli_cases.CASES:
            reason = cannot_run(the_case)
            if reason:
                print("%s: %s" % (the_case["name"], reason))
        return 0
    if len(argv) != 5:
        print(__doc__)
        return 2
    quorven, state, fixtures, name = argv[1:]
    the_case = by_name.get(name)
    if the_case is None:
        print("no case named " + name)
        return 2
    reason = cannot_run(the_case)
    if reason:
        print("%s cannot run on Windows: %s" % (name, reason))
        return 2
    try:
        exe, missing = windows_tool.locate()
    except windows_tool.ToolMissing as error:
        print(error)
        return 1
    if not missing and not shutil.which("wine"):
        missing = "no wine on PATH"
        if windows_tool.in_ci():
            print(missing + "; in CI it must be there")
            return 1
    if missing:
        print("skipped: " + missing)
        return SKIPPED
    env = WineEnv(state)
    try:
        env.require_running()
    except EnvError as error:
        print(error)
        return 1
    return cli_cases.run_case(quorven, os.path.abspath(fixtures), the_case,
                              compare=WindowsRun(quorven, exe, env))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
