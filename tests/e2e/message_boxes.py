"""What the message boxes of an installer run said, from two sources.

- The log of box_watcher.exe (tests/wine): one line per box as it was on
  the screen (text, caption, buttons, icon, owner, whether the list file
  was there), and one per other top-level window of the installer.
- Wine's relay trace of user32.MessageBoxA and MessageBoxW: one line per
  call with the owner handle, both strings and the style, as passed.

Texts from both are Unicode: the watcher reads the screen in UTF-16, an
ANSI string of the trace is decoded in the code page.

The check_* functions return a list of problems, empty when all is as
expected.
"""
import re
from dataclasses import dataclass, field

from flavours import ansi_text

# A message box with one OK button and the exclamation mark, nothing else.
BOX_STYLE = 0x30
OK_ONLY = "1:OK"


def unescape_watch(value):
    """The watcher writes \\\\, \\t, \\n, \\r, \\xHH (other control
    characters), \\uHHHH and \\UHHHHHHHH."""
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
    function: str  # MessageBoxA or MessageBoxW
    owner: int
    text: str  # None for a null pointer
    caption: str
    style: int


# A string argument: the pointer, then the string (L"..." for UTF-16).
# Pointers take 8 or more digits.
_STRING_ARG = r'([0-9a-fA-F]+)(?: (L?)"((?:[^"\\]|\\.)*)")?'
_RELAY_CALL = re.compile(
    r'^[0-9a-fA-F]+:Call user32\.(MessageBox[AW])\(([0-9a-fA-F]+),'
    + _STRING_ARG + ',' + _STRING_ARG + r',([0-9a-fA-F]+)\) ret=')
# An ANSI string escapes a byte as \xHH, a UTF-16 one a unit as \HHHH.
_RELAY_ESCAPE = {"": re.compile(r'\\(x[0-9a-fA-F]{2}|.)'),
                 "L": re.compile(r'\\([0-9a-fA-F]{4}|.)')}
_SIMPLE_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}


def unescape_relay(text, wide=""):
    """The text of a traced string: bytes in the code page, or UTF-16."""
    def one(m):
        code = m.group(1)
        if len(code) == 3 and not wide:
            return chr(int(code[1:], 16))
        if len(code) == 4 and wide:
            return chr(int(code, 16))
        return _SIMPLE_ESCAPES.get(code, "\\" + code)
    text = _RELAY_ESCAPE[wide].sub(one, text)
    if wide:
        return text.encode("utf-16-le", "surrogatepass").decode(
            "utf-16-le", "surrogatepass")
    return ansi_text(text.encode("latin-1"))


def read_relay_trace(path):
    """The MessageBoxA and MessageBoxW calls of a trace, in order; lines
    that name a call but cannot be read come back as strings."""
    calls = []
    try:
        with open(path, "rb") as f:
            data = f.read().decode("latin-1")
    except OSError:
        return calls
    for line in data.splitlines():
        if ":Call user32.MessageBox" not in line:
            continue
        m = _RELAY_CALL.match(line)
        if not m:
            calls.append(line)
            continue
        (function, owner, text_ptr, text_wide, text, caption_ptr,
         caption_wide, caption, style) = m.groups()

        def string(ptr, wide, value):
            if int(ptr, 16) == 0 or value is None:
                return None
            return unescape_relay(value, wide)
        calls.append(RelayCall(function, int(owner, 16),
                               string(text_ptr, text_wide, text),
                               string(caption_ptr, caption_wide, caption),
                               int(style, 16)))
    return calls


def _texts(rows):
    return "\n".join("   %2d: %r" % (n, getattr(text, "pattern", text))
                     for n, text in enumerate(rows, 1))


def texts_match(texts, wanted):
    """wanted: texts, or compiled patterns that a whole text must match
    (a path with a name the program chose when it ran)."""
    return len(texts) == len(wanted) and all(
        w.fullmatch(t or "") if hasattr(w, "fullmatch") else t == w
        for t, w in zip(texts, wanted))


def check_boxes(log, wanted, file_states, caption):
    """wanted: the texts in order; file_states: per box True/False (the
    list file must be there / gone) or None."""
    problems = []
    for kind, fields in log.events:
        if kind in ("stuck", "timeout"):
            problems.append("watcher: %s %s" % (kind, fields))
    texts = [box.get("text") for box in log.boxes]
    if not texts_match(texts, wanted):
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


def check_relay(calls, wanted, caption, function):
    """function: the one of MessageBoxA and MessageBoxW that the flavour
    must call."""
    problems = []
    unread = [c for c in calls if isinstance(c, str)]
    for line in unread:
        problems.append("relay: cannot read %r" % line)
    calls = [c for c in calls if not isinstance(c, str)]
    texts = [c.text for c in calls]
    if not unread and not texts_match(texts, wanted):
        problems.append("%s texts differ: expected\n%s\n  passed\n%s"
                        % (function, _texts(wanted), _texts(texts)))
    for n, c in enumerate(calls, 1):
        wrong = []
        if c.function != function:
            wrong.append("%s called, expected %s" % (c.function, function))
        if c.owner != 0:
            wrong.append("owner %08x" % c.owner)
        if c.caption != caption:
            wrong.append("caption %r" % c.caption)
        if c.style != BOX_STYLE:
            wrong.append("style %#x, expected %#x" % (c.style, BOX_STYLE))
        if wrong:
            problems.append("%s call %d (%r): %s"
                            % (c.function, n, c.text, "; ".join(wrong)))
    return problems


def check_windows(log, captions):
    """The installer's other top-level windows: one per caption prefix."""
    shown = [w.get("caption", "") for w in log.windows]
    if len(shown) != len(captions) or not all(
            s.startswith(c) for s, c in zip(shown, captions)):
        return ["other windows: %r, expected %r" % (shown, captions)]
    return []
