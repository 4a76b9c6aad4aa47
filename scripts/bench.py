#!/usr/bin/env python3
"""Times Quorven under Wine, for each flavour of the plug-in: in one
installer of that flavour, 30 calls of QUORVEN (kept loaded with /NOUNLOAD)
on a list of 5 entries and on one of 2000, against 30 downloads of the same
lists with NSIS's own NSISdl::download_quiet and with URLDownloadToFile
called through the System plug-in (a download alone, nothing evaluated).
The installer times each series of 30 with GetTickCount and writes the
times and the last result into a file. Then an HTTPS call against an HTTP
one, cold and warm (run_transport).

  bench.py [FLAVOUR...]     all three flavours when none is named"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from e2e import makensis  # noqa: E402
from flavours import BY_NAME, FLAVOURS  # noqa: E402
from wine_env import WineEnv  # noqa: E402

PLUGINS_DIR = os.path.join(ROOT, "dist", "Plugins")
STATE = os.path.join(ROOT, "build", "bench")
CALLS = 30


def write_list(path, entries):
    # Nothing listed is installed, so every entry is read and probed.
    parts = ["[COUNTER]\nNUM=%d\n" % entries]
    for n in range(1, entries + 1):
        parts.append("\n[CHECK%d]\nHKEY=%s\nREGPATH=QuorvenBench.Product%d\n"
                     "REGNAME=DisplayVersion\nREGVALUE=1.%d\n"
                     % (n, "HKLM" if n % 2 else "HKCU", n, n))
    with open(path, "w") as f:
        f.write("".join(parts))
    return os.path.getsize(path)


def series(flavour, label, kind, url, n):
    # The system's downloader in the installer's own character type.
    download = "URLDownloadToFile%s" % ("W" if flavour.unicode else "A")
    call = {
        "quorven": ["  Push \"%s\"" % url, "  Quorven::QUORVEN /NOUNLOAD",
                    "  Pop $0"],
        "nsisdl": ["  NSISdl::download_quiet /NOUNLOAD \"%s\" "
                   "\"$TEMP\\bench-nsisdl.ini\"" % url, "  Pop $0"],
        "urlmon": ["  System::Call 'urlmon::%s(p 0, t \"%s\", "
                   "t \"$TEMP\\bench-urlmon.ini\", i 0, p 0) i .r0'"
                   % (download, url)],
    }[kind]
    return [
        "  StrCpy $5 0",
        "  System::Call \"kernel32::GetTickCount() i .r6\"",
        "loop_%d:" % n,
    ] + call + [
        "  IntOp $5 $5 + 1",
        "  IntCmp $5 %d 0 loop_%d" % (CALLS, n),
        "  System::Call \"kernel32::GetTickCount() i .r7\"",
        "  IntOp $7 $7 - $6",
        "  FileWrite $8 \"%s|$7|$0$\\r$\\n\"" % label,
    ]


def run_flavour(env, flavour):
    """The rows of one installer of flavour: (kind, entries, total, last)."""
    state = os.path.join(STATE, flavour.name)
    os.makedirs(state, exist_ok=True)
    lines = flavour.script_header + [
        "Name \"Quorven bench\"",
        "OutFile \"%s\"" % os.path.join(state, "bench.exe"),
        "RequestExecutionLevel user", "SilentInstall silent",
        "SetCompress off",
        "!addplugindir /%s \"%s\"" % (flavour.name, os.path.join(PLUGINS_DIR,
                                                             flavour.name)),
        "", "Section",
        "  FileOpen $8 \"$EXEDIR\\bench.txt\" w",
    ]
    n = 0
    for kind in ("quorven", "nsisdl", "urlmon"):
        for entries in (5, 2000):
            n += 1
            lines += series(flavour, "%s|%d" % (kind, entries), kind,
                            env.url("lists/bench_%d.ini" % entries), n)
    lines += ["  FileClose $8", "SectionEnd", ""]
    script = os.path.join(state, "bench.nsi")
    with open(script, "w") as f:
        f.write("\n".join(lines))
    makensis(script, os.path.join(state, "makensis.log"))
    result = os.path.join(state, "bench.txt")
    if os.path.exists(result):
        os.remove(result)
    rc, seconds = env.run(["wine", os.path.join(state, "bench.exe")],
                          os.path.join(state, "wine.out"), 600)
    if rc != 0:
        sys.exit("bench: the %s installer failed (exit %s), see %s"
                 % (flavour.name, rc, os.path.join(state, "wine.out")))
    # FileWrite writes ANSI text in every flavour.
    with open(result, "rb") as f:
        text = f.read().decode("latin-1")
    return [line.split("|") for line in text.split("\r\n") if line], seconds


# ----- HTTPS against HTTP -----
# One installer per flavour and scheme, each a fresh process: its first call
# (cold: WinINet, and for https the system's TLS, set up in the process) is
# timed alone, then CALLS more (warm) together, all on the 5-entry list,
# so that the figures are the transport's. Each call opens its own
# connection, so a warm https call still makes a TLS handshake of its own.
def transport_installer(flavour, state, url, scheme):
    exe = os.path.join(state, "transport-%s.exe" % scheme)
    lines = flavour.script_header + [
        "Name \"Quorven bench %s\"" % scheme,
        "OutFile \"%s\"" % exe,
        "RequestExecutionLevel user", "SilentInstall silent",
        "SetCompress off",
        "!addplugindir /%s \"%s\"" % (flavour.name, os.path.join(PLUGINS_DIR,
                                                             flavour.name)),
        "", "Section",
        "  FileOpen $8 \"$EXEDIR\\transport-%s.txt\" w" % scheme,
        # Set by any call whose fetch failed: then the figures time
        # failures, not fetches.
        "  ClearErrors",
        "  System::Call \"kernel32::GetTickCount() i .r6\"",
        "  Push \"%s\"" % url, "  Quorven::QUORVEN /NOUNLOAD", "  Pop $0",
        "  System::Call \"kernel32::GetTickCount() i .r7\"",
        "  IntOp $7 $7 - $6",
        "  FileWrite $8 \"cold|1|$7|$0$\\r$\\n\"",
    ] + series(flavour, "warm|%d" % CALLS, "quorven", url, 1) + [
        "  IfErrors 0 +2",
        "  FileWrite $8 \"failed|0|0|-$\\r$\\n\"",
        "  FileClose $8", "SectionEnd", "",
    ]
    script = os.path.join(state, "transport-%s.nsi" % scheme)
    with open(script, "w") as f:
        f.write("\n".join(lines))
    makensis(script, os.path.join(state, "transport-%s.log" % scheme))
    return exe


def run_transport(env, flavour):
    """{scheme: {"cold": ms, "warm": ms per call, "last": result}}."""
    state = os.path.join(STATE, flavour.name)
    os.makedirs(state, exist_ok=True)
    urls = {"http": env.url("lists/bench_5.ini"),
            "https": env.https_url("valid", "lists/bench_5.ini")}
    figures = {}
    for scheme, url in urls.items():
        exe = transport_installer(flavour, state, url, scheme)
        result = os.path.join(state, "transport-%s.txt" % scheme)
        if os.path.exists(result):
            os.remove(result)
        rc, _ = env.run(["wine", exe], exe[:-4] + ".out", 600)
        if rc != 0:
            sys.exit("bench: the %s %s installer failed (exit %s)"
                     % (flavour.name, scheme, rc))
        with open(result, "rb") as f:
            rows = [line.split("|") for line in
                    f.read().decode("latin-1").split("\r\n") if line]
        if any(row[0] == "failed" for row in rows):
            sys.exit("bench: a %s fetch of the %s installer failed (the "
                     "error flag is set)" % (scheme, flavour.name))
        figures[scheme] = {kind: int(total) / int(calls)
                           for kind, calls, total, _ in rows}
        figures[scheme]["last"] = rows[-1][3]
    return figures


def print_transport(results):
    print("HTTPS against HTTP: Quorven::QUORVEN on the 5-entry list, ms per "
          "call; cold is a process's first call, warm the mean of the %d "
          "after it" % CALLS)
    print("%-14s %10s %10s %10s %10s  %s" % ("", "http cold", "https cold",
                                            "http warm", "https warm",
                                            "last results"))
    for flavour, figures in results:
        http, https = figures["http"], figures["https"]
        print("%-14s %10.0f %10.0f %10.1f %10.1f  %r" % (
            flavour.name, http["cold"], https["cold"], http["warm"],
            https["warm"], (http["last"], https["last"])))
    print()


def main():
    names = sys.argv[1:] or [f.name for f in FLAVOURS]
    unknown = [name for name in names if name not in BY_NAME]
    if unknown:
        sys.exit("bench: no flavour %s; there are %s"
                 % (", ".join(unknown), ", ".join(f.name for f in FLAVOURS)))
    flavours = [BY_NAME[name] for name in names]
    for flavour in flavours:
        dll = os.path.join(PLUGINS_DIR, flavour.name, "Quorven.dll")
        if not os.path.isfile(dll):
            sys.exit("bench: %s is missing (run scripts/build)" % dll)
    lists = os.path.join(STATE, "lists")
    os.makedirs(lists, exist_ok=True)
    sizes = {n: write_list(os.path.join(lists, "bench_%d.ini" % n), n)
             for n in (5, 2000)}

    env = WineEnv(STATE)
    env.setup(lists, tls=True)
    try:
        results = [(flavour, run_flavour(env, flavour)) for flavour in flavours]
        transport = [(flavour, run_transport(env, flavour))
                     for flavour in flavours]
    finally:
        env.cleanup()

    names = {"quorven": "Quorven::QUORVEN (download, read, probe)",
             "nsisdl": "NSISdl::download_quiet (download only)",
             "urlmon": "URLDownloadToFile via System (download only)"}
    failed = []
    for flavour, (rows, seconds) in results:
        print("%s: %d calls each, one installer under Wine (%.1f s in all)"
              % (flavour.name, CALLS, seconds))
        print("%-46s %7s %10s  %s" % ("", "entries", "ms/call", "last result"))
        for kind, entries, total, last in rows:
            bad = kind == "nsisdl" and last != "success"
            print("%-46s %7s %10.1f  %r%s" % (names[kind], entries,
                                              int(total) / CALLS, last,
                                              "  (no download)" if bad else ""))
            if bad:
                failed.append(last)
        print()
    if failed:
        print("NSISdl did not download: its figures time a failed attempt, "
              "not a download.")
        if "connecting to host" in failed:
            # Seen in a winsock trace: connect() on its non-blocking socket
            # fails with WSAEWOULDBLOCK, as Winsock's always does while the
            # connection is being made, and NSISdl closes the socket then
            # and there. Its options, a host name, proxy settings and
            # Wine's Windows version do not change that.
            print("This NSISdl gives up as soon as its non-blocking connect "
                  "reports WSAEWOULDBLOCK,\nWinsock's normal \"in "
                  "progress\" answer, so it never reaches the server here.\n"
                  "The download-only baseline is the URLDownloadToFile row.")
    print()
    print_transport(transport)
    print("List sizes: %s" % ", ".join(
        "%d entries %d bytes" % item for item in sorted(sizes.items())))


if __name__ == "__main__":
    main()
