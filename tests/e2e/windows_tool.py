"""quorven.exe, the list authors' tool built for Windows, under the Wine
environment of the end-to-end tests.

The runs of one case are lines of a batch file that one `wine cmd /c`
runs, each with its standard output, standard error and exit status in
files of its own (never a pipe: Wine's helpers would hold it open). The
batch may set TMP and TEMP first, for a temporary folder of the case's
own. Arguments are quoted for cmd; one that cmd cannot pass on unchanged
(a quote, a line end, a character beyond ASCII) is refused, never
altered.

After an installer ran a case, compare_call() takes what one of its calls
popped and showed, and what the tool printed for the same export, list
address, flavour and registry view, and lists every difference.

The exe is build/mingw-x86/windows_tool/quorven.exe (QUORVEN_WINDOWS_TOOL
names another). A developer who has not built it gets each comparison
skipped with that reason; in CI (CI=true) a missing exe is a failure.
"""
import os
import re
import subprocess
import time
from dataclasses import dataclass

from flavours import ansi_text
from wine_env import unix_to_windows

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
DEFAULT_EXE = os.path.join(SOURCE_DIR, "build", "mingw-x86", "windows_tool",
                           "quorven.exe")

# The tool's note on standard error when the list could not be fetched:
# the installer's error flag is set then, and only then.
UNFETCHED_NOTE = re.compile(r"^quorven: note: the list .* was not fetched",
                            re.M)
# Box 1 of QUORVEN4 names the list in the call's own folder, whose name
# ends in eight hex digits of a random number.
CALL_LIST = re.compile(r".*\\quorven-[0-9a-f]{8}\\resetpage\.ini")
LIST_PATH_SHOWN = "(the list's path in the temporary folder)"

# Cases that the tool is not compared on, by name prefix, and why.
NOT_COMPARED = [
    ("temp.", "the tool makes a folder of its own for each run below the "
     "temporary folder, so the TMP and TEMP that a call sets, the path "
     "lengths measured and the names planted there do not reach its call "
     "as they reach the plug-in's"),
    ("macros.", "the macros of Quorven.nsh work in the installer; the "
     "export beneath each is compared in the other cases"),
    ("wrong_flavour.", "the installer calls a plug-in of another flavour "
     "on purpose; the tool runs the rules of the flavour it is given"),
]
# Cases compared on their first call alone, and why.
FIRST_CALL_ONLY = {
    "reset.failure_then_offers": "box 10 shows the text that the call "
    "before left in the loaded module, and each run of the tool is a "
    "module of its own",
}


class ToolMissing(Exception):
    pass


def in_ci():
    return os.environ.get("CI") == "true"


def locate():
    """(path of quorven.exe, None), or (None, why it is not there) on a
    developer's machine; raises ToolMissing in CI."""
    exe = os.environ.get("QUORVEN_WINDOWS_TOOL") or DEFAULT_EXE
    if os.path.isfile(exe):
        return os.path.abspath(exe), None
    reason = ("%s is not built (the mingw-x86 preset builds it: "
              "scripts/build)" % exe)
    if in_ci():
        raise ToolMissing(reason + "; in CI it must be there")
    return None, reason


def not_compared(name):
    """Why the case of this name is not compared with the tool, or None."""
    for prefix, reason in NOT_COMPARED:
        if name.startswith(prefix):
            return reason
    return None


# ----- the batch -----

def batch_quoted(arg):
    """arg as one argument on a line of a batch file: in quotes, which
    keep & | < > ^ literal, with % doubled. A backslash before the closing
    quote is doubled, as the C runtime reads a command line."""
    if not arg.isascii() or any(c in arg for c in '"\r\n\0'):
        raise ValueError("cmd cannot pass %r on unchanged" % arg)
    tail = len(arg) - len(arg.rstrip("\\"))
    return '"%s"' % (arg.replace("%", "%%") + "\\" * tail)


@dataclass
class ToolRun:
    args: list  # the tool's arguments
    stem: str  # its files in the batch's folder: STEM.out, .err, .rc
    stdin: str = None  # a file for its standard input (else none)


@dataclass
class ToolOutcome:
    status: int  # None when the run left no exit status
    stdout: bytes
    stderr: bytes


