"""What the message boxes of an installer run said, from two sources.

- The log of box_watcher.exe (tests/wine): one line per box as it was on
  the screen (text, caption, buttons, icon, owner, whether the list file
  was there), and one per other top-level window of the installer.
- Wine's relay trace of user32.MessageBoxA: one line per call with the
  owner handle, both strings and the style, as passed.

The check_* functions return a list of problems, empty when all is as
expected.
"""
import re
from dataclasses import dataclass, field

# A message box with one OK button and the exclamation mark, nothing else.
BOX_STYLE = 0x30
OK_ONLY = "1:OK"


def unescape_watch(value):
    """The watcher writes \\\\, \\t, \\n, \\r and \\xHH; texts are 8-bit."""
    return value.encode("latin-1").decode("unicode_escape")


@dataclass
class WatchLog:
    boxes: list = field(default_factory=list)  # dicts of the box lines
    windows: list = field(default_factory=list)  # dicts of the window lines
    events: list = field(default_factory=list)  # (kind, fields), in order
    exit_code: int = None


def read_watch_log(path):
    log = WatchLog()
    try:
        with open(path, "rb") as f:
            data = f.read().decode("latin-1")
    except OSError:
        return log
    for line in data.splitlines():
        kind, _, rest = line.partition("\t")
        fields = {}
        for item in rest.split("\t") if rest else []:
            key, _, value = item.partition("=")
            fields[key] = unescape_watch(value)
        log.events.append((kind, fields))
        if kind == "box":
            log.boxes.append(fields)
        elif kind == "window":
            log.windows.append(fields)
        elif kind == "exit":
            log.exit_code = int(fields.get("code", "-1"))
    return log


@dataclass
class RelayCall:
    owner: int
    text: str  # None for a null pointer
    caption: str
    style: int


_STRING_ARG = r'([0-9a-fA-F]{8})(?: "((?:[^"\\]|\\.)*)")?'
_RELAY_CALL = re.compile(
    r'^[0-9a-fA-F]+:Call user32\.MessageBoxA\(([0-9a-fA-F]{8}),'
    + _STRING_ARG + ',' + _STRING_ARG + r',([0-9a-fA-F]{8})\) ret=')
_RELAY_ESCAPE = re.compile(r'\\(x[0-9a-fA-F]{2}|.)')
_SIMPLE_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}


def unescape_relay(text):
    def one(m):
        code = m.group(1)
        if code.startswith("x") and len(code) == 3:
            return chr(int(code[1:], 16))
        return _SIMPLE_ESCAPES.get(code, "\\" + code)
    return _RELAY_ESCAPE.sub(one, text)


def read_relay_trace(path):
    """The MessageBoxA calls of a trace, in order; lines that name the call
    but cannot be read come back as strings."""
    calls = []
    try:
        with open(path, "rb") as f:
            data = f.read().decode("latin-1")
    except OSError:
        return calls
    for line in data.splitlines():
        if ":Call user32.MessageBoxA(" not in line:
            continue
        m = _RELAY_CALL.match(line)
        if not m:
            calls.append(line)
            continue
        owner, text_ptr, text, caption_ptr, caption, style = m.groups()

        def string(ptr, value):
            if int(ptr, 16) == 0:
                return None
            return unescape_relay(value) if value is not None else None
        calls.append(RelayCall(int(owner, 16), string(text_ptr, text),
                               string(caption_ptr, caption), int(style, 16)))
    return calls


def _texts(rows):
    return "\n".join("   %2d: %r" % (n, text) for n, text in enumerate(rows, 1))


def check_boxes(log, wanted, file_states, caption):
    """wanted: the texts in order; file_states: per box True/False (the
    list file must be there / gone) or None."""
    problems = []
    for kind, fields in log.events:
        if kind in ("stuck", "timeout"):
            problems.append("watcher: %s %s" % (kind, fields))
    texts = [box.get("text") for box in log.boxes]
    if texts != wanted:
        problems.append("box texts differ: expected\n%s\n  shown\n%s"
                        % (_texts(wanted), _texts(texts)))
    for n, box in enumerate(log.boxes, 1):
        wrong = []
        if box.get("caption") != caption:
            wrong.append("caption %r, expected %r" % (box.get("caption"),
                                                      caption))
        if box.get("buttons") != OK_ONLY:
            wrong.append("buttons %r, expected only OK" % box.get("buttons"))
        if box.get("icon") != "exclamation":
            wrong.append("icon %s (%s), expected the exclamation mark"
                         % (box.get("icon"), box.get("icondiff")))
        if box.get("owner") != "0":
            wrong.append("owned by window %s" % box.get("owner"))
        if box.get("others_enabled") != "1":
            wrong.append("the installer's window was disabled")
        if box.get("topmost") != "0":
            wrong.append("topmost")
        if box.get("align") != "0":
            wrong.append("text alignment %s, expected left" % box.get("align"))
        if n <= len(file_states) and file_states[n - 1] is not None:
            want = "1" if file_states[n - 1] else "0"
            if box.get("file") != want:
                wrong.append("the list file was %s" % (
                    "missing" if want == "1" else "still there"))
        if wrong:
            problems.append("box %d (%r): %s" % (n, box.get("text"),
                                                  "; ".join(wrong)))
    return problems


def check_relay(calls, wanted, caption):
    problems = []
    unread = [c for c in calls if isinstance(c, str)]
    for line in unread:
        problems.append("relay: cannot read %r" % line)
    calls = [c for c in calls if not isinstance(c, str)]
    texts = [c.text for c in calls]
    if not unread and texts != wanted:
        problems.append("MessageBoxA texts differ: expected\n%s\n  passed\n%s"
                        % (_texts(wanted), _texts(texts)))
    for n, c in enumerate(calls, 1):
        wrong = []
        if c.owner != 0:
            wrong.append("owner %08x" % c.owner)
        if c.caption != caption:
            wrong.append("caption %r" % c.caption)
        if c.style != BOX_STYLE:
            wrong.append("style %#x, expected %#x" % (c.style, BOX_STYLE))
        if wrong:
            problems.append("MessageBoxA call %d (%r): %s"
                            % (n, c.text, "; ".join(wrong)))
    return problems


def check_windows(log, captions):
    """The installer's other top-level windows: one per caption prefix."""
    shown = [w.get("caption", "") for w in log.windows]
    if len(shown) != len(captions) or not all(
            s.startswith(c) for s, c in zip(shown, captions)):
        return ["other windows: %r, expected %r" % (shown, captions)]
    return []
