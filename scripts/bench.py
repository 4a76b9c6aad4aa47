#!/usr/bin/env python3
"""Times Quorven under Wine, for each flavour of the plug-in: in one
installer of that flavour, 30 calls of QUORVEN (kept loaded with /NOUNLOAD)
on lists of 5, 200 and 2000 entries, against 30 downloads of the same
lists with NSIS's own NSISdl::download_quiet and with URLDownloadToFile
called through the System plug-in (a download alone, nothing evaluated;
each of its calls asks for another URL, so that its cache serves none).
The installer times each series of 30 with GetTickCount and writes the
times and the last result into a file. Then an HTTPS call against an HTTP
one, cold and warm (run_transport).

Each installer runs twice: on the prefix's own registry, and on a
realistic one, where installers run: 300 products in the 32-bit uninstall
key, 60 in the 64-bit one and 30 under HKCU, each with the values an
installer writes (imported for the run, removed after it). On the
realistic registry a call should take no longer than the download of its
list at 200 entries, and at most 1.5 times as long at 2000; the summary
says where each flavour stands.

  bench.py [FLAVOUR...]     all three flavours when none is named"""
import json
import os
import random
import sys
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from e2e import makensis  # noqa: E402
from flavours import BY_NAME, FLAVOURS  # noqa: E402
from wine_env import REG_HEADER, WineEnv  # noqa: E402

PLUGINS_DIR = os.path.join(ROOT, "dist", "Plugins")
STATE = os.path.join(ROOT, "build", "bench")
CALLS = 30
ENTRIES = (5, 200, 2000)

# The longest a call may take on the realistic registry, in downloads of
# its list, by the list's entries.
AIMS = {200: 1.0, 2000: 1.5}

UNINSTALL = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
# Products in each uninstall key of the realistic registry: (root, view of
# the regedit that imports them, count). HKCU\Software is one key in both
# views.
REALISTIC_KEYS = (("HKEY_LOCAL_MACHINE", 32, 300),
                  ("HKEY_LOCAL_MACHINE", 64, 60),
                  ("HKEY_CURRENT_USER", 64, 30))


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


def product_keys(rng, count):
    """count subkey names and values as installers leave them: most named
    by a product code (a GUID), the others by the product's name."""
    keys = []
    for n in range(count):
        name = "Quorven Bench Vendor %d App %d" % (n % 17, n)
        version = "%d.%d.%d" % (rng.randrange(1, 30), rng.randrange(10),
                                rng.randrange(1000))
        if n % 4:
            key = "{%08X-%04X-%04X-%04X-%012X}" % tuple(
                rng.getrandbits(bits) for bits in (32, 16, 16, 16, 48))
        else:
            key = name
        values = [
            ("DisplayName", '"%s"' % name),
            ("DisplayVersion", '"%s"' % version),
            ("Publisher", '"Quorven Bench Vendor %d"' % (n % 17)),
            ("InstallDate", '"2024%02d%02d"' % (rng.randrange(1, 13),
                                                rng.randrange(1, 29))),
            ("InstallLocation",
             '"C:\\\\Program Files\\\\Vendor %d\\\\App %d\\\\"'
             % (n % 17, n)),
            ("UninstallString",
             '"MsiExec.exe /X%s"' % key if key.startswith("{") else
             '"C:\\\\Program Files\\\\Vendor %d\\\\App %d\\\\'
             'uninstall.exe"' % (n % 17, n)),
            ("EstimatedSize", "dword:%08x" % rng.randrange(1 << 20)),
            ("NoModify", "dword:00000001"),
            ("URLInfoAbout", '"https://vendor%d.example/app%d"' % (n % 17, n)),
        ]
        keys.append((key, values))
    return keys


def realistic_registry(folder):
    """Writes the realistic registry's .reg files into folder: one to
    import and one to remove it again for each view. Returns
    [(view, import path, removal path)]."""
    rng = random.Random(16)
    texts = {}
    for root, view, count in REALISTIC_KEYS:
        adds, removes = texts.setdefault(view, ([], []))
        for key, values in product_keys(rng, count):
            path = "%s\\%s\\%s" % (root, UNINSTALL, key)
            adds.append("[%s]\n%s\n" % (
                path, "".join('"%s"=%s\n' % value for value in values)))
            removes.append("[-%s]\n" % path)
    files = []
    for view, (adds, removes) in sorted(texts.items()):
        paths = []
        for kind, parts in (("import", adds), ("remove", removes)):
            path = os.path.join(folder, "realistic-%d-%s.reg" % (view, kind))
            with open(path, "w", newline="\r\n") as f:
                f.write(REG_HEADER + "\n\n" + "\n".join(parts))
            paths.append(path)
        files.append((view,) + tuple(paths))
    return files