class Batch:
    """Runs of quorven.exe in one cmd, one after the other, its files in
    folder: NAME.bat, and Wine's own output in NAME.log."""

    def __init__(self, exe, folder, runs, temp=None, name="tool"):
        self.folder = folder
        self.runs = runs
        self.name = name
        self.path = os.path.join(folder, name + ".bat")
        lines = ["@echo off"]
        if temp:
            lines += ['set "TMP=%s"' % temp, 'set "TEMP=%s"' % temp]
        program = batch_quoted(unix_to_windows(exe))
        for run in runs:
            base = unix_to_windows(os.path.join(folder, run.stem))
            lines.append("%s %s <%s >\"%s.out\" 2>\"%s.err\"" % (
                program, " ".join(batch_quoted(a) for a in run.args),
                batch_quoted(unix_to_windows(run.stdin)) if run.stdin
                else "NUL", base, base))
            lines.append(">\"%s.rc\" echo %%ERRORLEVEL%%" % base)
        with open(self.path, "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
        self.process = None

    def start(self, env, cwd=None):
        """Starts the batch beside whatever else runs, in cwd (by default
        the batch's folder); wait() ends it."""
        for run in self.runs:
            for suffix in (".out", ".err", ".rc"):
                path = os.path.join(self.folder, run.stem + suffix)
                if os.path.exists(path):
                    os.remove(path)
        log = os.path.join(self.folder, self.name + ".log")
        with open(log, "wb") as out:
            self.process = subprocess.Popen(
                ["wine", "cmd", "/c", unix_to_windows(self.path)],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                env=env.env(), cwd=cwd or self.folder,
                start_new_session=True)
        return self

    def wait(self, timeout):
        """The outcome of each run, in order; None for the whole batch
        when it did not end within timeout seconds (it is killed)."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None
        return [self.outcome(run) for run in self.runs]

    def outcome(self, run):
        def read(suffix):
            try:
                with open(os.path.join(self.folder, run.stem + suffix),
                          "rb") as f:
                    return f.read()
            except OSError:
                return None
        status = (read(".rc") or b"").strip()
        return ToolOutcome(int(status) if status.lstrip(b"-").isdigit()
                           else None, read(".out") or b"",
                           read(".err") or b"")


# ----- a call compared with the installer's -----

@dataclass
class InstallerCall:
    """One call as an installer made it, and what it left."""
    export: str
    url: str
    reg_view: int  # SetRegView in effect (32 or 64), None for the default
    silent: bool
    popped: list  # the strings popped for it, top first
    boxes: list  # the texts of its message boxes, in order
    # The error flag after it, "set" or "clear", where it was clear
    # before; None where the installer did not read it so.
    error_flag: str = None


def tool_args(call, flavour):
    args = ["run", call.export, call.url, "--flavour", flavour.name]
    if call.reg_view:
        args += ["--reg-view", str(call.reg_view)]
    if call.silent:
        args.append("--silent")
    return args


def visible(text):
    """A text as the tool prints it: control characters as \\xNN."""
    return re.sub(r"[\x00-\x1f\x7f]", lambda m: "\\x%02X" % ord(m.group()),
                  text)


def printed_text(flavour, data):
    """The tool's standard output as text: UTF-8 in the Unicode flavours;
    the ANSI flavour's texts are bytes of the code page."""
    if flavour.unicode:
        return data.decode("utf-8", errors="surrogateescape")
    return ansi_text(data)


def parse_printed(text):
    """(boxes, pops) of a run's plain output: 'box N: TEXT' lines first,
    then one popped string a line. None when the lines are not so."""
    if text and not text.endswith("\n"):
        return None
    lines = text[:-1].split("\n") if text else []
    boxes = []
    while lines and lines[0].startswith("box %d: " % (len(boxes) + 1)):
        boxes.append(lines.pop(0).split(": ", 1)[1])
    return boxes, lines


def box_shown(text, temp_windows):
    """Box 1 names the list in a folder whose name was drawn when the call
    ran: for the tool below its run's own folder, for the plug-in in the
    temporary directory itself. Any such path in that directory shows as
    one text."""
    if text.lower().startswith(temp_windows.rstrip("\\").lower() + "\\") \
            and CALL_LIST.fullmatch(text):
        return LIST_PATH_SHOWN
    return text


def compare_call(call, outcome, flavour, temp_windows):
    """Every way in which the tool's run of call differs from what the
    installer's call popped, showed and left in its error flag."""
    args = " ".join(tool_args(call, flavour))
    if outcome.status != 0:
        return ["quorven %s exited with %s:\n%s" % (
            args, outcome.status,
            outcome.stderr.decode("utf-8", "replace"))]
    parsed = parse_printed(printed_text(flavour, outcome.stdout))
    if parsed is None:
        return ["quorven %s printed no lines: %r" % (args, outcome.stdout)]
    boxes, pops = parsed
    problems = []
    want = [visible(p) for p in call.popped]
    if pops != want:
        problems.append("quorven %s prints\n  %r\nwhere the installer "
                        "popped\n  %r" % (args, pops, want))
    shown = [box_shown(visible(b), temp_windows) for b in call.boxes]
    printed = [box_shown(b, temp_windows) for b in boxes]
    if printed != shown:
        problems.append("quorven %s prints the boxes\n  %r\nwhere the "
                        "installer showed\n  %r" % (args, printed, shown))
    if call.error_flag:
        note = bool(UNFETCHED_NOTE.search(
            outcome.stderr.decode("utf-8", "replace")))
        if note != (call.error_flag == "set"):
            problems.append(
                "quorven %s %s that the list was not fetched, where the "
                "installer's error flag is %s" % (
                    args, "notes" if note else "does not note",
                    call.error_flag))
    return problems


def new_entries(folder, before):
    """What is in folder now that was not in before (a set of names)."""
    try:
        return sorted(set(os.listdir(folder)) - before)
    except FileNotFoundError:
        return []


def listing(folder):
    try:
        return set(os.listdir(folder))
    except FileNotFoundError:
        return set()


class Comparison:
    """quorven.exe on the calls of one case, run beside its installer:
    each call in a cmd of its own, all at once, but for a case whose list
    server answers a sequence (seq/), whose calls run one after the other.

    calls: InstallerCall, in order; the caller fills in popped, boxes and
    error_flag from what the installer left before problems(). temp: the
    Windows path of a temporary folder of the case's own, or None for the
    environment's, which must hold nothing of the tool's afterwards (the
    Unix folder in shared_temp)."""

    def __init__(self, env, flavour, name, work, calls, temp=None,
                 shared_temp=None):
        self.env = env
        self.flavour = flavour
        self.calls = calls
        self.shared_temp = shared_temp
        self.batches = []
        self.folder = None
        self.outcomes = None
        self.error = None
        self.skipped = not_compared(name)
        self.partial = FIRST_CALL_ONLY.get(name)
        if self.partial:
            self.calls = calls[:1]
        if self.skipped:
            return
        try:
            exe, self.skipped = locate()
        except ToolMissing as missing:
            self.error = str(missing)
            return
        if self.skipped:
            return
        self.folder = os.path.join(work, "tool")
        os.makedirs(self.folder, exist_ok=True)
        runs = [ToolRun(tool_args(call, flavour), "call-%d" % n)
                for n, call in enumerate(self.calls, 1)]
        ordered = any("/seq/" in call.url for call in self.calls)
        try:
            self.batches = [Batch(exe, self.folder, runs, temp)] if ordered \
                else [Batch(exe, self.folder, [run], temp, run.stem)
                      for run in runs]
        except ValueError as error:
            self.error = "quorven.exe cannot be run on this case: %s" % error
            self.batches = []

    def start(self):
        self.before = listing(self.shared_temp) if self.shared_temp \
            else set()
        for batch in self.batches:
            batch.start(self.env)

    def wait(self, timeout):
        if not self.batches or not self.batches[0].process:
            return
        deadline = time.monotonic() + timeout
        outcomes = []
        for batch in self.batches:
            ended = batch.wait(max(deadline - time.monotonic(), 1))
            outcomes = None if ended is None or outcomes is None \
                else outcomes + ended
        self.outcomes = outcomes

    def problems(self):
        if self.error:
            return [self.error]
        if not self.batches:
            return []
        if self.outcomes is None:
            return ["quorven.exe did not end within its time limit and was "
                    "killed (see %s)" % self.folder]
        problems = []
        temp_windows = self.env.state["temp_windows"]
        for call, outcome in zip(self.calls, self.outcomes):
            problems += compare_call(call, outcome, self.flavour,
                                     temp_windows)
        if self.shared_temp:
            left = [name for name in new_entries(self.shared_temp,
                                                 self.before)
                    if name.startswith("quorven")]
            if left:
                problems.append("left in the temporary folder after "
                                "quorven.exe ran: %s" % ", ".join(left))
        return problems

    def summary(self):
        if self.skipped:
            return "quorven.exe not compared: " + self.skipped
        if not self.batches:
            return "quorven.exe not compared"
        return "quorven.exe compared on %d call%s%s" % (
            len(self.calls), "" if len(self.calls) == 1 else "s",
            " (the first alone: %s)" % self.partial if self.partial else "")