def series(flavour, label, kind, url, n):
    # The system's downloader in the installer's own character type.
    download = "URLDownloadToFile%s" % ("W" if flavour.unicode else "A")
    call = {
        "quorven": ["  Push \"%s\"" % url, "  Quorven::QUORVEN /NOUNLOAD",
                    "  Pop $0"],
        "nsisdl": ["  NSISdl::download_quiet /NOUNLOAD \"%s\" "
                   "\"$TEMP\\bench-nsisdl.ini\"" % url, "  Pop $0"],
        # A URL of its own for each call, as its cache would serve the
        # same one again without a download; the server takes no notice
        # of the query.
        "urlmon": ["  System::Call 'urlmon::%s(p 0, t \"%s?call=$5\", "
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


def run_flavour(env, flavour, registry):
    """The rows of one installer of flavour: (kind, entries, total, last)."""
    state = os.path.join(STATE, flavour.name, registry)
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
        for entries in ENTRIES:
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


def served_requests(env):
    """The request lines the list server has had so far."""
    with urllib.request.urlopen(env.url("log"), timeout=10) as response:
        return response.read().decode().splitlines()


def downloads_seen(requests, entries):
    """How many requests each kind of series made for the list of entries
    (a series that reports times without downloading shows here)."""
    name = "/lists/bench_%d.ini" % entries
    urlmon = sum(1 for line in requests if name + "?call=" in line)
    return {"quorven": sum(1 for line in requests if name + " " in line),
            "urlmon": urlmon}


def print_rows(flavour, registry, rows, seconds, seen):
    names = {"quorven": "Quorven::QUORVEN (download, read, probe)",
             "nsisdl": "NSISdl::download_quiet (download only)",
             "urlmon": "URLDownloadToFile via System (download only)"}
    print("%s, %s registry: %d calls each, one installer under Wine "
          "(%.1f s in all)" % (flavour.name, registry, CALLS, seconds))
    print("%-46s %7s %10s %9s  %s" % ("", "entries", "ms/call", "requests",
                                      "last result"))
    failed = []
    for kind, entries, total, last in rows:
        bad = kind == "nsisdl" and last != "success"
        requests = seen[int(entries)].get(kind)
        print("%-46s %7s %10.1f %9s  %r%s" % (
            names[kind], entries, int(total) / CALLS,
            "-" if requests is None else requests, last,
            "  (no download)" if bad else ""))
        if bad:
            failed.append(last)
    print()
    return failed


def summary(results):
    """Quorven's time per call against URLDownloadToFile's on the same
    list, for every flavour and registry; the aims on the realistic one."""
    print("Quorven against the download of the same list "
          "(ms per call, Quorven / download):")
    print("%-15s %-10s %7s %9s %9s %7s  %s" % (
        "flavour", "registry", "entries", "quorven", "download", "ratio",
        "aim"))
    missed = []
    for (flavour, registry), (rows, _, _) in results.items():
        times = {(kind, int(entries)): int(total) / CALLS
                 for kind, entries, total, _ in rows}
        for entries in ENTRIES:
            quorven = times[("quorven", entries)]
            download = times[("urlmon", entries)]
            ratio = quorven / download if download else float("inf")
            aim = AIMS.get(entries) if registry == "realistic" else None
            verdict = ""
            if aim is not None:
                verdict = "%s %.1f" % ("met, at most" if ratio <= aim
                                       else "MISSED, over", aim)
                if ratio > aim:
                    missed.append((flavour.name, entries))
            print("%-15s %-10s %7d %9.1f %9.1f %7.2f  %s" % (
                flavour.name, registry, entries, quorven, download, ratio,
                verdict))
    if missed:
        print("Missed on the realistic registry: %s" % ", ".join(
            "%s at %d entries" % item for item in missed))
    return missed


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
             for n in ENTRIES}
    reg_files = realistic_registry(STATE)

    env = WineEnv(STATE)
    env.setup(lists, tls=True)
    results = {}
    try:
        # Whatever an interrupted run left goes first.
        for view, _, removal in reg_files:
            env.regedit(removal, view=view)
        for registry in ("plain", "realistic"):
            if registry == "realistic":
                for view, path, _ in reg_files:
                    env.regedit(path, view=view)
            for flavour in flavours:
                before = len(served_requests(env))
                rows, seconds = run_flavour(env, flavour, registry)
                requests = served_requests(env)[before:]
                seen = {n: downloads_seen(requests, n) for n in ENTRIES}
                results[(flavour, registry)] = (rows, seconds, seen)
        for view, _, removal in reg_files:
            env.regedit(removal, view=view)
        transport = [(flavour, run_transport(env, flavour))
                     for flavour in flavours]
    finally:
        try:
            for view, _, removal in reg_files:
                env.regedit(removal, view=view)
        finally:
            env.cleanup()

    failed = []
    for (flavour, registry), (rows, seconds, seen) in results.items():
        failed += print_rows(flavour, registry, rows, seconds, seen)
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
    summary(results)
    print()
    print_transport(transport)
    print("\nList sizes: %s" % ", ".join(
        "%d entries %d bytes" % item for item in sorted(sizes.items())))


if __name__ == "__main__":
    main()
