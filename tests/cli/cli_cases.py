#!/usr/bin/env python3
"""Cases for the quorven command-line tool, run one at a time by CTest.

    cli_cases.py --list                  names of all cases
    cli_cases.py QUORVEN FIXTURES NAME   runs one case

Arguments and expected texts may hold {fx} (the fixture folder), {tmp} (a
folder of the case's own, also the tool's TMPDIR, which must be empty again
when the tool ends), {lists} (a folder with the case's own list files, which
must hold just those files, unchanged, when the tool ends; a file's text
may be a function that makes it, for lists too large to make for every
case), {http} (a server
on 127.0.0.1 that serves the fixture folder, and under /cut/ a body cut
short), {refused} (an http address on 127.0.0.1 where nothing listens) and
{answers} (tests/e2e/list_server.py, the end-to-end tests' own server, at its
/answer/ path: the rows of its ANSWER_ROWS), {run} (the folder that the
tool makes for a run, whose random name is written {run} in its output)
and {call} (the folder of a call's own in it, written so too). The JSON document that a check reads has
{fx}, {tmp} and {lists} written so too.
"""

import functools
import hashlib
import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
LIST_SERVER = os.path.join(HERE, "..", "e2e", "list_server.py")
E2E_FIXTURES = os.path.join(HERE, "..", "fixtures", "e2e")
sys.path.insert(0, os.path.join(HERE, "..", "fixtures"))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.dirname(LIST_SERVER))
from fixture_text import utf16_file  # noqa: E402
from export_table import export_names  # noqa: E402
import list_server  # noqa: E402
import tls_fixtures  # noqa: E402
from list_server import ANSWER_ROWS, LIST  # noqa: E402

REG = ["--registry", "{fx}/machine.reg", "--registry", "{fx}/users.reg"]
FOUND = "{fx}/install/found.ini"
HISTORY = "{fx}/install/history.ini"
OFFER = "{fx}/reset/offer.ini"
MISSING_URL = "file:///nonexistent/quorven/instpage.ini"


def case(name, args, status=0, stdout=None, has=(), lacks=(), stderr=(),
         check=None, lists=None, seconds=None, memory=None, fifos=(),
         stdin=b"", env=None, seen=(), unseen=(), cwd=None, check_text=None,
         folders=()):
    """seconds: the most the command may take (for cases whose cost a list
    sets), or None; memory: the most its peak resident memory may be, as a
    multiple of the bytes of its lists, beyond the tool's own TOOL_MEMORY.
    fifos: names of FIFOs made in {lists}, which nothing writes to;
    folders: names of folders made in {lists}, which must be empty again
    when the tool ends; stdin: the bytes the command reads on standard
    input, or a function that makes them. env: variables for the
    tool (placeholders filled in; the proxy variables are otherwise unset);
    seen and unseen: (listener, request line, user_agent) rows that the
    transport server's log must hold, or must not (see TRANSPORT). cwd: the
    folder the tool runs in (placeholders filled in), or None for the
    test's own. check_text: a function that asserts what it needs of
    standard output, placeholders written back as in the JSON checks."""
    return dict(name=name, args=args, status=status, stdout=stdout, has=has,
                lacks=lacks, stderr=stderr, check=check, lists=lists or {},
                seconds=seconds, memory=memory, fifos=fifos, stdin=stdin,
                env=env or {}, seen=seen, unseen=unseen, cwd=cwd,
                check_text=check_text, folders=folders)


TOOL_MEMORY = 16 << 20
# Under AddressSanitizer (the host-asan preset) the tool's memory is the
# sanitizer's as much as its own: the memory limits do not apply there.
SANITIZED = os.environ.get("QUORVEN_SANITIZED") == "1"


def lint_summary(warnings, lists=1, warned=None):
    if not warnings:
        return "no warnings in %d list%s\n" % (lists, "" if lists == 1 else "s")
    warned = lists if warned is None else warned
    return "%d warning%s in %s%d list%s\n" % (
        warnings, "" if warnings == 1 else "s",
        "" if warned == lists else "%d of " % warned, lists,
        "" if lists == 1 else "s")


def position(where):
    """LINE:COL of a warning's row: (line, column), or a line alone for a
    warning about a whole line, header or key, which points at column 1 in
    lists without indentation."""
    line, column = where if isinstance(where, tuple) else (where, 1)
    return "%d:%d" % (line, column)


def lint(name, text, warnings, options=(), status=None, list_name=None,
         stdin=None):
    """Lints text as {lists}/list.ini (or, with stdin, text on standard input
    as list_name); warnings are (position, code, text), the whole output in
    order before the summary."""
    shown = list_name or "{lists}/list.ini"
    return case("lint." + name, ["lint"] + list(options) + [shown],
                status=(1 if warnings else 0) if status is None else status,
                stdout="".join("%s:%s: warning: %s [%s]\n"
                               % (shown, position(where), text, code)
                               for where, code, text in warnings)
                + lint_summary(len(warnings)),
                lists={} if stdin else {"list.ini": text},
                stdin=(text if isinstance(text, bytes) else
                       text.encode("latin-1")) if stdin else b"")


def open_fixture(name):
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                          "fixtures", "cli")
    with open(os.path.join(folder, name), encoding="latin-1") as text:
        return text.read()


def offer_boxes(date="20240201", temp="{tmp}"):
    return [temp + "/{run}/{call}\\resetpage.ini", "Quorven4", "HKCU",
            "Vendor\\Reset", "stamp", date]


def boxes(texts):
    return "".join("box %d: %s\n" % (i + 1, t) for i, t in enumerate(texts))


# The strings and boxes of each export.
RESULTS = [
    # The first matching entry wins: CHECK2 under HKCU, not CHECK3.
    case("run.quorven.first_match", ["run", "QUORVEN", FOUND] + REG,
         stdout="AppTwo\n"),
    # Without the user hive's file CHECK2 finds nothing and CHECK3 matches:
    # both --registry files are loaded.
    case("run.quorven.one_registry_file",
         ["run", "QUORVEN", FOUND, "--registry", "{fx}/machine.reg"],
         stdout="AppOne\n"),
    case("run.quorven.empty_registry", ["run", "QUORVEN", FOUND],
         stdout="true\n"),
    # No entry matches; QUORVEN never reads HISTORYREG.
    case("run.quorven.history_not_read",
         ["run", "QUORVEN", HISTORY, "--today", "20240131"] + REG,
         stdout="true\n"),
    # 20240131 - 20240110 = 21: within 100, not within 15.
    case("run.quorven2.date_failed",
         ["run", "QUORVEN2", HISTORY, "--today", "20240131"] + REG,
         stdout="date failed\n"),
    case("run.quorven3.outside_window",
         ["run", "QUORVEN3", HISTORY, "--today", "20240131"] + REG,
         stdout="true\n"),
    case("run.quorven3.inside_window",
         ["run", "QUORVEN3", HISTORY, "--today", "20240124"] + REG,
         stdout="date failed\n"),
    case("run.quorven2.match_before_history",
         ["run", "QUORVEN2", FOUND, "--today", "20240131"] + REG,
         stdout="AppTwo\n"),
    # The fetch-failure outcome of each export.
    case("run.quorven.fetch_failed", ["run", "QUORVEN", MISSING_URL],
         stdout="true\n", stderr=["was not fetched"]),
    case("run.quorven2.fetch_failed", ["run", "QUORVEN2", MISSING_URL],
         stdout="network_error\n"),
    case("run.quorven3.http_404",
         ["run", "QUORVEN3", "{http}/install/nothing-here.ini"],
         stdout="network_error\n"),
    case("run.quorven4.fetch_failed",
         ["run", "QUORVEN4", MISSING_URL, "--temp", "{tmp}"],
         stdout=boxes(["{tmp}/{run}/{call}\\resetpage.ini", "else"]) + "true\n"),
    case("run.quorven.over_http", ["run", "QUORVEN", "{http}/install/found.ini"]
         + REG, stdout="AppTwo\n"),
    # QUORVEN4: 12 boxes and the split URL, name on top.
    case("run.quorven4.offer", ["run", "QUORVEN4", OFFER, "--temp", "{tmp}"]
         + REG,
         stdout=boxes(offer_boxes() + ["20240101", "20240201", "ddddd", "",
                                       "https://example.com/dl/", "setup.exe"])
         + "setup.exe\nhttps://example.com/dl/\n"),
    case("run.quorven4.not_older",
         ["run", "QUORVEN4", "{fx}/reset/current.ini", "--temp", "{tmp}"] + REG,
         stdout=boxes(offer_boxes("20240101") + ["20240101", "20240101"])
         + "true\n"),
    case("run.quorven4.key_missing",
         ["run", "QUORVEN4", "{fx}/reset/nokey.ini", "--temp", "{tmp}"] + REG,
         stdout=boxes(["{tmp}/{run}/{call}\\resetpage.ini", "Quorven4", "HKCU",
                       "Vendor\\Gone", "stamp", "20240201"]) + "true\n"),
    case("run.quorven4.silent", ["run", "QUORVEN4", OFFER, "--silent"] + REG,
         stdout="setup.exe\nhttps://example.com/dl/\n"),
    # The installer's string size cuts what is pushed: the result, and
    # the URL itself, which then names no list.
    case("run.quorven.string_size",
         ["run", "QUORVEN", "{http}/install/long_name.ini", "--string-size",
          "64"] + REG,
         stdout="{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}_AppOne_for_every_user_of\n"),
    case("run.quorven2.string_size_cuts_url",
         ["run", "QUORVEN2", FOUND, "--string-size", "10"] + REG,
         stdout="network_e\n", stderr=["the installer pushes it cut"]),
]


GAP_LIST = ("[COUNTER]\nNUM=4\n[CHECK1]\nHKEY=HKLM\nREGPATH=AppOne\n"
            "REGNAME=DisplayVersion\nREGVALUE=9.9\n[CHECK4]\nHKEY=HKLM\n"
            "REGPATH=AppOne\nREGNAME=DisplayVersion\nREGVALUE=1.0\n")


def check_found_json(doc):
    assert doc["format"] == 1, doc
    assert doc["export"] == "QUORVEN", doc["export"]
    assert doc["fetch"]["fetched"] is True
    assert doc["counter"] == {"text": "3", "count": 3}, doc["counter"]
    entries = doc["entries"]
    assert [e["section"] for e in entries] == ["CHECK1", "CHECK2"], entries
    assert [e["matched"] for e in entries] == [False, True]
    first, second = entries
    assert first["root"] == "HKEY_LOCAL_MACHINE" and first["found"] == "1.0"
    assert second["root"] == "HKEY_CURRENT_USER"
    assert second["keyPath"].endswith("\\Uninstall\\AppTwo"), second
    assert doc["pops"] == ["AppTwo"], doc["pops"]
    assert doc["boxes"] == []


def check_history_json(doc):
    profile = doc["profile"]
    assert [c["name"] for c in profile["candidates"] if c["qualifies"]] == [
        "S-1-5-21-1-2-3-1000"], profile
    assert profile["chosen"] == "S-1-5-21-1-2-3-1000"
    history = doc["history"]
    assert history["storedStamp"] == 20240110 and history["todayStamp"] == 20240131
    assert history["difference"] == 21 and history["window"] == 100
    assert history["fired"] is True
    assert doc["pops"] == ["date failed"]


def check_offer_json(doc):
    reset = doc["reset"]
    assert reset["storedStamp"] == 20240101 and reset["listStamp"] == 20240201
    assert reset["offered"] is True and reset["keyPath"] == "Software\\Vendor\\Reset"
    assert len(doc["boxes"]) == 12 and doc["boxes"][8]["text"] == "ddddd"
    assert all(b["style"] == 0x30 for b in doc["boxes"])
    assert doc["pops"] == ["setup.exe", "https://example.com/dl/"]


# The checks see 8-bit ANSI texts: in the document, bytes that are no UTF-8
# read as Latin-1, UTF-8 passes through, control characters stay.
ANSI_LIST = (b"[COUNTER]\nNUM=1\n[CHECK1]\nREGPATH=Caf\xe9\n"
             b"REGNAME=\xc3\xa9t\xe9\x01\nREGVALUE=\x7f\x80\xf0\x9f\x98\n")


def check_ansi_json(doc):
    entry = doc["entries"][0]
    assert entry["keyPath"].endswith("\\Caf\u00e9"), entry
    assert entry["valueName"] == "\u00e9t\u00e9\x01", entry
    assert entry["expected"] == "\x7f\x80\u00f0\u009f\u0098", entry


def check_unfetched_json(doc):
    assert doc["fetch"]["fetched"] is False
    assert "counter" not in doc and doc["pops"] == ["network_error"]


def fetch_failure(reason, status=None):
    """A check of --json: the list was not fetched, for reason."""
    def check(doc):
        check_unfetched_json(doc)
        fetch = doc["fetch"]
        assert (fetch["reason"], fetch["httpStatus"]) == (reason, status), fetch
    return check


def error_json(kind, message, file=None, line=None):
    """A check of the document that an error gives with --json."""
    def check(doc):
        assert doc["format"] == 1, doc
        error = doc["error"]
        assert error["kind"] == kind, error
        assert message in error["message"], error
        assert (error["file"], error["line"]) == (file, line), error
    return check


def check_listed_path_json(doc):
    # The path as the host names it, one separator before the name.
    assert doc["fetch"]["listPath"] == "{tmp}/%s/%s/instpage.ini" % (
        RUN_FOLDER_SHOWN, CALL_FOLDER_SHOWN), doc["fetch"]
    assert doc["fetch"]["reason"] is None and doc["fetch"]["httpStatus"] is None


# --trace names the steps; --json carries the same as one document.
EXPLAINED = [
    case("run.trace.names_the_match", ["run", "QUORVEN", FOUND, "--trace"] + REG,
         has=["COUNTER NUM: \"3\" reads as 3: entries CHECK1 to CHECK3",
              "CHECK1: HKEY \"HKLM\" -> HKEY_LOCAL_MACHINE",
              "  value \"DisplayVersion\": \"1.0\"\n  REGVALUE \"9.9\": no match",
              "CHECK2: HKEY \"HKCU\" -> HKEY_CURRENT_USER\n",
              "key HKEY_CURRENT_USER\\SOFTWARE\\MicroSoft\\Windows\\CurrentVersion"
              "\\Uninstall\\AppTwo: opened",
              "REGVALUE \"2.0\": match",
              "verdict: CHECK2 matched: its REGPATH \"AppTwo\"",
              "the installer pops, top first:\n  \"AppTwo\"\n"],
         lacks=["CHECK3:"]),
    case("run.trace.missing_key", ["run", "QUORVEN", FOUND, "--trace"],
         has=["Uninstall\\AppOne: not found\n"
              "  value \"DisplayVersion\": no key, so it reads as empty"]),
    case("run.trace.history", ["run", "QUORVEN2", HISTORY, "--today", "20240131",
                               "--trace"] + REG,
         has=["HISTORYREG PATH: \"OldApp\"",
              "  [0] .DEFAULT: skipped: no \"S-1-5-21-\" in it",
              "  [1] S-1-5-21-1-2-3-1000: a user hive",
              "  [2] S-1-5-21-1-2-3-1000_Classes: skipped: holds \"Classes\"",
              "  the enumeration ends at index 3 (no more subkeys)",
              "  chosen: S-1-5-21-1-2-3-1000",
              "history key HKEY_USERS\\S-1-5-21-1-2-3-1000\\SOFTWARE\\MicroSoft"
              "\\Windows\\CurrentVersion\\Uninstall\\OldApp: opened",
              "value \"uninstall\": \"20240110\", stamp 20240110",
              "today 20240131 - stored 20240110 = 21, less than the window 100:"
              " fires"]),
    case("run.trace.reset", ["run", "QUORVEN4", OFFER, "--trace"] + REG,
         has=["ResetInfo: Key \"HKCU\" -> HKEY_CURRENT_USER",
              "key HKEY_CURRENT_USER\\Software\\Vendor\\Reset: opened",
              "value \"stamp\": \"20240101\", stamp 20240101",
              "stored 20240101 < list date 20240201: offer",
              "  box 9: ddddd",
              "the installer pops, top first:\n  \"setup.exe\"\n"
              "  \"https://example.com/dl/\"\n"]),
    # A gap below NUM: one empty entry stands for CHECK2 and CHECK3, and on
    # a machine without the bare uninstall key it matches.
    case("run.missing_entries", ["run", "QUORVEN", "{lists}/list.ini"],
         lists={"list.ini": GAP_LIST}, stdout="\n"),
    case("run.trace.missing_entries",
         ["run", "QUORVEN", "{lists}/list.ini", "--trace"],
         lists={"list.ini": GAP_LIST},
         has=["CHECK1: HKEY \"HKLM\"",
              "CHECK2 to CHECK3: no such sections in the list; each reads as "
              "four empty keys, the same entry, probed once as CHECK2\n"
              "CHECK2 (no such section: four empty keys): HKEY empty -> "
              "HKEY_CURRENT_USER\n"
              "  key HKEY_CURRENT_USER\\SOFTWARE\\MicroSoft\\Windows\\"
              "CurrentVersion\\Uninstall\\: not found\n"
              "  default value: no key, so it reads as empty\n"
              "  REGVALUE \"\": match (an empty REGVALUE matches a missing key "
              "or value)\n",
              "the installer pops, top first:\n  \"\"\n"],
         lacks=["CHECK4:"]),
    # A REGPATH that makes the key path too long: the trace names it.
    case("run.trace.regpath_too_long",
         ["run", "QUORVEN", "{lists}/list.ini", "--trace"],
         lists={"list.ini": "[COUNTER]\nNUM=1\n[CHECK1]\nHKEY=HKCU\n"
                            "REGPATH=" + "p" * 208 + "\nREGVALUE=1\n"},
         has=["  REGPATH \"" + "p" * 208 + "\" has 208 characters, more than "
              "207: the key path would exceed 259 characters, so the entry "
              "does not match\n"]),
    case("run.trace.fetch_failed", ["run", "QUORVEN2", MISSING_URL, "--trace"],
         has=["the download failed",
              "verdict: the list was not fetched: \"network_error\""],
         lacks=["COUNTER"]),
    # The list's path in the host's form: no backslash, one separator.
    case("run.trace.host_path", ["run", "QUORVEN", FOUND, "--trace", "--temp",
                                 "{tmp}"],
         has=["  fetched to {tmp}/{run}/{call}/instpage.ini: downloaded\n"]),
    case("run.json.host_path", ["run", "QUORVEN", FOUND, "--json", "--temp",
                                "{tmp}"], check=check_listed_path_json),
    case("run.json.entries", ["run", "QUORVEN", FOUND, "--json"] + REG,
         check=check_found_json),
    case("run.json.history", ["run", "QUORVEN2", HISTORY, "--today", "20240131",
                              "--json"] + REG, check=check_history_json),
    case("run.json.reset", ["run", "QUORVEN4", OFFER, "--json"] + REG,
         check=check_offer_json),
    case("run.json.fetch_failed", ["run", "QUORVEN2", MISSING_URL, "--json"],
         check=fetch_failure("unreadable")),
    case("run.json.ansi_texts", ["run", "QUORVEN", "{lists}/list.ini", "--json"],
         lists={"list.ini": ANSI_LIST}, check=check_ansi_json),
]

# Why a download failed, in --trace and --json: {refused} is a port that
# nothing listens on, {http}/cut/ a body cut short of its Content-Length.
# A server that never answers is left to the unit tests (HostDownload):
# the tool keeps the plug-in's 30 seconds and offers no shorter limit.
FETCH_FAILURES = [
    case("run.%s.fetch.%s" % (output, name),
         ["run", "QUORVEN2", url, "--" + output],
         has=[("  fetched to {tmp}/{run}/{call}/instpage.ini: the download failed "
               "(%s): %s\n" % (reason, why))] if output == "trace" else (),
         check=fetch_failure(reason, status) if output == "json" else None)
    for output in ["trace", "json"]
    for name, url, reason, status, why in [
        ("http_404", "{http}/install/nothing-here.ini", "http_status", 404,
         "the server answered HTTP status 404"),
        ("refused", "{refused}/instpage.ini", "no_connection", None,
         "no connection: refused, no such host, or broken off"),
        ("not_a_url", "http://", "not_a_url", None,
         "no URL that the plug-in takes"),
        ("cut_body", "{http}/cut/instpage.ini", "cut_body", None,
         "the body did not come whole under a Content-Length"),
        ("no_length", "{answers}/no_length", "no_length", None,
         "the body came without a Content-Length (chunked, or ended by the "
         "connection's close), which the plug-in cannot tell from a cut "
         "one: serve the list as a plain file"),
    ]
]

# HTTPS, redirects between the schemes and proxies, through libcurl: the
# end-to-end fixtures' server (tests/e2e/list_server.py) on the lists of
# {fx}/install, with certificates made for the case (tests/e2e/
# tls_fixtures.py). {tls_NAME} is https://localhost:PORT of the
# certificate NAME, {plain} http://localhost:PORT of the plain port, {ca}
# the test CA, {proxy}, {proxy_407} and {silent} the proxies' addresses,
# {tls_valid_port} and {plain_port} the ports. A row of seen or unseen is
# (listener, request line, user_agent): listener "http", "tls:NAME", "proxy"
# or "proxy_407"; user_agent True when the request must carry the tool's
# User-Agent: the plug-in's of the flavour it runs as.
CA = ["--cacert", "{ca}"]
NO_BYPASS = {"no_proxy": ""}  # without it the loopback goes direct


def via(variable, proxy):
    return dict(NO_BYPASS, **{variable: proxy})


HTTPS_FOUND = "{tls_valid}/lists/found.ini"
GET_FOUND = "GET /lists/found.ini HTTP/1.1"

# (name, URL, options, variables, reason, its words): each fetch fails,
# and --trace, --json and the lint name the reason.
UNTRUSTED = "the server's certificate is not from a trusted issuer"
PROXY_REFUSED = "the proxy refused the connection or asked for credentials"
TRANSPORT_FAILURES = [
    ("unknown_issuer", HTTPS_FOUND, [], {}, "unknown_issuer", UNTRUSTED),
    ("self_signed", "{tls_self_signed}/lists/found.ini", CA, {},
     "unknown_issuer", UNTRUSTED),
    ("other_issuer", "{tls_unknown_issuer}/lists/found.ini", CA, {},
     "unknown_issuer", UNTRUSTED),
    ("expired", "{tls_expired}/lists/found.ini", CA, {}, "expired",
     "the server's certificate has expired or is not yet valid"),
    ("name_mismatch", "{tls_wrong_name}/lists/found.ini", CA, {},
     "name_mismatch", "the server's certificate is for another host name"),
    ("downgrade", "{tls_valid}/to/http/found.ini", CA, {}, "downgrade",
     "a redirect from https to http"),
    ("proxy_407_https", HTTPS_FOUND, CA, via("https_proxy", "{proxy_407}"),
     "proxy_refused", PROXY_REFUSED),
    ("proxy_407_http", "{plain}/lists/found.ini", [],
     via("http_proxy", "{proxy_407}"), "proxy_refused", PROXY_REFUSED),
    ("dead_proxy", "{plain}/lists/found.ini", [],
     via("http_proxy", "{refused}"), "proxy_refused", PROXY_REFUSED),
]

TRANSPORT = [
    # Found over HTTPS with the CA of --cacert, with the User-Agent of the
    # plug-in of the flavour that the tool runs as.
    case("run.https.cacert", ["run", "QUORVEN", HTTPS_FOUND] + CA + REG,
         stdout="AppTwo\n", seen=[("tls:valid", GET_FOUND, True)]),
    case("run.https.user_agent_of_the_flavour",
         ["run", "QUORVEN", HTTPS_FOUND, "--flavour", "amd64-unicode"] + CA
         + REG, stdout="AppTwo\n", seen=[("tls:valid", GET_FOUND, True)]),
    case("run.json.https.cacert",
         ["run", "QUORVEN", HTTPS_FOUND, "--json"] + CA + REG,
         check=check_found_json),
    # http to https and https to https are followed.
    case("run.https.redirect_followed",
         ["run", "QUORVEN", "{plain}/to/https/found.ini"] + CA + REG,
         stdout="AppTwo\n",
         seen=[("http", "GET /to/https/found.ini HTTP/1.1", True),
               ("tls:valid", GET_FOUND, True)]),
    case("run.https.redirect_https_to_https",
         ["run", "QUORVEN", "{tls_valid}/to/https/found.ini"] + CA + REG,
         stdout="AppTwo\n", seen=[("tls:valid", GET_FOUND, True)]),
    # https to http: refused before anything is asked for in the clear.
    case("run.https.downgrade_never_fetched",
         ["run", "QUORVEN", "{tls_valid}/to/http/found.ini"] + CA + REG,
         stdout="true\n",
         seen=[("tls:valid", "GET /to/http/found.ini HTTP/1.1", True)],
         unseen=[("http", GET_FOUND, False)]),
    # The proxy of curl's variables: https through CONNECT, http as an
    # absolute URI; the proxy saw it.
    case("run.proxy.https_proxy",
         ["run", "QUORVEN", HTTPS_FOUND] + CA + REG,
         env=via("https_proxy", "{proxy}"), stdout="AppTwo\n",
         seen=[("proxy", "CONNECT localhost:{tls_valid_port} HTTP/1.1", False),
               ("tls:valid", GET_FOUND, True)]),
    case("run.proxy.http_proxy",
         ["run", "QUORVEN", "{plain}/lists/found.ini"] + REG,
         env=via("http_proxy", "{proxy}"), stdout="AppTwo\n",
         seen=[("proxy", "GET {plain}/lists/found.ini HTTP/1.1", True)]),
    # no_proxy names the host: direct, although the proxy would refuse.
    case("run.proxy.no_proxy",
         ["run", "QUORVEN", "{plain}/lists/found.ini"] + REG,
         env={"http_proxy": "{proxy_407}", "no_proxy": "example.com,localhost"},
         stdout="AppTwo\n", seen=[("http", GET_FOUND, True)],
         unseen=[("proxy_407", "GET {plain}/lists/found.ini HTTP/1.1",
                  False)]),
    # The lint fetches with the same checks.
    case("lint.https.cacert", ["lint", "{tls_valid}/lists/history.ini"] + CA,
         stdout=lint_summary(0)),
] + [
    case("run.%s.fetch.%s" % (output, name),
         ["run", "QUORVEN2", url, "--" + output] + options + REG, env=env,
         has=["the download failed (%s): %s\n" % (reason, why)]
         if output == "trace" else (),
         check=fetch_failure(reason) if output == "json" else None)
    for output in ("trace", "json")
    for name, url, options, env, reason, why in TRANSPORT_FAILURES
] + [
    case("lint.error.fetch.%s" % name, ["lint", url] + options, env=env,
         status=2, stdout="",
         stderr=["%s: cannot fetch the list: the download failed (%s): %s"
                 % (url, reason, why)])
    for name, url, options, env, reason, why in TRANSPORT_FAILURES
]


def answer_verdict(verdict, reason):
    """A check of --json on a row of ANSWER_ROWS: the verdict that the
    plug-in gives under Wine (tests/e2e/cases.py, answer.*), with the
    tool's reason."""
    def check(doc):
        fetch = doc["fetch"]
        if verdict == LIST:
            assert fetch["fetched"] is True and fetch["reason"] is None, fetch
            assert doc["pops"] == ["QuorvenE2E.Hklm"], doc["pops"]
        else:
            assert fetch["fetched"] is False, fetch
            assert fetch["reason"] == reason, fetch
            assert doc["pops"] == ["true"], doc["pops"]
    return check


# Every answer a server can give, through the tool: the same verdicts as
# through the plug-in, from the same server.
ANSWERS = [
    case("run.answer." + name,
         ["run", "QUORVEN", "{answers}/" + name, "--json", "--registry",
          os.path.join(E2E_FIXTURES, "found_hklm.reg")],
         check=answer_verdict(verdict, reason))
    for name, _, verdict, reason in ANSWER_ROWS
]

# With --json an error is a document on standard output too, and the
# message stays on standard error.
JSON_ERRORS = [
    case("run.json.error.unknown_option",
         ["run", "QUORVEN", FOUND, "--json", "--verbose"], status=2,
         stderr=["unknown option --verbose"],
         check=error_json("usage", "unknown option --verbose")),
    case("run.json.error.broken_reg",
         ["run", "QUORVEN", FOUND, "--registry", "{fx}/broken.reg", "--json"],
         status=2, stderr=["{fx}/broken.reg:4: error: bad dword"],
         check=error_json("file", "bad dword", "{fx}/broken.reg", 4)),
    # A bad line that holds a terminal's control sequence is quoted escaped.
    case("run.error.reg_line_escaped",
         ["run", "QUORVEN", FOUND, "--registry", "{lists}/escape.reg"],
         lists={"escape.reg": "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\Software\\X]\n"
                              "\x1b[2Jjunk\n"},
         status=2,
         stderr=["escape.reg:4: error: neither a key nor a value: "
                 "\\x1B[2Jjunk"]),
    case("run.json.error.missing_list",
         ["run", "QUORVEN", "{fx}/install/absent.ini", "--json"], status=2,
         stderr=["absent.ini: cannot read"],
         check=error_json("file", "cannot read: No such file or directory",
                          "{fx}/install/absent.ini")),
    # Without --json, errors print no document.
    case("run.error.no_document_without_json",
         ["run", "QUORVEN", FOUND, "--verbose"], status=2, stdout=""),
]

# Bad input: a clear message and status 2.
ERRORS = [
    case("run.error.broken_reg",
         ["run", "QUORVEN", FOUND, "--registry", "{fx}/broken.reg"], status=2,
         stdout="", stderr=["{fx}/broken.reg:4: error: bad dword"]),
    case("run.error.missing_reg",
         ["run", "QUORVEN", FOUND, "--registry", "{fx}/absent.reg"], status=2,
         stdout="", stderr=["absent.reg", "cannot read"]),
    case("run.error.missing_list", ["run", "QUORVEN", "{fx}/install/absent.ini"],
         status=2, stdout="",
         stderr=["quorven: error: {fx}/install/absent.ini: cannot read"]),
    # The choices are the export table's names.
    case("run.error.unknown_export", ["run", "QUORVEN5", FOUND], status=2,
         stdout="", stderr=["unknown export 'QUORVEN5'", "quorven run --help",
                            "': use " + ", ".join(export_names()[:-1]) +
                            " or " + export_names()[-1] + "\n"]),
    case("run.error.bad_today", ["run", "QUORVEN2", FOUND, "--today", "2024-01-31"],
         status=2, stdout="", stderr=["--today '2024-01-31'"]),
    case("run.error.bad_string_size",
         ["run", "QUORVEN", FOUND, "--string-size", "0"], status=2, stdout=""),
    case("run.error.unknown_option", ["run", "QUORVEN", FOUND, "--verbose"],
         status=2, stdout="", stderr=["unknown option --verbose"]),
    case("run.error.missing_argument", ["run", "QUORVEN"], status=2, stdout=""),
    case("run.error.trace_and_json", ["run", "QUORVEN", FOUND, "--trace",
                                      "--json"], status=2,
         stderr=["choose --trace or --json"],
         check=error_json("usage", "choose --trace or --json, not both")),
    case("run.error.unsupported_scheme", ["run", "QUORVEN",
                                          "ftp://127.0.0.1/instpage.ini"],
         status=2, stdout="", stderr=["only http, https and file URLs"]),
    case("run.error.temp_not_a_directory",
         ["run", "QUORVEN", FOUND, "--temp", "{fx}/machine.reg"], status=2,
         stdout="", stderr=["not a directory"]),
    case("error.no_command", [], status=2, stdout="",
         stderr=["Usage: quorven COMMAND"]),
    case("error.unknown_command", ["frobnicate"], status=2, stdout="",
         stderr=["unknown command 'frobnicate'"]),
]

# How options take their values: the same rules for every option.
PARSING = [
    case("run.error.option_without_value", ["run", "QUORVEN", FOUND, "--today"],
         status=2, stdout="", stderr=["option --today needs a value"]),
    case("run.error.flag_with_value", ["run", "QUORVEN", FOUND, "--trace=yes"],
         status=2, stdout="", stderr=["option --trace takes no value"]),
    case("run.error.empty_value", ["run", "QUORVEN2", FOUND, "--today="],
         status=2, stdout="", stderr=["--today '' is not a date"]),
    # 20240124 - 20240110 = 14: within QUORVEN3's 15 days.
    case("run.value_after_equals",
         ["run", "QUORVEN3", HISTORY, "--today=20240124"] + REG,
         stdout="date failed\n"),
    case("run.options_end", ["run", "QUORVEN", "--", "-list.ini"], status=2,
         stdout="", stderr=["quorven: error: -list.ini: cannot read"]),
    case("lint.value_after_equals", ["lint", "--kind=reset", OFFER]),
]

# An option of one value given twice is refused, naming it, whatever the
# two values and however each is written; --registry alone is repeatable
# (run.quorven.first_match).
REPEATED_OPTIONS = [
    ("run", ["run", "QUORVEN", FOUND], option, first, second)
    for option, first, second in [
        ("--flavour", "x86-ansi", "x86-unicode"),
        ("--today", "20240101", "20240102"),
        ("--temp", "{tmp}", "{tmp}"),
        ("--string-size", "256", "512"),
        ("--reg-view", "32", "64"),
        ("--windows", "32", "64"),
        ("--cacert", "{fx}/machine.reg", "{fx}/machine.reg"),
    ]
] + [
    ("lint", ["lint", FOUND], option, first, second)
    for option, first, second in [
        ("--kind", "install", "reset"),
        ("--format", "text", "json"),
        ("--flavour", "x86-ansi", "x86-unicode"),
        ("--cacert", "{fx}/machine.reg", "{fx}/machine.reg"),
    ]
]
REPEATS = [
    case("%s.error.repeated.%s" % (command, option[2:].replace("-", "_")),
         args + [option, first, option + "=" + second], status=2, stdout="",
         stderr=["quorven: error: option %s is given more than once: it "
                 "takes one value\n" % option,
                 "Try 'quorven %s --help'." % command])
    for command, args, option, first, second in REPEATED_OPTIONS
] + [
    case("run.json.error.repeated_option",
         ["run", "QUORVEN", FOUND, "--json", "--today",
          "20240101", "--today", "20240101"], status=2,
         check=error_json("usage", "option --today is given more than once")),
]

# Values are taken as they are: an empty one after "=" is empty, never the
# next argument; one that begins with "-" is a value; brackets and commas
# are characters of a name, not a list of values.
VALUES = [
    case("run.error.empty_value_before_option",
         ["run", "QUORVEN2", FOUND, "--today=", "--trace"], status=2,
         stdout="", stderr=["--today '' is not a date"]),
    case("run.error.value_like_an_option",
         ["run", "QUORVEN2", FOUND, "--today", "-1"], status=2, stdout="",
         stderr=["--today '-1' is not a date"]),
    case("run.error.flag_with_empty_value",
         ["run", "QUORVEN", FOUND, "--trace="], status=2, stdout="",
         stderr=["option --trace takes no value"]),
    case("run.bracketed_names",
         ["run", "QUORVEN", "[found,1]", "--registry", "[machine,1]"],
         lists={"[found,1]": open_fixture("install/found.ini"),
                "[machine,1]": open_fixture("machine.reg")},
         cwd="{lists}", stdout="AppOne\n"),
    case("lint.bracketed_name", ["lint", "[found,1]"],
         lists={"[found,1]": open_fixture("install/found.ini")},
         cwd="{lists}", stdout=lint_summary(0)),
]

# A date is eight digits naming a day of the calendar, which has no year 0:
# --today and the lint's date check share the rule.
DATES = [
    case("run.today." + stamp, ["run", "QUORVEN2", HISTORY, "--today", stamp,
                                "--trace"] + REG,
         has=["today %d - stored 20240110" % int(stamp)])
    for stamp in ["20240229", "20000229", "00010101"]
] + [
    case("run.error.today." + stamp, ["run", "QUORVEN2", HISTORY, "--today",
                                      stamp], status=2, stdout="",
         stderr=["--today '%s' is not a date written YYYYMMDD%s" % (stamp, why)])
    for stamp, why in [
        ("20230229", ": February 2023 has 28 days, not 29"),
        ("19000229", ": February 1900 has 28 days, not 29"),
        ("00000101", ": there is no year 0"),
        ("20240431", ": April has 30 days, not 31"),
        ("20241301", ": there is no month 13"),
        ("2024013", ""),
    ]
]

# Lists that cannot be read, and why.
UNREADABLE = [
    case(command + ".error." + name, args, status=2, stdout="",
         stderr=["quorven: error: %s: cannot read: %s" % (args[-1], why)])
    for command, prefix in [("run", ["run", "QUORVEN"]), ("lint", ["lint"])]
    for name, args, why in [
        ("absent_list", prefix + ["{fx}/absent.ini"], "No such file or directory"),
        ("list_is_directory", prefix + ["{fx}/install"], "it is a directory"),
    ]
] + [
    case("lint.error.not_a_file", ["lint", "/dev/null"], status=2, stdout="",
         stderr=["/dev/null: cannot read: not a regular file"]),
]

HELP = [
    case("help", ["--help"],
         has=["Usage: quorven COMMAND", "run EXPORT LIST", "lint LIST...",
              "--version", "Examples:"]),
    case("cli.help.run", ["run", "--help"],
         has=["Usage: quorven run EXPORT LIST"] +
         ["  %s" % option for option in ["--registry FILE.reg", "--today YYYYMMDD",
                                         "--temp DIR", "--string-size N",
                                         "--flavour F", "--reg-view 32|64",
                                         "--windows 32|64", "--silent",
                                         "--trace", "--json"]] +
         ["quorven run QUORVEN2 https://"]),
    case("cli.help.lint", ["help", "lint"],
         has=["Usage: quorven lint [OPTIONS] LIST...", "--kind install|reset",
              "quorven lint instpage.ini"]),
    case("version", ["--version"], stdout=None, has=["quorven 1."]),
]


COUNTER_1 = "[COUNTER]\nNUM=1\n"


def entry(section, hkey="HKLM", path="AppOne", name="DisplayVersion",
          value="1.0"):
    return "[%s]\nHKEY=%s\nREGPATH=%s\nREGNAME=%s\nREGVALUE=%s\n" % (
        section, hkey, path, name, value)


def reset(key="HKCU", name="Vendor\\Reset", value="stamp", date="20240201",
          url="https://example.com/dl/setup.exe"):
    return ("[ResetInfo]\nKey=%s\nname=%s\nvalue=%s\ndate=%s\nurl=%s\n"
            % (key, name, value, date, url))


EMPTY_ENTRY = ("matches on nearly every machine, giving an empty result")

# Each warning of lint, with the lines that give it and the near misses that
# do not.
LINT = [
    lint("clean_install", open_fixture("install/found.ini"), []),
    lint("clean_history", open_fixture("install/history.ini"), []),
    lint("clean_reset", open_fixture("reset/offer.ini"), []),
    lint("unreached_section",
         "[COUNTER]\nNUM=1\n" + entry("CHECK1") + entry("CHECK2"),
         [(8, "Q103", "section [CHECK2] is never read: NUM is 1")]),
    lint("leading_zeros", "[COUNTER]\nNUM=1\n" + entry("CHECK01"),
         [((2, 5), "Q104", "NUM is 1 but CHECK1 is missing: a missing entry reads as "
              "empty keys and " + EMPTY_ENTRY),
          (3, "Q103", "section [CHECK01] is never read: entry sections are numbered "
              "without leading zeros (CHECK1)")]),
    lint("missing_below_num",
         "[COUNTER]\nNUM=5\n" + entry("CHECK1") + entry("CHECK4"),
         [((2, 5), "Q104", "NUM is 5 but CHECK2 to CHECK3 are missing: a missing entry "
              "reads as empty keys and " + EMPTY_ENTRY),
          ((2, 5), "Q104", "NUM is 5 but CHECK5 is missing: a missing entry reads as "
              "empty keys and " + EMPTY_ENTRY)]),
    lint("num_trailing_text", "[COUNTER]\nNUM=1 entry\n" + entry("CHECK1"),
         [((2, 5), "Q102", "NUM \"1 entry\" reads as 1 (text after the digits): write the "
              "number of entries in digits alone")]),
    lint("num_sign_and_blanks", "[COUNTER]\nNUM=\" +1 \"\n" + entry("CHECK1"),
         [((2, 5), "Q102", "NUM \" +1 \" reads as 1 (blanks before it, a sign, blanks "
              "after the digits): write the number of entries in digits "
              "alone")]),
    lint("num_without_digits", "[COUNTER]\nNUM=one\n" + entry("CHECK1"),
         [((2, 5), "Q102", "NUM \"one\" reads as 0 (no digits): write the number of "
              "entries in digits alone"),
          (3, "Q103", "section [CHECK1] is never read: NUM is 0")]),
    lint("no_counter", "; no counter\n" + entry("CHECK1"),
         [(2, "Q101", "the list has no [COUNTER] section: NUM reads as 0, so no "
              "check entry is read"),
          (2, "Q103", "section [CHECK1] is never read: NUM reads as 0")]),
    lint("counter_without_num", "[COUNTER]\nNUMBER=1\n" + entry("CHECK1"),
         [(1, "Q101", "[COUNTER] has no NUM: it reads as 0, so no check entry is "
              "read"),
          (2, "Q008", "key NUMBER in [COUNTER] is never read (the checks read NUM)"),
          (3, "Q103", "section [CHECK1] is never read: NUM reads as 0")]),
    lint("empty_regvalue",
         "[COUNTER]\nNUM=2\n" + entry("CHECK1", value="") +
         "[CHECK2]\nHKEY=HKLM\nREGPATH=AppOne\n",
         [(7, "Q105", "[CHECK1] has an empty REGVALUE: the entry matches on every "
              "machine where the key or its value \"DisplayVersion\" is "
              "missing"),
          (8, "Q107", "[CHECK2] has no REGNAME: the key's default value is "
              "read; write REGNAME= to read it on purpose"),
          (8, "Q105", "[CHECK2] has no REGVALUE: the entry matches on every machine "
              "where the key or its default value is missing")]),
    lint("machine_root_lookalikes",
         "[COUNTER]\nNUM=5\n" + entry("CHECK1", hkey="hklm") +
         entry("CHECK2", hkey="HKEY_LOCAL_MACHINE") +
         entry("CHECK3", hkey="\"HKLM \"") + entry("CHECK4", hkey="\"HKLM\"") +
         entry("CHECK5", hkey="HKCU"),
         [((4, 6), "Q003", "HKEY \"hklm\" selects HKEY_CURRENT_USER: only HKLM, in "
              "capitals and nothing else, selects HKEY_LOCAL_MACHINE"),
          ((9, 6), "Q003", "HKEY \"HKEY_LOCAL_MACHINE\" selects HKEY_CURRENT_USER: only "
              "HKLM, in capitals and nothing else, selects HKEY_LOCAL_MACHINE"),
          ((14, 6), "Q003", "HKEY \"HKLM \" selects HKEY_CURRENT_USER: only HKLM, in "
               "capitals and nothing else, selects HKEY_LOCAL_MACHINE")]),
    lint("long_regpath",
         COUNTER_1.replace("1", "2") + entry("CHECK1", path="P" * 207) +
         entry("CHECK2", path="P" * 208),
         [((10, 9), "Q108", "REGPATH has 208 characters: with the uninstall key prefix "
               "the key path exceeds 259 characters, so the entry never "
               "matches")]),
    lint("long_values",
         "[COUNTER]\nNUM=3\n" + entry("CHECK1", name="N" * 259) +
         entry("CHECK2", name="N" * 260) +
         entry("CHECK3", name="\"%s\"" % ("N" * 259)),
         [((11, 9), "Q004", "the value of REGNAME has 260 characters: it is read as its "
               "first 259"),
          ((16, 9), "Q004", "the value of REGNAME has 259 characters: it is read as its "
               "first 258")]),
    lint("repeated_sections_and_keys",
         "[COUNTER]\nNUM=1\n" + entry("CHECK1") + "REGVALUE=2.0\n" +
         "[counter]\nNUM=2\n",
         [(8, "Q005", "key REGVALUE repeats line 7 in [CHECK1]: only the first "
              "counts"),
          (9, "Q006", "section [counter] repeats the one on line 1: its keys are "
              "never read")]),
    lint("lines_that_are_not_keys",
         "# a comment\n[COUNTER]\nNUM=1\n[CHECK1]\nHKEY=HKLM\n"
         "REGPATH=AppOne\nREGNAME=DisplayVersion\nREGVALUE\nREGVALUE=1.0\n"
         "[CHECK2\n",
         [(8, "Q105", "[CHECK1] has an empty REGVALUE: the entry matches on every "
              "machine where the key or its value \"DisplayVersion\" is "
              "missing"),
          (8, "Q009", "this line has no '=': it reads as the key \"REGVALUE\" with an "
              "empty value"),
          (9, "Q005", "key REGVALUE repeats line 8 in [CHECK1]: only the first "
              "counts"),
          (10, "Q009", "this line has no closing ']': it is not a section header")]),
    lint("unread_keys_and_sections",
         "Product=App\n[COUNTER]\nNUM=1\n" + entry("CHECK1") +
         "REGVAL=1.0\n[HISTORY]\nPATH=AppOne\n",
         [(1, "Q008", "key Product stands before any section: it is never read"),
          (9, "Q008", "key REGVAL in [CHECK1] is never read (the checks read HKEY, "
              "REGPATH, REGNAME, REGVALUE)"),
          (10, "Q007", "section [HISTORY] is never read")]),
    lint("utf16_list",
         utf16_file("[COUNTER]\r\nNUM=1\r\n" + entry("CHECK1", hkey="hklm")
                    .replace("\n", "\r\n")),
         [((4, 6), "Q003", "HKEY \"hklm\" selects HKEY_CURRENT_USER: only HKLM, in "
              "capitals and nothing else, selects HKEY_LOCAL_MACHINE")]),
    lint("reset_missing_keys", "[ResetInfo]\nKey=HKCU\nname=Vendor\\Reset\n",
         [(1, "Q202", "[ResetInfo] has no value: it reads as empty, so the key's "
              "default value is read"),
          (1, "Q202", "[ResetInfo] has no date: it reads as 0, so no offer is made "
              "unless the stored text is negative"),
          (1, "Q202", "[ResetInfo] has no url: it reads as empty, so an offer hands "
              "back two empty strings")]),
    lint("reset_dates", reset(date="2024-02-01"),
         [((5, 6), "Q204", "date \"2024-02-01\" is not a YYYYMMDD number: it reads as "
              "2024")]),
] + [
    # Eight digits that name no day: the part that is wrong.
    lint("reset_no_calendar_date." + name, reset(date=stamp),
         [((5, 6), "Q204", "date \"%s\" is no calendar date: %s" % (stamp, why))]
         if why else [])
    for name, stamp, why in [
        ("month_13", "20241301", "there is no month 13"),
        ("month_00", "20240001", "there is no month 00"),
        ("day_32", "20240132", "January has 31 days, not 32"),
        ("day_00", "20240100", "there is no day 00"),
        ("april_31", "20240431", "April has 30 days, not 31"),
        ("february_30", "20240230", "February 2024 has 29 days, not 30"),
        ("february_29_common_year", "20230229",
         "February 2023 has 28 days, not 29"),
        ("february_29_leap_year", "20240229", None),
        ("year_zero", "00000229", "there is no year 0"),
    ]
] + [
    lint("reset_date_nine_digits", reset(date="202402011"),
         [((5, 6), "Q204", "date \"202402011\" is not a YYYYMMDD number: it "
           "reads as 202402011")]),
    lint("reset_url_without_slash", reset(url="setup.exe"),
         [((6, 5), "Q205", "url \"setup.exe\" has no \"/\": the installer gets it whole as "
              "the name and an empty directory part")]),
    lint("reset_url_ends_in_slash", reset(url="https://example.com/dl/"),
         [((6, 5), "Q205", "url \"https://example.com/dl/\" ends in \"/\": the name handed "
              "back is empty")]),
    lint("reset_root_and_long_name", reset(key="hklm", name="N" * 251),
         [((2, 5), "Q003", "Key \"hklm\" selects HKEY_CURRENT_USER: only HKLM, in capitals "
              "and nothing else, selects HKEY_LOCAL_MACHINE"),
          ((3, 6), "Q203", "name has 251 characters: Software\\ and name exceed 259 "
              "characters, so the key counts as not opened and the check "
              "gives \"true\"")]),
    lint("reset_name_fits", reset(name="N" * 250), []),
    lint("kind_forced", reset(), options=["--kind", "install"],
         warnings=[(1, "Q007", "section [ResetInfo] is never read")]),
    lint("kind_forced_reset", entry("CHECK1"), options=["--kind", "reset"],
         warnings=[(1, "Q201", "the list has no [ResetInfo] section: every key reads "
                       "as empty"),
                   (1, "Q007", "section [CHECK1] is never read")]),
]

# lint over several lists, over a URL, and its errors.
# A list of 40,000 sections, the first repeated at the end: the lint finds
# sections by name in a map, never by a scan of the earlier ones. Made when
# its case runs: this script's memory counts in every tool's peak.
def many_sections():
    return ("[COUNTER]\nNUM=40000\n" + "".join(
        "[CHECK%d]\nHKEY=HKLM\nREGPATH=P%d\nREGNAME=V\nREGVALUE=1\n" % (n, n)
        for n in range(1, 40001)) + "[check1]\nHKEY=HKLM\n")


LINT_FILES = [
    case("lint.many_sections", ["lint", "{lists}/list.ini"], status=1,
         lists={"list.ini": many_sections}, seconds=5,
         has=["{lists}/list.ini:200003:1: warning: section [check1] repeats the "
              "one on line 3: its keys are never read"]),
    case("lint.several_lists",
         ["lint", "{fx}/install/found.ini", "{lists}/a.ini", "{fx}/reset/offer.ini",
          "{lists}/b.ini"],
         status=1, lists={"a.ini": reset(url="setup.exe"),
                          "b.ini": "[COUNTER]\nNUM=0\n" + entry("CHECK1")},
         stdout="{lists}/a.ini:6:5: warning: url \"setup.exe\" has no \"/\": the "
         "installer gets it whole as the name and an empty directory part "
         "[Q205]\n"
         "{lists}/b.ini:3:1: warning: section [CHECK1] is never read: NUM is 0 "
         "[Q103]\n" + lint_summary(2, lists=4, warned=2)),
    case("lint.over_http", ["lint", "{http}/install/history.ini"]),
    # A list that cannot be fetched: the lint says why, as run --trace does.
    case("lint.error.fetch_failed", ["lint", "{http}/install/absent.ini"],
         status=2, stdout="",
         stderr=["{http}/install/absent.ini: cannot fetch the list: the "
                 "download failed (http_status): the server answered HTTP "
                 "status 404"]),
    case("lint.error.missing_list", ["lint", "{fx}/install/found.ini",
                                     "{fx}/install/absent.ini"],
         status=2, stdout="",
         stderr=["quorven: error: {fx}/install/absent.ini: cannot read"]),
    case("lint.error.both_kinds", ["lint", "{lists}/list.ini"], status=2,
         lists={"list.ini": COUNTER_1 + reset()}, stdout="",
         stderr=["has sections of both kinds", "--kind install"]),
    case("lint.error.neither_kind", ["lint", "{lists}/list.ini"], status=2,
         lists={"list.ini": "[Settings]\nA=1\n"}, stdout="",
         stderr=["is neither an install-check list"]),
    case("lint.error.unknown_kind", ["lint", "--kind", "offer",
                                     "{fx}/reset/offer.ini"],
         status=2, stdout="", stderr=["--kind 'offer'"]),
    case("lint.error.no_list", ["lint"], status=2, stdout="",
         stderr=["lint needs a LIST"]),
    # Bytes that are no text at all: warnings, never a crash.
    case("lint.garbage", ["lint", "--kind", "install", "{lists}/list.ini"],
         status=1, lists={"list.ini": bytes(range(256)) * 4 + b"\xff\xfe["},
         has=["{lists}/list.ini:"]),
]

# Lists of a million lines in each shape that once cost quadratic time or
# memory: sections, bare headers, keys in one section, repeated keys. Each
# code shows its first warnings by line, then one line for the rest; the
# summary counts them all.
SHOWN = 100  # kShownWarningsPerCode


def left_out(count, code, list_name="{lists}/list.ini"):
    return ("%s: note: %d more warning%s [%s] left out: lint shows the first "
            "%d of each code in a list\n" % (list_name, count,
                                             "" if count == 1 else "s", code,
                                             SHOWN))


def warned(warnings, list_name="{lists}/list.ini"):
    return "".join("%s:%s: warning: %s [%s]\n" % (list_name, position(where),
                                                  text, code)
                   for where, code, text in warnings)


def scale(name, make_list, shown, left, seconds=10, options=()):
    """shown: the warnings shown, in order; left: [(code, count)] left out.
    The lint may take a few times its list in memory, as the reader does."""
    total = len(shown) + sum(count for _, count in left)
    return case("lint.scale." + name,
                ["lint"] + list(options) + ["{lists}/list.ini"], status=1,
                lists={"list.ini": make_list}, seconds=seconds,
                memory=None if seconds is None else 16,
                stdout=warned(shown) + "".join(left_out(n, code)
                                               for code, n in left)
                + ("" if "--quiet" in options else lint_summary(total)))


MILLION = 1000000
COUNTER_0 = "[COUNTER]\nNUM=0\n"
UNREAD_KEY = "key k%x in [COUNTER] is never read (the checks read NUM)"
REPEAT_X = "key x repeats line 8 in [CHECK1]: only the first counts"

LINT_SCALE = [
    scale("many_sections",
          lambda: COUNTER_0 + "".join("[S%d]\n" % n for n in range(MILLION)),
          [(3 + n, "Q007", "section [S%d] is never read" % n)
           for n in range(SHOWN)],
          [("Q007", MILLION - SHOWN)]),
    scale("many_bare_headers", lambda: COUNTER_0 + "[x]\n" * MILLION,
          [(3, "Q007", "section [x] is never read")] +
          [(n, "Q006", "section [x] repeats the one on line 3: its keys are "
            "never read") for n in range(4, 4 + SHOWN)],
          [("Q006", MILLION - 1 - SHOWN)]),
    scale("many_keys_in_a_section",
          lambda: COUNTER_0 + "".join("k%x=\n" % n for n in range(MILLION)),
          [(3 + n, "Q008", UNREAD_KEY % n) for n in range(SHOWN)],
          [("Q008", MILLION - SHOWN)]),
    scale("many_repeated_keys",
          lambda: "[COUNTER]\nNUM=1\n" + entry("CHECK1") + "x=1\n" * MILLION,
          [(8, "Q008", "key x in [CHECK1] is never read (the checks read "
            "HKEY, REGPATH, REGNAME, REGVALUE)")] +
          [(n, "Q005", REPEAT_X) for n in range(9, 9 + SHOWN)],
          [("Q005", MILLION - 1 - SHOWN)]),
    # [COUNTER] of a reset list warns last but stands first: the first by
    # line are shown, whatever order the rules find them in.
    scale("cap", reset() + "[COUNTER]\n" + "".join(
              "[S%d]\n" % n for n in range(SHOWN)),
          [(7, "Q007", "section [COUNTER] is never read")] +
          [(8 + n, "Q007", "section [S%d] is never read" % n)
           for n in range(SHOWN - 1)],
          [("Q007", 1)], seconds=None, options=["--kind", "reset"]),
    scale("cap_quiet", reset() + "[COUNTER]\n" + "".join(
              "[S%d]\n" % n for n in range(SHOWN)),
          [(7, "Q007", "section [COUNTER] is never read")] +
          [(8 + n, "Q007", "section [S%d] is never read" % n)
           for n in range(SHOWN - 1)],
          [("Q007", 1)], seconds=None,
          options=["--kind", "reset", "--quiet"]),
]


def capped_list():
    return reset() + "".join("[S%d]\n" % n for n in range(SHOWN + 5))


def check_left_out_json(doc):
    capped, clean = doc["lists"]
    warnings = capped["warnings"]
    assert [(w["line"], w["code"]) for w in warnings] == [
        (7 + n, "Q007") for n in range(SHOWN)], warnings
    assert capped["leftOut"] == {"Q007": 5}, capped
    assert "leftOut" not in clean, clean
    assert doc["summary"] == {"warnings": SHOWN + 5, "listsWarned": 1,
                              "listsRead": 2, "listsNotRead": 0}, doc["summary"]


LINT_SCALE += [
    case("lint.json.left_out", ["lint", "--format", "json", "{lists}/list.ini",
                                FOUND], status=1,
         lists={"list.ini": capped_list()}, check=check_left_out_json),
    # A silenced warning takes no place among those shown and is not
    # counted; a list silenced at its end keeps none of the code.
    case("lint.scale.cap_silenced", ["lint", "{lists}/list.ini"], status=1,
         lists={"list.ini": reset() + "; quorven-lint: disable=Q007\n" + "".join(
             "[S%d]\n" % n for n in range(SHOWN + 1))},
         stdout=warned([(8 + n, "Q007", "section [S%d] is never read" % n)
                        for n in range(1, SHOWN + 1)]) + lint_summary(SHOWN)),
    case("lint.scale.cap_silenced_in_list", ["lint", "{lists}/list.ini"],
         lists={"list.ini": capped_list() +
                "; quorven-lint: disable-file=Q007\n"},
         stdout=lint_summary(0)),
]

# --temp DIR: the check fetches into a folder of the run's own below DIR, so
# a user's instpage.ini and resetpage.ini in DIR stay as they were (the
# {lists} check), also when one of them is the list that is run.
USER_LISTS = {"instpage.ini": open_fixture("install/found.ini"),
              "resetpage.ini": open_fixture("reset/offer.ini")}
TEMP = [
    case("run.temp.keeps_the_list_run",
         ["run", "QUORVEN", "{lists}/instpage.ini", "--temp", "{lists}"] + REG,
         lists=USER_LISTS, stdout="AppTwo\n"),
    # The fetched list decides, not the user's resetpage.ini beside it,
    # which would give "true".
    case("run.quorven4.temp.keeps_another_list",
         ["run", "QUORVEN4", "{http}/reset/offer.ini", "--temp", "{lists}",
          "--silent"] + REG,
         lists=dict(USER_LISTS, **{"resetpage.ini": reset(date="20230101")}),
         stdout="setup.exe\nhttps://example.com/dl/\n"),
]

# The x86-ansi plug-in gets the temporary folder's name in the code page,
# where a character that it lacks is '?', which Windows refuses in file
# names: no call's folder, no fetch. The Unicode ones fetch there, and every
# flavour fetches under a name that the code page holds, which box 1 of
# QUORVEN4 shows as the plug-in has it. A '?' of the name's own fails every
# flavour.
BEYOND = "\u65e5\u672c"  # 日本
TEMP_NAMES = [
    ("beyond_code_page", BEYOND, "x86-ansi", "true\n", "temp_beyond_code_page"),
    ("beyond_code_page", BEYOND, "x86-unicode", "AppTwo\n", None),
    ("beyond_code_page", BEYOND, "amd64-unicode", "AppTwo\n", None),
    ("in_code_page", "caf\u00e9", "x86-ansi", "AppTwo\n", None),
    ("in_code_page", "caf\u00e9", "amd64-unicode", "AppTwo\n", None),
    ("question_mark", "what?", "x86-ansi", "true\n", "temp_name_refused"),
    ("question_mark", "what?", "x86-unicode", "true\n", "temp_name_refused"),
]


def temp_name_json(name, reason):
    def check(doc):
        assert doc["fetch"]["fetched"] is (reason is None), doc["fetch"]
        assert doc["fetch"]["reason"] == reason, doc["fetch"]
        if reason is None:
            assert doc["fetch"]["listPath"] == "{lists}/%s/%s/%s/instpage.ini" % (
                name, RUN_FOLDER_SHOWN, CALL_FOLDER_SHOWN), doc["fetch"]
        else:
            assert doc["fetch"]["listPath"] == "", doc["fetch"]
            assert [n["code"] for n in doc["notes"]][:1] == ["not_fetched"]
    return check


# A name of 100 characters that the code page holds, 200 bytes in UTF-8:
# the list's path fits the plug-in's 259 characters only when the name is
# counted in the code page's characters, as the plug-in gets it.
LONG_IN_CODE_PAGE = "\u00e9" * 100


def check_box_in_code_page(doc):
    assert doc["fetch"]["fetched"] is True, doc["fetch"]
    assert doc["boxes"][0]["text"] == "{lists}/%s/%s/%s\\resetpage.ini" % (
        LONG_IN_CODE_PAGE, RUN_FOLDER_SHOWN, CALL_FOLDER_SHOWN), doc["boxes"][0]
    assert doc["pops"] == ["setup.exe", "https://example.com/dl/"]


TEMP += [
    case("run.%stemp.%s.%s" % ("json." if output == "json" else "", label,
                                flavour),
         ["run", "QUORVEN", FOUND, "--flavour", flavour, "--temp",
          "{lists}/" + name] + REG + (["--json"] if output == "json" else []),
         stdout=verdict if output == "plain" else None,
         stderr=["was not fetched"] if reason and output == "plain" else (),
         check=temp_name_json(name, reason) if output == "json" else None,
         folders=[name])
    for label, name, flavour, verdict, reason in TEMP_NAMES
    for output in ("plain", "json")
] + [
    case("run.trace.temp_beyond_code_page",
         ["run", "QUORVEN2", FOUND, "--temp", "{lists}/" + BEYOND, "--trace"],
         has=["  the temporary directory {lists}/%s/{run}/ lies beyond the "
              "code page: x86-ansi gets it as {lists}/??/{run}/, each "
              "character that the code page lacks read as '?', which Windows "
              "refuses in file names, so no folder of the call's own can be "
              "made there and nothing is downloaded; the Unicode flavours "
              "fetch\n" % BEYOND,
              "verdict: the list was not fetched: \"network_error\""],
         folders=[BEYOND]),
    case("run.trace.temp_name_refused",
         ["run", "QUORVEN", FOUND, "--temp", "{lists}/a|b", "--flavour",
          "x86-unicode", "--trace"],
         has=["  the temporary directory {lists}/a|b/{run}/ holds '|', which "
              "Windows refuses in file names, so no folder of the call's own "
              "can be made there and nothing is downloaded\n"],
         folders=["a|b"]),
    # QUORVEN4's first box: the list's path as x86-ansi has it, in the code
    # page, which the document shows as the characters they are.
    case("run.quorven4.temp_in_code_page",
         ["run", "QUORVEN4", OFFER, "--temp", "{lists}/" + LONG_IN_CODE_PAGE,
          "--json"] + REG, check=check_box_in_code_page,
         folders=[LONG_IN_CODE_PAGE]),
]

# Input whose size or shape is hostile. A key nested 200,000 deep once
# overflowed the stack; 10,000 user hives took minutes, a sort of them for
# each index of the profile walk.
DEEP_REG = ("REGEDIT4\n\n[HKEY_CURRENT_USER" + "\\k" * 200000 + "]\n"
            "\"v\"=\"1\"\n\n[-HKEY_CURRENT_USER\\k\\k]\n\n"
            "[HKEY_LOCAL_MACHINE" + "\\k" * 200000 + "]\n")
# An export of about 16 MiB as a machine's uninstall keys fill one: the
# registry it makes is held in a few times the file, not in ten. Made as
# bytes in one buffer, so that this script's own memory, which the tool
# starts with, stays small.
def large_export():
    block = ("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
             "CurrentVersion\\Uninstall\\{%08X-1234-5678-9ABC-DEF012345678}]\r\n"
             '"DisplayName"="Product number %d"\r\n'
             '"DisplayVersion"="1.%d.%d"\r\n'
             '"Publisher"="Vendor %d Ltd"\r\n'
             '"InstallLocation"="C:\\\\Program Files\\\\Vendor\\\\Product %d"\r\n'
             '"EstimatedSize"=dword:%08x\r\n'
             '"NoModify"=dword:00000001\r\n\r\n').encode("ascii")
    export = bytearray(b"REGEDIT4\r\n\r\n")
    n = 0
    while len(export) < 16 << 20:
        export += block % (n, n, n, n % 100, n % 1000, n, n)
        n += 1
    return bytes(export)


# The history sits in the hive that sorts last, S-1-5-21-1-2-3-9999.
MANY_HIVES_REG = "REGEDIT4\n\n" + "".join(
    "[HKEY_USERS\\S-1-5-21-1-2-3-%d]\n" % n for n in range(1000, 11000)) + (
    "[HKEY_USERS\\S-1-5-21-1-2-3-9999\\SOFTWARE\\Microsoft\\Windows\\"
    "CurrentVersion\\Uninstall\\OldApp]\n\"uninstall\"=\"20240110\"\n")
# A list of just over the plug-in's limit that would match: it is not
# fetched, as the plug-in does not fetch it.
# Made only for the cases that use it: held by this script, which every
# tool run is forked from, it would count in every case's peak memory.
OVER_LIMIT = 16 << 20


def over_limit_list():
    start = open_fixture("install/found.ini") + "\n"
    return start + ";" * (OVER_LIMIT - len(start)) + "\n"


NOT_REGULAR = "cannot read: not a regular file"
# A list path is a file name, whatever bytes it holds: a tab and a line
# feed too, once taken for a URL that nothing could fetch. In messages they
# are escaped; the JSON document has the name as it is.
CONTROLS_LIST = "{lists}/tab\tand\nnewline.ini"
CONTROLS_ABSENT = "{lists}/absent\tand\nnewline.ini"
CONTROLS_SHOWN = "{lists}/absent\\x09and\\x0Anewline.ini"
CONTROL_NAMES = [
    case("run.list_name_with_controls", ["run", "QUORVEN", CONTROLS_LIST] + REG,
         lists={"tab\tand\nnewline.ini": open_fixture("install/found.ini")},
         stdout="AppTwo\n"),
    case("lint.list_name_with_controls", ["lint", CONTROLS_LIST],
         lists={"tab\tand\nnewline.ini": open_fixture("install/found.ini")},
         stdout=lint_summary(0)),
] + [
    case(command + ".error.absent_name_with_controls", args + [CONTROLS_ABSENT],
         status=2, stdout="",
         stderr=["quorven: error: %s: cannot read: No such file or "
                 "directory\n" % CONTROLS_SHOWN])
    for command, args in [("run", ["run", "QUORVEN"]), ("lint", ["lint"])]
] + [
    case("run.json.error.absent_name_with_controls",
         ["run", "QUORVEN", CONTROLS_ABSENT, "--json"], status=2,
         check=error_json("file", "cannot read: No such file or directory",
                          CONTROLS_ABSENT)),
]

HOSTILE = [
    # A REGPATH that holds a terminal's control sequence: shown escaped, with
    # the real reason it does not match, not as a path too long.
    case("run.trace.control_sequence_in_regpath",
         ["run", "QUORVEN", "{lists}/list.ini", "--trace"],
         lists={"list.ini": "[COUNTER]\nNUM=1\n[CHECK1]\nHKEY=HKCU\n"
                            "REGPATH=App\x1b[2J\x07\nREGVALUE=1\n"},
         has=["Uninstall\\App\\x1B[2J\\x07: not found\n"
              "  default value: no key, so it reads as empty\n"
              "  REGVALUE \"1\": no match\n"],
         lacks=["\x1b", "\x07", "more than 207"]),
    # Pipes and devices are refused at once, never waited for, never read
    # as a list: a FIFO without a writer once held the tool for ever.
    case("run.error.list_fifo", ["run", "QUORVEN", "{lists}/list.ini"],
         fifos=["list.ini"], status=2, stdout="", seconds=10,
         stderr=["quorven: error: {lists}/list.ini: " + NOT_REGULAR]),
    case("run.error.reg_fifo",
         ["run", "QUORVEN", FOUND, "--registry", "{lists}/machine.reg"],
         fifos=["machine.reg"], status=2, stdout="", seconds=10,
         stderr=["quorven: error: {lists}/machine.reg: " + NOT_REGULAR]),
    case("run.json.fetch.file_url_fifo",
         ["run", "QUORVEN2", "file://{lists}/list.ini", "--json"],
         fifos=["list.ini"], seconds=10, check=fetch_failure("unreadable")),
    case("lint.error.fifo", ["lint", "{lists}/list.ini"], fifos=["list.ini"],
         status=2, stdout="", seconds=10,
         stderr=["quorven: error: {lists}/list.ini: " + NOT_REGULAR]),
    case("run.error.reg_device",
         ["run", "QUORVEN", FOUND, "--registry", "/dev/zero"], status=2,
         stdout="", seconds=10,
         stderr=["quorven: error: /dev/zero: " + NOT_REGULAR]),
    # A pipe on standard input: a matching list is not read as a list.
    case("run.error.list_on_stdin", ["run", "QUORVEN", "/dev/stdin"] + REG,
         stdin=open_fixture("install/found.ini").encode("latin-1"), status=2,
         stdout="", stderr=["quorven: error: /dev/stdin: " + NOT_REGULAR]),
    case("run.error.reg_on_stdin",
         ["run", "QUORVEN", FOUND, "--registry", "/dev/stdin"],
         stdin=open_fixture("machine.reg").encode("latin-1"), status=2,
         stdout="", stderr=["quorven: error: /dev/stdin: " + NOT_REGULAR]),
    case("run.trace.fetch.too_large",
         ["run", "QUORVEN", "{lists}/list.ini", "--trace"] + REG,
         lists={"list.ini": over_limit_list},
         has=["  fetched to {tmp}/{run}/{call}/instpage.ini: the download failed "
              "(too_large): the body is over 16777216 bytes\n",
              "the installer pops, top first:\n  \"true\"\n"]),
    case("run.json.fetch.too_large",
         ["run", "QUORVEN2", "{lists}/list.ini", "--json"] + REG,
         lists={"list.ini": over_limit_list}, check=fetch_failure("too_large")),
    case("lint.error.too_large", ["lint", "{lists}/list.ini"],
         lists={"list.ini": over_limit_list}, status=2, stdout="",
         stderr=["quorven: error: {lists}/list.ini: cannot read: it has more "
                 "than 16777216 bytes, the most that the plug-in downloads"]),
    case("run.reg.deep_tree",
         ["run", "QUORVEN", FOUND, "--registry", "{lists}/deep.reg"] + REG,
         lists={"deep.reg": DEEP_REG}, stdout="AppTwo\n", seconds=10),
    case("run.reg.large_export",
         ["run", "QUORVEN", FOUND, "--registry", "{lists}/large.reg"] + REG,
         lists={"large.reg": large_export}, stdout="AppTwo\n", seconds=10,
         memory=4),
    case("run.quorven2.many_user_hives",
         ["run", "QUORVEN2", HISTORY, "--today", "20240131", "--registry",
          "{lists}/users.reg"],
         lists={"users.reg": MANY_HIVES_REG}, stdout="date failed\n",
         seconds=10),
]

def utf16(text):
    """text with CR LF line ends as a UTF-16LE file, as regedit writes
    version 5 files and Unicode editors write lists."""
    return utf16_file(text, crlf=True)


UNINSTALL = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
# A machine with a product named beyond the code page (製品 α), one with a
# value beyond it (Greek), and one named in Windows-1252 (Café).
WIDE_REG = utf16("Windows Registry Editor Version 5.00\n\n"
                 "[" + UNINSTALL + "\u88fd\u54c1 \u03b1]\n"
                 "\"DisplayVersion\"=\"\u7248\u672c\"\n\n"
                 "[" + UNINSTALL + "Editor]\n\"Greek\"=\"\u03b1\u03b2\"\n\n"
                 "[" + UNINSTALL + "Caf\u00e9]\n\"DisplayVersion\"=\"1.0\"\n")


def wide_list(path, name, value):
    return utf16(COUNTER_1 + entry("CHECK1", path=path, name=name, value=value))


def flavour_run(name, flavour, list_text, stdout, options=(), check=None):
    args = ["run", "QUORVEN", "{lists}/list.ini", "--registry",
            "{lists}/wide.reg"] + (["--flavour", flavour] if flavour else [])
    return case("run.flavour." + name, args + list(options),
                stdout=stdout, check=check,
                lists={"list.ini": list_text, "wide.reg": WIDE_REG})


def check_wide_json(doc):
    assert doc["flavour"] == "x86-unicode", doc["flavour"]
    entry_ = doc["entries"][0]
    assert entry_["keyPath"].endswith("\\Uninstall\\\u88fd\u54c1 \u03b1"), entry_
    assert entry_["found"] == "\u7248\u672c" and entry_["matched"] is True
    assert doc["pops"] == ["\u88fd\u54c1 \u03b1"], doc["pops"]


PRODUCT = "\u88fd\u54c1 \u03b1"
# The rules of each flavour, the verdicts its DLL gives: the Unicode ones
# keep UTF-16 as it is; x86-ansi converts it to Windows-1252, where each
# character it lacks is '?', in the list and in what the registry gives.
FLAVOURS = [
    flavour_run("unicode.found_beyond_the_code_page", "x86-unicode",
                wide_list(PRODUCT, "DisplayVersion", "\u7248\u672c"),
                PRODUCT + "\n"),
    flavour_run("amd64.found_beyond_the_code_page", "amd64-unicode",
                wide_list(PRODUCT, "DisplayVersion", "\u7248\u672c"),
                PRODUCT + "\n"),
    # "?? ?" names no key: the A calls know the key by its characters.
    flavour_run("ansi.key_beyond_the_code_page", None,
                wide_list(PRODUCT, "DisplayVersion", "\u7248\u672c"), "true\n"),
    flavour_run("ansi.named.key_beyond_the_code_page", "x86-ansi",
                wide_list(PRODUCT, "DisplayVersion", "\u7248\u672c"), "true\n"),
    flavour_run("unicode.other_character_no_match", "x86-unicode",
                wide_list("Editor", "Greek", "\u03b1\u03b3"), "true\n"),
    flavour_run("ansi.other_character_matches_as_question_marks", "x86-ansi",
                wide_list("Editor", "Greek", "\u03b1\u03b3"), "Editor\n"),
    # An ANSI list is read in the code page, and its result shown in UTF-8.
    flavour_run("unicode.ansi_list", "x86-unicode",
                (COUNTER_1 + entry("CHECK1", path="CAF\xc9", value="1.0")),
                "CAF\u00c9\n"),
    flavour_run("unicode.json", "x86-unicode",
                wide_list(PRODUCT, "DisplayVersion", "\u7248\u672c"), None,
                options=["--json"], check=check_wide_json),
    case("run.flavour.unicode.trace",
         ["run", "QUORVEN", "{lists}/list.ini", "--registry", "{lists}/wide.reg",
          "--flavour", "amd64-unicode", "--trace"],
         lists={"list.ini": wide_list(PRODUCT, "DisplayVersion", "\u7248\u672c"),
                "wide.reg": WIDE_REG},
         has=["QUORVEN (amd64-unicode) with the list file://",
              "\\Uninstall\\" + PRODUCT + ": opened",
              "  value \"DisplayVersion\": \"\u7248\u672c\"\n"
              "  REGVALUE \"\u7248\u672c\": match"]),
    # QUORVEN4 boxes show the reset list's texts in UTF-8.
    case("run.flavour.unicode.reset_boxes",
         ["run", "QUORVEN4", "{lists}/reset.ini", "--flavour", "x86-unicode",
          "--temp", "{tmp}"] + REG,
         lists={"reset.ini": utf16(reset(name="\u65e5\u672c", date="20240201",
                                         url="https://s/\u8a2d\u5b9a.exe"))},
         stdout=boxes(["{tmp}/{run}/{call}\\resetpage.ini", "Quorven4", "HKCU",
                       "\u65e5\u672c", "stamp", "20240201"]) + "true\n"),
    case("run.error.unknown_flavour", ["run", "QUORVEN", FOUND, "--flavour",
                                       "x86"], status=2, stdout="",
         stderr=["--flavour 'x86'", "quorven run --help"]),
]

# Two sections and a key named beyond the code page. x86-ansi reads them
# converted to Windows-1252, where each character it lacks is '?': the two
# names are one, and the second repeats the first. The Unicode flavours
# keep them apart, and show them in UTF-8.
WIDE_NAMES = utf16("[COUNTER]\nNUM=0\n[\u65e5\u672c]\nk=1\n[\u4e2d\u56fd]\nk=2\n"
                   "[HISTORYREG]\nPATH=App\n\u03b1=1\n")


def lint_flavour(name, flavour, warnings):
    return lint("flavour." + name, WIDE_NAMES, warnings,
                options=["--flavour", flavour] if flavour else [])


UNICODE_NAME_WARNINGS = [
    (3, "Q007", "section [\u65e5\u672c] is never read"),
    (5, "Q007", "section [\u4e2d\u56fd] is never read"),
    (9, "Q008", "key \u03b1 in [HISTORYREG] is never read (the checks read PATH)")]
ANSI_NAME_WARNINGS = [
    (3, "Q007", "section [??] is never read"),
    (5, "Q006", "section [??] repeats the one on line 3: its keys are never read"),
    (9, "Q008", "key ? in [HISTORYREG] is never read (the checks read PATH)")]
LINT_FLAVOURS = [
    lint_flavour("ansi_by_default", None, ANSI_NAME_WARNINGS),
    lint_flavour("x86_ansi", "x86-ansi", ANSI_NAME_WARNINGS),
    lint_flavour("x86_unicode", "x86-unicode", UNICODE_NAME_WARNINGS),
    lint_flavour("amd64_unicode", "amd64-unicode", UNICODE_NAME_WARNINGS),
    # A name that compares alike in every flavour: the repeat of a key
    # spelt in another letter case, beside a value beyond the code page.
    lint("flavour.unicode_same_rules",
         utf16("[COUNTER]\nNUM=0\n[HISTORYREG]\nPATH=\u88fd\u54c1\npath=x\n"),
         [(5, "Q005", "key path repeats line 4 in [HISTORYREG]: only the "
           "first counts")], options=["--flavour", "x86-unicode"]),
    case("lint.error.unknown_flavour", ["lint", "--flavour", "x86", FOUND],
         status=2, stdout="", stderr=["--flavour 'x86'", "quorven lint --help"]),
]

# A 64-bit machine: App in each registry view, with its own version.
VIEWS_REG = ("REGEDIT4\n\n[" + UNINSTALL + "App]\n\"DisplayVersion\"=\"64\"\n\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\"
             "CurrentVersion\\Uninstall\\App]\n\"DisplayVersion\"=\"32\"\n")


def view_run(name, options, stdout, registry=VIEWS_REG, check=None, has=()):
    """QUORVEN with a list that matches App of the 32-bit view only."""
    return case("run.reg_view." + name,
                ["run", "QUORVEN", "{lists}/list.ini", "--registry",
                 "{lists}/machine.reg"] + options, stdout=stdout, check=check,
                has=has,
                lists={"list.ini": COUNTER_1 + entry("CHECK1", path="App",
                                                     value="32"),
                       "machine.reg": registry})


def check_views_json(doc):
    assert doc["regView"] == 64 and doc["registryView"] == 64, doc
    assert doc["entries"][0]["found"] == "64", doc["entries"]


# WOW64 and SetRegView: the x86 flavours read the 32-bit view of
# HKLM\SOFTWARE on 64-bit Windows (a registry that holds WOW6432Node),
# amd64-unicode the 64-bit one; --reg-view chooses as SetRegView does. On
# 32-bit Windows there is one view.
REG_VIEWS = [
    view_run("x86_ansi.default_32", [], "App\n"),
    view_run("x86_ansi.set_64", ["--reg-view", "64"], "true\n"),
    view_run("x86_ansi.set_32", ["--reg-view", "32"], "App\n"),
    view_run("x86_unicode.default_32", ["--flavour", "x86-unicode"], "App\n"),
    view_run("amd64.default_64", ["--flavour", "amd64-unicode"], "true\n"),
    view_run("amd64.set_32", ["--flavour", "amd64-unicode", "--reg-view", "32"],
             "App\n"),
    view_run("trace", ["--trace"], None,
             has=["registry: 64-bit Windows, the 32-bit view: HKEY_LOCAL_MACHINE"
                  "\\SOFTWARE is read at HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\n",
                  "REGVALUE \"32\": match"]),
    view_run("json", ["--reg-view", "64", "--json"], None,
             check=check_views_json),
    # machine.reg holds no WOW6432Node: a 32-bit Windows for x86 flavours,
    # where SetRegView changes nothing; amd64 runs on 64-bit Windows only,
    # where the 32-bit view of it is empty.
    case("run.reg_view.one_view_on_32bit_windows",
         ["run", "QUORVEN", FOUND, "--registry", "{fx}/machine.reg",
          "--reg-view", "64"], stdout="AppOne\n"),
    case("run.reg_view.one_view_trace",
         ["run", "QUORVEN", FOUND, "--registry", "{fx}/machine.reg",
          "--reg-view", "32", "--trace"],
         has=["registry: 32-bit Windows (no HKEY_LOCAL_MACHINE\\SOFTWARE\\"
              "WOW6432Node), one view: SetRegView changes nothing"]),
    case("run.reg_view.amd64_32bit_view_empty",
         ["run", "QUORVEN", FOUND, "--registry", "{fx}/machine.reg",
          "--flavour", "amd64-unicode", "--reg-view", "32"], stdout="true\n"),
    case("run.error.bad_reg_view", ["run", "QUORVEN", FOUND, "--reg-view", "16"],
         status=2, stdout="", stderr=["--reg-view '16': use 32 or 64"]),
]


def check_windows(bits, given, view, notes):
    """A check of --json: the Windows shown, the view that opens of
    HKLM\\SOFTWARE take (None on 32-bit Windows) and the notes' codes."""
    def check(doc):
        assert (doc["windows"], doc["windowsGiven"], doc["registryView"]) == \
            (bits, given, view), doc
        assert [note["code"] for note in doc["notes"]] == notes, doc["notes"]
    return check


ONE_VIEW_REG = ("REGEDIT4\n\n[" + UNINSTALL + "App]\n"
                "\"DisplayVersion\"=\"32\"\n")
ONE_VIEW_NOTE = ("the registry has one view (no HKEY_LOCAL_MACHINE\\SOFTWARE\\"
                 "WOW6432Node), so it is taken for 32-bit Windows, where "
                 "x86-ansi reads HKEY_LOCAL_MACHINE\\SOFTWARE as it stands; for "
                 "64-bit Windows, where it reads HKEY_LOCAL_MACHINE\\SOFTWARE\\"
                 "WOW6432Node, give --windows 64")

# Which Windows the registry stands for: --windows names it whatever the
# registry holds; without it a registry of one view is 32-bit Windows to
# the x86 flavours, which a note says, and only then.
WINDOWS = [
    # App only in HKLM\SOFTWARE: found there on the 32-bit Windows that
    # such a registry is taken for; on 64-bit Windows, as --windows 64
    # says, the x86 flavours read the empty 32-bit view, and find nothing.
    view_run("windows_assumed_32", [], "App\n", registry=ONE_VIEW_REG),
    view_run("windows_64.without_node", ["--windows", "64"], "true\n",
             registry=ONE_VIEW_REG),
    view_run("windows_64.reg_view_64", ["--windows", "64", "--reg-view", "64"],
             "App\n", registry=ONE_VIEW_REG),
    # On 32-bit Windows WOW6432Node is a key like any: HKLM\SOFTWARE is read
    # as it stands, whatever SetRegView says.
    view_run("windows_32.one_view", ["--windows", "32"], "true\n"),
    view_run("windows_32.reg_view_changes_nothing",
             ["--windows", "32", "--reg-view", "64"], "true\n"),
    view_run("windows_32.trace", ["--windows", "32", "--trace"], None,
             has=["registry: 32-bit Windows (--windows 32), one view: "
                  "SetRegView changes nothing\n"]),
    view_run("json.from_registry", ["--json"], None,
             check=check_windows(64, False, 32, [])),
    view_run("json.windows_32", ["--windows", "32", "--json"], None,
             check=check_windows(32, True, None, [])),
    view_run("json.amd64", ["--flavour", "amd64-unicode", "--json"], None,
             check=check_windows(64, False, 64, [])),
    case("run.windows.assumed_note", ["run", "QUORVEN", FOUND] + REG,
         stdout="AppTwo\n", stderr=["quorven: note: " + ONE_VIEW_NOTE + "\n"]),
    case("run.windows.assumed_trace", ["run", "QUORVEN", FOUND, "--trace"] + REG,
         has=["registry: 32-bit Windows (no HKEY_LOCAL_MACHINE\\SOFTWARE\\"
              "WOW6432Node), one view: SetRegView changes nothing\n",
              "note: " + ONE_VIEW_NOTE + "\n"]),
] + [
    case("run.windows.json." + name, ["run", "QUORVEN", FOUND, "--json"] + options,
         check=check_windows(bits, given, view, notes))
    for name, options, bits, given, view, notes in [
        ("assumed", REG, 32, False, None, ["windows_assumed"]),
        ("given_32", REG + ["--windows", "32"], 32, True, None, []),
        ("given_64", REG + ["--windows", "64"], 64, True, 32, []),
        # Without a registry no key is there in any view: nothing to say.
        ("no_registry", [], 32, False, None, []),
        ("amd64", REG + ["--flavour", "amd64-unicode"], 64, False, 64, []),
        ("x86_unicode", REG + ["--flavour", "x86-unicode"], 32, False, None,
         ["windows_assumed"]),
    ]
] + [
    case("run.error.windows_32_amd64",
         ["run", "QUORVEN", FOUND, "--windows", "32", "--flavour",
          "amd64-unicode"], status=2, stdout="",
         stderr=["--windows 32: the amd64-unicode plug-in runs on 64-bit "
                 "Windows only"]),
    case("run.error.bad_windows", ["run", "QUORVEN", FOUND, "--windows", "x64"],
         status=2, stdout="", stderr=["--windows 'x64': use 32 or 64"]),
]


def lone_surrogates(text):
    """text as a UTF-16LE file with CR LF line ends, lone surrogates kept."""
    return utf16_file(text, crlf=True, errors="surrogatepass")


# A REGPATH with a lone high and a lone low surrogate around a pair, which
# the empty REGVALUE matches where nothing is: the installer pops it.
SURROGATE_PATH = "App\ud800x\U0001f600\udc00"
SURROGATE_LIST = lone_surrogates(COUNTER_1 + entry(
    "CHECK1", hkey="HKCU", path=SURROGATE_PATH, name="v", value=""))
# A value of the registry and the REGVALUE that it matches.
SURROGATE_VALUE_LIST = lone_surrogates(COUNTER_1 + entry(
    "CHECK1", hkey="HKCU", path="App", name="v", value="1\udbff"))
SURROGATE_VALUE_REG = lone_surrogates(
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
    "Uninstall\\App]\n\"v\"=\"1\udbff\"\n\n")
SURROGATE_RESET = lone_surrogates(
    "[ResetInfo]\nKey=HKCU\nname=Vendor\udc01\nvalue=stamp\n"
    "date=20240201\nurl=http://example.com/a/b\n")


def check_exact(path, key, expected):
    """A check of --json: the text at path (a list of keys) is expected,
    unit for unit."""
    def check(doc):
        found = doc
        for step in path:
            found = found[step]
        assert found == expected, (found, expected)
        if key:
            assert doc["entries"][0][key] == expected, doc["entries"][0]
    return check


# --json has the exact texts of a Unicode list and registry: a lone
# surrogate is its own escape ("\ud800"), as the plug-in pops it, where the
# plain output, which is UTF-8, shows U+FFFD. The ANSI flavour converts it
# to the code page.
EXACT_TEXTS = [
    case("run.json.exact.lone_surrogates_popped",
         ["run", "QUORVEN", "{lists}/list.ini", "--json", "--flavour",
          "x86-unicode"], lists={"list.ini": SURROGATE_LIST},
         check=check_exact(["pops", 0], None, SURROGATE_PATH)),
    case("run.json.exact.lone_surrogate_of_the_registry",
         ["run", "QUORVEN", "{lists}/list.ini", "--json", "--flavour",
          "amd64-unicode", "--registry", "{lists}/user.reg"],
         lists={"list.ini": SURROGATE_VALUE_LIST,
                "user.reg": SURROGATE_VALUE_REG},
         check=check_exact(["entries", 0, "found"], "expected", "1\udbff")),
    case("run.json.exact.lone_surrogate_in_a_box",
         ["run", "QUORVEN4", "{lists}/list.ini", "--json", "--flavour",
          "x86-unicode"], lists={"list.ini": SURROGATE_RESET},
         check=check_exact(["boxes", 3, "text"], None, "Vendor\udc01")),
    case("run.exact.plain_shows_replacement",
         ["run", "QUORVEN", "{lists}/list.ini", "--flavour", "x86-unicode"],
         lists={"list.ini": SURROGATE_LIST},
         stdout="App\ufffdx\U0001f600\ufffd\n"),
    case("run.json.exact.ansi_converts",
         ["run", "QUORVEN", "{lists}/list.ini", "--json"],
         lists={"list.ini": lone_surrogates(COUNTER_1 + entry(
             "CHECK1", hkey="HKCU", path="App\ud800x\udc00", name="v",
             value=""))},
         check=check_exact(["pops", 0], None, "App?x?")),
]


def check_notes(kind, notes):
    """A check of --json: the list's kind and the codes of the notes."""
    def check(doc):
        assert doc["listKind"] == kind, doc["listKind"]
        assert [note["code"] for note in doc["notes"]] == notes, doc["notes"]
        for note in doc["notes"]:
            assert note["text"], note
    return check


RESET_LIST_NOTE = ("the list is a reset list (ResetInfo), but %s reads %s, "
                   "which it lacks: run QUORVEN4 on it")
INSTALL_LIST_NOTE = ("the list is an install-check list (COUNTER, CHECKn, "
                     "HISTORYREG), but QUORVEN4 reads ResetInfo, which it "
                     "lacks: run QUORVEN, QUORVEN2 or QUORVEN3 on it")

# What `run` says beyond the verdict: on standard error, in the trace and
# in the document. A list not fetched says why, in the trace's words; a
# list of the kind that the export does not read says which to run.
NOTES = [
    case("run.note.not_fetched.unreadable", ["run", "QUORVEN", MISSING_URL],
         stdout="true\n",
         stderr=["quorven: note: the list " + MISSING_URL + " was not fetched: "
                 "the download failed (unreadable): the file cannot be read\n"]),
    case("run.note.not_fetched.http_404",
         ["run", "QUORVEN2", "{http}/install/nothing-here.ini"],
         stdout="network_error\n",
         stderr=["was not fetched: the download failed (http_status): the "
                 "server answered HTTP status 404\n"]),
    case("run.note.not_fetched.no_length",
         ["run", "QUORVEN", "{answers}/no_length"], stdout="true\n",
         stderr=["was not fetched: the download failed (no_length): the body "
                 "came without a Content-Length (chunked, or ended by the "
                 "connection's close), which the plug-in cannot tell from a "
                 "cut one: serve the list as a plain file\n"]),
    case("run.note.wrong_kind.quorven4",
         ["run", "QUORVEN4", FOUND, "--silent"] + REG, stdout="true\n",
         stderr=["quorven: note: " + INSTALL_LIST_NOTE + "\n"]),
    case("run.note.wrong_kind.quorven",
         ["run", "QUORVEN", OFFER] + REG, stdout="true\n",
         stderr=["quorven: note: " + RESET_LIST_NOTE
                 % ("QUORVEN", "COUNTER and CHECKn") + "\n"]),
    case("run.note.wrong_kind.quorven3",
         ["run", "QUORVEN3", OFFER, "--today", "20240131"] + REG,
         stdout="true\n",
         stderr=["quorven: note: " + RESET_LIST_NOTE
                 % ("QUORVEN3", "COUNTER, CHECKn and HISTORYREG") + "\n"]),
    case("run.note.wrong_kind.trace",
         ["run", "QUORVEN2", OFFER, "--trace", "--today", "20240131"] + REG,
         has=["note: " + RESET_LIST_NOTE
              % ("QUORVEN2", "COUNTER, CHECKn and HISTORYREG") + "\n"]),
] + [
    case("run.note.json." + name, ["run", export, the_list, "--json",
                                   "--windows", "32"] + REG,
         check=check_notes(kind, notes),
         lists={"list.ini": "[Other]\nkey=1\n",
                "both.ini": "[COUNTER]\nNUM=0\n[ResetInfo]\nKey=HKCU\n"})
    for name, export, the_list, kind, notes in [
        ("install_list", "QUORVEN", FOUND, "install", []),
        ("history_list", "QUORVEN2", HISTORY, "install", []),
        ("reset_list", "QUORVEN4", OFFER, "reset", []),
        ("install_list_to_quorven4", "QUORVEN4", FOUND, "install",
         ["wrong_kind"]),
        ("reset_list_to_quorven2", "QUORVEN2", OFFER, "reset", ["wrong_kind"]),
        ("not_fetched", "QUORVEN", MISSING_URL, None, ["not_fetched"]),
        # A list of neither kind, or of both, is no wrong one.
        ("neither_kind", "QUORVEN4", "{lists}/list.ini", None, []),
        ("both_kinds", "QUORVEN", "{lists}/both.ini", None, []),
    ]
]

def check_lint_json(doc):
    assert doc["format"] == 1, doc
    found, warned, unread = doc["lists"]
    assert found == {"list": found["list"], "kind": "install", "warnings": []}
    assert warned["kind"] == "reset", warned
    assert warned["warnings"] == [
        {"line": 2, "column": 5, "code": "Q003", "text": "Key \"HKCR\" selects "
         "HKEY_CURRENT_USER, as every text but HKLM does: write HKCU for it, "
         "or HKLM for HKEY_LOCAL_MACHINE"},
        {"line": 6, "column": 5, "code": "Q205", "text": "url \"setup.exe\" has no \"/\": "
         "the installer gets it whole as the name and an empty directory "
         "part"}], warned["warnings"]
    assert unread["error"].startswith("cannot read: "), unread
    assert "warnings" not in unread and "kind" not in unread
    assert doc["summary"] == {"warnings": 2, "listsWarned": 1, "listsRead": 2,
                              "listsNotRead": 1}, doc["summary"]


def check_empty_json(doc):
    assert doc["lists"][0]["kind"] is None, doc
    assert [w["code"] for w in doc["lists"][0]["warnings"]] == ["Q001"]


def silenced(name, lines, warnings, options=()):
    """A list of CHECK1 and lint directives; lines go between [COUNTER] (line
    1-2) and the entry."""
    return lint("directive." + name, COUNTER_1 + "".join(l + "\n" for l in lines)
                + "[CHECK1]\nHKEY=HKCR\nREGPATH=AppOne\nREGVALUE=1.0\n",
                warnings, options)


HKCR = ("HKEY \"HKCR\" selects HKEY_CURRENT_USER, as every text but HKLM "
        "does: write HKCU for it, or HKLM for HKEY_LOCAL_MACHINE")
NO_REGNAME = ("[CHECK1] has no REGNAME: the key's default value is read; "
              "write REGNAME= to read it on purpose")
EMPTY_LIST = ("the list holds no section and no key: every key reads as "
              "empty, so no check finds anything in it")
DIRECTIVE_FORM = ("this quorven-lint comment is no directive: write \"; "
                  "quorven-lint: disable=CODE\" or \"disable-file=CODE\"")

def documented_rules():
    """The table of rules in docs/list-authors.md, as --rules prints it."""
    docs = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                        "docs", "list-authors.md")
    with open(docs, encoding="utf-8") as text:
        rows = re.findall(r"^\| (Q\d{3}) \| (.*) \|$", text.read(), re.M)
    assert rows, "no table of rules in " + docs
    return "".join("%s  %s\n" % (code, summary.replace("`", ""))
                   for code, summary in rows)


# What CI needs of lint: roots and entry keys read otherwise than written,
# empty lists, directives that silence a rule, the summary and the formats.
LINT_CI = [
    lint("root_not_hklm_or_hkcu",
         "[COUNTER]\nNUM=6\n" + entry("CHECK1", hkey="HKLU") +
         entry("CHECK2", hkey="HKCR") + entry("CHECK3", hkey="") +
         entry("CHECK4", hkey="hkcu") + entry("CHECK5", hkey="HKCU") +
         entry("CHECK6", hkey="\"HKCU\""),
         [((4, 6), "Q003", "HKEY \"HKLU\" selects HKEY_CURRENT_USER, as every text "
              "but HKLM does: write HKCU for it, or HKLM for "
              "HKEY_LOCAL_MACHINE"),
          ((9, 6), "Q003", HKCR),
          (14, "Q003", "HKEY \"\" selects HKEY_CURRENT_USER, as every text "
               "but HKLM does: write HKCU for it, or HKLM for "
               "HKEY_LOCAL_MACHINE"),
          ((19, 6), "Q003", "HKEY \"hkcu\" selects HKEY_CURRENT_USER, as every text "
               "but HKLM does: write HKCU for it, or HKLM for "
               "HKEY_LOCAL_MACHINE")]),
    lint("reset_root_empty", reset(key=""),
         [(2, "Q003", "Key \"\" selects HKEY_CURRENT_USER, as every text but "
              "HKLM does: write HKCU for it, or HKLM for HKEY_LOCAL_MACHINE")]),
    # A missing HKEY says nothing and reads as HKCU; REGNAME= reads the
    # default value on purpose.
    lint("missing_regpath_and_regname",
         "[COUNTER]\nNUM=4\n[CHECK1]\nHKEY=HKLM\nREGNAME=V\nREGVALUE=1\n"
         "[CHECK2]\nREGPATH=\nREGNAME=V\nREGVALUE=1\n"
         "[CHECK3]\nREGPATH=AppOne\nREGVALUE=1\n"
         "[CHECK4]\nREGPATH=AppOne\nREGNAME=\nREGVALUE=1\n",
         [(3, "Q106", "[CHECK1] has no REGPATH: the key read is the uninstall "
              "key itself, no product's"),
          (8, "Q106", "[CHECK2] has an empty REGPATH: the key read is the "
              "uninstall key itself, no product's"),
          (11, "Q107", "[CHECK3] has no REGNAME: the key's default value is "
               "read; write REGNAME= to read it on purpose")]),
    lint("empty_file", "", [(1, "Q001", EMPTY_LIST)]),
    lint("only_comments", "; to be filled in\n\n# later\n",
         [(1, "Q001", EMPTY_LIST)]),
    lint("empty_file_kind_forced", "\r\n", [(1, "Q001", EMPTY_LIST)],
         options=["--kind", "reset"]),
    case("lint.json.empty_file", ["lint", "--format", "json",
                                  "{lists}/list.ini"], status=1,
         lists={"list.ini": ""}, check=check_empty_json),
    # The directive silences the rules it names on the next line that is
    # no comment, and nothing else.
    silenced("unsilenced", [],
             [(3, "Q107", NO_REGNAME), ((4, 6), "Q003", HKCR)]),
    silenced("next_line", ["; quorven-lint: disable=Q107"],
             [((5, 6), "Q003", HKCR)]),
    silenced("over_comments", ["; quorven-lint: disable=Q107",
                               "; the vendor's own root", "#"],
             [((7, 6), "Q003", HKCR)]),
    silenced("not_two_lines_on", ["; quorven-lint: disable=Q003"],
             [(4, "Q107", NO_REGNAME), ((5, 6), "Q003", HKCR)]),
    silenced("other_rule", ["; quorven-lint: disable=Q105"],
             [(4, "Q107", NO_REGNAME), ((5, 6), "Q003", HKCR)]),
    silenced("whole_list", ["#quorven-lint: disable-file = Q003, Q107"], []),
    silenced("unknown_code", ["; quorven-lint: disable=Q999,Q107"],
             [(3, "Q002", "quorven-lint: no rule has the code \"Q999\""),
              ((5, 6), "Q003", HKCR)]),
    silenced("misspelt", ["; quorven-lint: disabel=Q107",
                          "; quorven-lint disable=Q107"],
             [(3, "Q002", DIRECTIVE_FORM), (5, "Q107", NO_REGNAME),
              ((6, 6), "Q003", HKCR)]),
    lint("directive.nothing_after", reset() + "; quorven-lint: disable=Q205\n",
         [(7, "Q002", "this quorven-lint directive has no line after it to "
              "silence")]),
    # The docs' table is the tool's, row for row.
    case("lint.rules_documented", ["lint", "--rules"],
         stdout=documented_rules()),
    case("lint.summary.clean_lists", ["lint", FOUND, OFFER],
         stdout="no warnings in 2 lists\n"),
    case("lint.quiet.warnings_only", ["lint", "--quiet", FOUND, "{lists}/a.ini"],
         status=1, lists={"a.ini": reset(url="setup.exe")},
         stdout="{lists}/a.ini:6:5: warning: url \"setup.exe\" has no \"/\": the "
         "installer gets it whole as the name and an empty directory part "
         "[Q205]\n"),
    case("lint.quiet.clean", ["lint", "--quiet", FOUND], stdout=""),
    case("lint.json", ["lint", "--format=json", FOUND, "{lists}/a.ini",
                       "{fx}/absent.ini"], status=2,
         lists={"a.ini": reset(key="HKCR", url="setup.exe")},
         check=check_lint_json, stderr=["absent.ini: cannot read"]),
    case("lint.error.unknown_format", ["lint", "--format", "xml", FOUND],
         status=2, stdout="", stderr=["--format 'xml': use text or json"]),
    case("lint.error.quiet_json", ["lint", "--quiet", "--format", "json",
                                   FOUND], status=2, stdout="",
         stderr=["--quiet is for the text format"]),
    case("cli.help.lint_messages", ["lint", "--help"],
         has=["'FILE:LINE:COL: warning: TEXT [CODE]'", "COL counts the "
              "characters of the line", "--select CODE,...",
              "--ignore CODE,...", "or - for standard"]),
    case("cli.help.lint_ci", ["lint", "--help"],
         has=["--format text|json", "--quiet", "[Q003]",
              "; quorven-lint: disable=Q003", "disable-file="]),
]

# Positions: each warning at the column of the header, key or value it is
# about, counted from 1 in characters of the line as the list is read; the
# same in every encoding and flavour.
INDENTED = ("  [COUNTER]\n"
            "  ; quorven-lint: disable=q102\n"
            "\tNUM = 2 entries\n"
            "[CHECK1]\n"
            "  HKEY =\t\"hklm\"\n"
            "  REGPATH=App\n"
            "  REGNAME=V\n"
            "  REGVALUE=1\n"
            "  REGVAL = 2\n"
            "   [CHECK3]\n")
INDENTED_WARNINGS = [
    ((2, 3), "Q002", "quorven-lint: no rule has the code \"q102\": did you "
     "mean Q102?"),
    ((3, 8), "Q102", "NUM \"2 entries\" reads as 2 (text after the digits): "
     "write the number of entries in digits alone"),
    ((3, 8), "Q104", "NUM is 2 but CHECK2 is missing: a missing entry reads "
     "as empty keys and " + EMPTY_ENTRY),
    ((5, 10), "Q003", "HKEY \"hklm\" selects HKEY_CURRENT_USER: only HKLM, in "
     "capitals and nothing else, selects HKEY_LOCAL_MACHINE"),
    ((9, 3), "Q008", "key REGVAL in [CHECK1] is never read (the checks read "
     "HKEY, REGPATH, REGNAME, REGVALUE)"),
    ((10, 4), "Q103", "section [CHECK3] is never read: NUM is 2"),
]
SEVERAL_RULES = reset(key="hklm", date="20241301", url="setup.exe")
SEVERAL_RULES_WARNINGS = {
    "Q003": ((2, 5), "Q003", "Key \"hklm\" selects HKEY_CURRENT_USER: only "
             "HKLM, in capitals and nothing else, selects HKEY_LOCAL_MACHINE"),
    "Q204": ((5, 6), "Q204", "date \"20241301\" is no calendar date: there is "
             "no month 13"),
    "Q205": ((6, 5), "Q205", "url \"setup.exe\" has no \"/\": the installer "
             "gets it whole as the name and an empty directory part"),
}


def problem_matcher():
    """The pattern of the problem matcher that docs/list-authors.md gives
    GitHub Actions, in Python's syntax, which that one shares."""
    path = os.path.join(HERE, "..", "..", "docs", "quorven-problem-matcher.json")
    with open(path, encoding="utf-8") as text:
        pattern = json.load(text)["problemMatcher"][0]["pattern"][0]
    return re.compile(pattern["regexp"]), pattern


# GNU's form of a message, which Emacs' compile mode and most editors take:
# "FILE:LINE:COLUMN: text".
GNU_FORM = re.compile(r"^([^:\n]+):([1-9][0-9]*):([1-9][0-9]*): ")


def check_matched(text):
    """Every warning line as the problem matcher and GNU's form read it."""
    matcher, groups = problem_matcher()
    found = []
    for line in text.splitlines()[:-1]:  # the summary is no warning
        matched = matcher.match(line)
        assert matched, "the problem matcher takes no %r" % line
        assert GNU_FORM.match(line), "not in GNU's form: %r" % line
        found.append((matched.group(groups["file"]),
                      int(matched.group(groups["line"])),
                      int(matched.group(groups["column"])),
                      matched.group(groups["severity"]),
                      matched.group(groups["code"])))
    assert found == [("{lists}/list.ini", line, column, "warning", code)
                     for (line, column), code, _ in INDENTED_WARNINGS], found


def check_columns_json(doc):
    warnings = doc["lists"][0]["warnings"]
    assert [(w["line"], w["column"], w["code"]) for w in warnings] == [
        (line, column, code)
        for (line, column), code, _ in INDENTED_WARNINGS], warnings


def check_stdin_json(doc):
    listed = doc["lists"][0]
    assert (listed["list"], listed["kind"]) == ("-", "reset"), listed
    assert [(w["line"], w["column"], w["code"])
            for w in listed["warnings"]] == [(6, 5, "Q205")], listed


def check_chosen_json(doc):
    warnings = doc["lists"][0]["warnings"]
    assert [w["code"] for w in warnings] == ["Q204"], warnings
    assert doc["summary"]["warnings"] == 1, doc["summary"]


def selected(name, options, codes, status=None):
    """SEVERAL_RULES linted with options: the warnings of codes remain."""
    return lint("rules." + name, SEVERAL_RULES,
                [SEVERAL_RULES_WARNINGS[code] for code in codes], options,
                status=status)


LINT_MESSAGES = [
    lint("columns." + name + ("." + flavour if flavour else ""), text,
         INDENTED_WARNINGS,
         options=["--flavour", flavour] if flavour else [])
    for name, text in [("ansi", INDENTED),
                       ("utf8", b"\xef\xbb\xbf" + INDENTED.encode("utf-8")),
                       ("utf16", utf16(INDENTED))]
    for flavour in [None, "x86-unicode"]
] + [
    case("lint.columns.problem_matcher", ["lint", "{lists}/list.ini"],
         status=1, lists={"list.ini": INDENTED}, check_text=check_matched),
    case("lint.json.columns", ["lint", "--format", "json", "{lists}/list.ini"],
         status=1, lists={"list.ini": INDENTED},
         check=check_columns_json),
    # --select keeps only the rules it names, --ignore drops those it names;
    # codes given again add up.
    selected("unchosen", [], ["Q003", "Q204", "Q205"]),
    selected("select_one", ["--select", "Q204"], ["Q204"]),
    selected("select_two", ["--select=Q003, Q205"], ["Q003", "Q205"]),
    selected("select_again", ["--select", "Q003", "--select", "Q205"],
             ["Q003", "Q205"]),
    selected("ignore_one", ["--ignore", "Q003"], ["Q204", "Q205"]),
    selected("ignore_again", ["--ignore", "Q003", "--ignore", "Q205"],
             ["Q204"]),
    selected("ignore_over_select",
             ["--select", "Q003,Q204", "--ignore", "Q204"], ["Q003"]),
    selected("select_none_found", ["--select", "Q101"], []),
    case("lint.rules.json", ["lint", "--format", "json", "--ignore",
                             "Q003,Q205", "{lists}/list.ini"], status=1,
         lists={"list.ini": SEVERAL_RULES}, check=check_chosen_json),
    # A dropped rule leaves no note of warnings left out, and no count.
    case("lint.rules.ignore_left_out", ["lint", "--ignore", "Q007",
                                        "{lists}/list.ini"],
         lists={"list.ini": capped_list()}, stdout=lint_summary(0)),
] + [
    case("lint.error.rules." + name, ["lint", option, codes, OFFER], status=2,
         stdout="", stderr=["quorven: error: %s '%s': %s" % (option, codes, why),
                            "quorven lint --help"])
    for name, option, codes, why in [
        ("lower_case", "--select", "q204",
         "no rule has the code \"q204\": did you mean Q204?"),
        ("letter_o", "--ignore", "Q2O4",
         "no rule has the code \"Q2O4\": did you mean Q204?"),
        ("far_off", "--select", "Q3,Q030",
         "no rule has the code \"Q3\""),
        ("near_several", "--select", "Q301",
         "no rule has the code \"Q301\": did you mean Q001, Q101 or Q201?"),
        ("no_prefix", "--ignore", "Q003,204",
         "no rule has the code \"204\": did you mean Q204?"),
        ("trailing_comma", "--select", "Q003,",
         "no rule has the code \"\""),
    ]
] + [
    # Directives: an unknown code, or one in lower case, is named with the
    # codes it most likely meant, and silences nothing.
    silenced("lower_case_code", ["; quorven-lint: disable=q003"],
             [(3, "Q002", "quorven-lint: no rule has the code \"q003\": did "
               "you mean Q003?"), (4, "Q107", NO_REGNAME),
              ((5, 6), "Q003", HKCR)]),
    silenced("swapped_digits", ["; quorven-lint: disable=Q170, Q030"],
             [(3, "Q002", "quorven-lint: no rule has the code \"Q170\": did "
               "you mean Q107?"),
              (3, "Q002", "quorven-lint: no rule has the code \"Q030\": did "
               "you mean Q003?"), (4, "Q107", NO_REGNAME),
              ((5, 6), "Q003", HKCR)]),
    silenced("unknown_in_file", ["#quorven-lint: disable-file=Q3"],
             [(3, "Q002", "quorven-lint: no rule has the code \"Q3\""),
              (4, "Q107", NO_REGNAME), ((5, 6), "Q003", HKCR)]),
] + [
    # "-" reads the list from standard input, named "-" in what lint says;
    # its kind is found and its size limited as a file's.
    lint("stdin.install", COUNTER_1 + entry("CHECK1", hkey="hklm"),
         [((4, 6), "Q003", "HKEY \"hklm\" selects HKEY_CURRENT_USER: only "
           "HKLM, in capitals and nothing else, selects HKEY_LOCAL_MACHINE")],
         list_name="-", stdin=True),
    lint("stdin.reset_utf16", utf16(reset(url="setup.exe")),
         [SEVERAL_RULES_WARNINGS["Q205"]], list_name="-", stdin=True),
    lint("stdin.empty", "", [(1, "Q001", EMPTY_LIST)], list_name="-",
         stdin=True),
    lint("stdin.kind_forced", reset(), [(1, "Q007", "section [ResetInfo] is "
                                         "never read")],
         options=["--kind", "install"], list_name="-", stdin=True),
    case("lint.stdin.beside_files", ["lint", FOUND, "-", OFFER], status=1,
         stdin=reset(url="setup.exe").encode("ascii"),
         stdout="-:6:5: warning: url \"setup.exe\" has no \"/\": the "
         "installer gets it whole as the name and an empty directory part "
         "[Q205]\n" + lint_summary(1, lists=3, warned=1)),
    case("lint.stdin.json", ["lint", "--format", "json", "-"], status=1,
         stdin=reset(url="setup.exe").encode("ascii"),
         check=check_stdin_json),
    case("lint.error.stdin.twice", ["lint", "-", "-"], status=2, stdout="",
         stderr=["- names standard input, which can be read once"]),
    case("lint.error.stdin.neither_kind", ["lint", "-"], status=2, stdout="",
         stdin=b"[Settings]\nA=1\n",
         stderr=["quorven: error: -: is neither an install-check list"]),
    case("lint.error.stdin.too_large", ["lint", "-"], status=2, stdout="",
         stdin=lambda: b"[ResetInfo]\n" + b";" * (16 << 20),
         stderr=["quorven: error: -: cannot read: it has more than 16777216 "
                 "bytes, the most that the plug-in downloads"]),
    # The most that the plug-in downloads is read whole.
    case("lint.stdin.largest", ["lint", "-"], status=0,
         stdin=lambda: reset().encode("ascii").ljust(16 << 20, b";"),
         stdout=lint_summary(0)),
]

CASES = (RESULTS + EXPLAINED + FETCH_FAILURES + ANSWERS + JSON_ERRORS + ERRORS +
         PARSING + REPEATS + VALUES + DATES + UNREADABLE + HELP + LINT +
         LINT_FILES + LINT_CI + LINT_SCALE + TEMP + FLAVOURS + LINT_FLAVOURS +
         REG_VIEWS + WINDOWS + NOTES + EXACT_TEXTS + CONTROL_NAMES + HOSTILE +
         TRANSPORT + LINT_MESSAGES)

# The folder that the tool makes for a run, as the expected texts name it.
RUN_FOLDER = re.compile(r"quorven-run-[A-Za-z0-9]{6}")
RUN_FOLDER_SHOWN = "quorven-run-XXXXXX"
# The folder of a call's own in it, named by a random number.
CALL_FOLDER = re.compile(r"quorven-[0-9a-f]{8}(?=[/\\])")
CALL_FOLDER_SHOWN = "quorven-XXXXXXXX"


def folders_shown(text):
    """text with the random names of the run's and the calls' folders
    written as the expected texts name them."""
    return CALL_FOLDER.sub(CALL_FOLDER_SHOWN,
                           RUN_FOLDER.sub(RUN_FOLDER_SHOWN, text))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if not self.path.startswith("/cut/"):
            return super().do_GET()
        # Half of what the Content-Length announces, then the close.
        body = b"[COUNTER]\r\nNUM=1\r\n"
        self.send_response(200)
        self.send_header("Content-Length", str(2 * len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True


def unused_port():
    """A port on 127.0.0.1 that was free a moment ago: nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


PROXY_VARIABLES = ("http_proxy", "https_proxy", "all_proxy", "no_proxy",
                   "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "HTTP_PROXY")


def serve_transport(fixtures, folder):
    """The end-to-end list server on fixtures/install, over http and HTTPS
    with certificates made in folder, with its proxies: (server, places)."""
    made = tls_fixtures.make_certificates(os.path.join(folder, "tls"),
                                          os.path.join(folder, "openssl.log"),
                                          kind="ec")
    refused = socket.socket()
    refused.bind(("127.0.0.1", 0))
    server = list_server.Server(os.path.join(fixtures, "install"),
                                refused.getsockname()[1], ("127.0.0.1", 0),
                                QuietListHandler)
    server.refused_socket = refused
    state = list_server.start_transport_listeners(
        server, ["%s=%s,%s" % (name, cert, key)
                 for name, (cert, key) in made["servers"].items()])
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    places = {"plain": "http://localhost:%d" % port, "plain_port": str(port),
              "ca": made["ca_pem"],
              "proxy": "http://127.0.0.1:%d" % state["proxy_port"],
              "proxy_407": "http://127.0.0.1:%d" % state["proxy_407_port"],
              "silent": "http://127.0.0.1:%d" % state["silent_port"],
              "tls_valid_port": str(state["tls_ports"]["valid"])}
    for name, tls_port in state["tls_ports"].items():
        places["tls_" + name] = "https://localhost:%d" % tls_port
    return server, places


class QuietListHandler(list_server.Handler):
    def log_message(self, *args):
        pass


def user_agent(quorven, args):
    """The User-Agent the tool sends: that of the plug-in of the flavour it
    runs as (--flavour, x86-ansi by default), Quorven/VERSION (FLAVOUR),
    VERSION as --version prints it."""
    version = subprocess.run([quorven, "--version"], capture_output=True,
                             text=True).stdout.split()[-1]
    flavour = "x86-ansi"
    for option, value in zip(args, args[1:]):
        if option == "--flavour":
            flavour = value
    return "Quorven/%s (%s)" % (version, flavour)


def transport_problems(the_case, events, agent, fill):
    problems = []
    for listener, line, with_agent in the_case["seen"]:
        line = fill(line)
        mine = [e for e in events
                if e["listener"] == listener and e["line"] == line]
        if not mine:
            problems.append("%s never saw %r (saw %s)"
                            % (listener, line, [(e["listener"], e["line"])
                                                for e in events]))
        elif with_agent and any(e["user_agent"] != agent for e in mine):
            problems.append("%s saw %r with User-Agent %s, expected %r"
                            % (listener, line, sorted({repr(e["user_agent"])
                                                       for e in mine}), agent))
    for listener, line, _ in the_case["unseen"]:
        line = fill(line)
        if any(e["listener"] == listener and e["line"] == line
               for e in events):
            problems.append("%s saw %r" % (listener, line))
    return problems


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def start_list_server(folder):
    """tests/e2e/list_server.py, with its state in folder; its process and
    its port."""
    state = os.path.join(folder, "state.json")
    process = subprocess.Popen(
        [sys.executable, LIST_SERVER, "--root", E2E_FIXTURES,
         "--state", state], stderr=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(state):
            with open(state) as f:
                return process, json.load(f)["port"]
        time.sleep(0.05)
    process.kill()
    raise RuntimeError("list_server.py did not start")


def run_case(quorven, fixtures, the_case, compare=None):
    """compare, when given, runs the case again through another build of
    the tool, in the same lists, folders and servers, after this one:
    compare(the_case, places, done, stop) gives its problems."""
    tmp = tempfile.mkdtemp(prefix="quorven-cli-")
    lists = tempfile.mkdtemp(prefix="quorven-cli-lists-")
    server_state = tempfile.mkdtemp(prefix="quorven-cli-server-")
    server = None
    transport = None
    certificates = tempfile.mkdtemp(prefix="quorven-cli-tls-")
    list_server = None
    try:
        written = {}
        for name, text in the_case["lists"].items():
            text = text() if callable(text) else text
            data = text if isinstance(text, bytes) else text.encode("latin-1")
            with open(os.path.join(lists, name), "wb") as out:
                out.write(data)
            # Its size and digest, not the bytes: the tool is started by a
            # fork of this process, whose pages count in its peak memory.
            written[name] = (len(data), hashlib.sha256(data).digest())
            del text, data
        for name in the_case["fifos"]:
            os.mkfifo(os.path.join(lists, name))
        for name in the_case["folders"]:
            os.mkdir(os.path.join(lists, name))
        places = {"fx": fixtures, "tmp": tmp, "lists": lists, "http": "",
                  "run": RUN_FOLDER_SHOWN, "call": CALL_FOLDER_SHOWN}
        if any("{http}" in a for a in the_case["args"]):
            server = serve(fixtures)
            places["http"] = "http://127.0.0.1:%d" % server.server_address[1]
        if any("{answers}" in a for a in the_case["args"]):
            list_server, port = start_list_server(server_state)
            places["answers"] = "http://127.0.0.1:%d/answer" % port
        texts = list(the_case["args"]) + list(the_case["env"].values())
        if any("{refused}" in a for a in texts):
            places["refused"] = "http://127.0.0.1:%d" % unused_port()
        if any(re.search(r"\{(tls_|plain|ca\}|proxy)", a) for a in texts):
            transport, more = serve_transport(fixtures, certificates)
            places.update(more)

        def fill(text):
            for key, value in places.items():
                text = text.replace("{%s}" % key, value)
            return text

        env = {key: value for key, value in os.environ.items()
               if key not in PROXY_VARIABLES}
        env.update({key: fill(value) for key, value in the_case["env"].items()})
        env["TMPDIR"] = tmp
        # A case with a time limit ends at three times it: a lint that
        # takes quadratic time fails here, not at CTest's timeout.
        limit = the_case["seconds"]
        stdin = the_case["stdin"]
        stdin = stdin() if callable(stdin) else stdin
        started = time.monotonic()
        stop = 60 if limit is None else 3 * limit
        # The tool's own peak, apart from this script's (peak_memory.c).
        peak_tool = os.environ.get("QUORVEN_PEAK_MEMORY")
        measured = the_case["memory"] is not None and not SANITIZED
        if measured and not peak_tool:
            print("QUORVEN_PEAK_MEMORY names no peak_memory program: "
                  "run the case through CTest")
            return 1
        command = [quorven] + [fill(a) for a in the_case["args"]]
        if measured:
            # Beside tmp, not in it: cases look into tmp.
            peak_file = tmp + ".peak"
            command = [peak_tool, peak_file] + command
        try:
            done = subprocess.run(command,
                                  capture_output=True, env=env,
                                  input=stdin, timeout=stop,
                                  cwd=fill(the_case["cwd"])
                                  if the_case["cwd"] else None)
        except subprocess.TimeoutExpired:
            print("$ quorven " + " ".join(fill(a) for a in the_case["args"]))
            print("stopped after %s s" % stop)
            return 1
        took = time.monotonic() - started
        peak = 0
        if measured:
            with open(peak_file) as f:
                peak = int(f.read())
            os.unlink(peak_file)
        out = folders_shown(done.stdout.decode("utf-8", "replace"))
        err = folders_shown(done.stderr.decode("utf-8", "replace"))
        problems = []
        if compare:
            problems += compare(the_case, places, done, stop)
        if the_case["seconds"] is not None and took > the_case["seconds"]:
            problems.append("took %.1f s, more than %s" % (took,
                                                          the_case["seconds"]))
        listed = sum(size for size, _ in written.values())
        if measured and peak > TOOL_MEMORY + the_case["memory"] * listed:
            problems.append("peak memory %d MiB for %d MiB of lists, more than "
                            "%d times them and %d MiB"
                            % (peak >> 20, listed >> 20, the_case["memory"],
                               TOOL_MEMORY >> 20))
        if done.returncode != the_case["status"]:
            problems.append("exit status %d, expected %d"
                            % (done.returncode, the_case["status"]))
        if the_case["stdout"] is not None and out != fill(the_case["stdout"]):
            problems.append("stdout differs; expected:\n" + fill(the_case["stdout"]))
        for text in the_case["has"]:
            if fill(text) not in out:
                problems.append("stdout lacks: " + fill(text))
        for text in the_case["lacks"]:
            if fill(text) in out:
                problems.append("stdout holds: " + fill(text))
        for text in the_case["stderr"]:
            if fill(text) not in err:
                problems.append("stderr lacks: " + fill(text))
        if transport:
            with transport.lock:
                events = list(transport.events)
            problems += transport_problems(
                the_case, events, user_agent(quorven, the_case["args"]), fill)
        shown = out
        for key in ("lists", "tmp", "fx"):
            shown = shown.replace(places[key], "{%s}" % key)
        if the_case["check"]:
            try:
                the_case["check"](json.loads(shown))
            except (ValueError, AssertionError, KeyError, TypeError) as error:
                problems.append("JSON check failed: %r" % (error,))
        if the_case["check_text"]:
            try:
                the_case["check_text"](shown)
            except AssertionError as error:
                problems.append("output check failed: %r" % (error,))
        left = os.listdir(tmp)
        if left:
            problems.append("left behind in the temporary folder: %s" % left)
        now_in_lists = {}
        for name in os.listdir(lists):
            if name in the_case["fifos"]:
                continue
            if name in the_case["folders"]:
                left = os.listdir(os.path.join(lists, name))
                if left:
                    problems.append("left behind in %s: %s" % (name, left))
                continue
            with open(os.path.join(lists, name), "rb") as kept:
                data = kept.read()
                now_in_lists[name] = (len(data), hashlib.sha256(data).digest())
        for name in sorted(set(now_in_lists) | set(written)):
            if name not in now_in_lists:
                problems.append("list file deleted: " + name)
            elif name not in written:
                problems.append("left behind in the list folder: " + name)
            elif now_in_lists[name] != written[name]:
                problems.append("list file changed: " + name)
        if problems:
            print("$ quorven " + " ".join(fill(a) for a in the_case["args"]))
            print("--- stdout\n" + out + "--- stderr\n" + err + "---")
            print("\n".join(problems))
            return 1
        return 0
    finally:
        if server:
            server.shutdown()
        if transport:
            transport.shutdown()
            transport.refused_socket.close()
        shutil.rmtree(certificates, ignore_errors=True)
        if list_server:
            list_server.kill()
            list_server.wait()
        shutil.rmtree(server_state, ignore_errors=True)
        shutil.rmtree(tmp, ignore_errors=True)
        shutil.rmtree(lists, ignore_errors=True)


def main(argv):
    names = [c["name"] for c in CASES]
    assert len(names) == len(set(names)), "case names repeat"
    if argv[1:] == ["--list"]:
        print(";".join(names))
        return 0
    if len(argv) != 4:
        print(__doc__)
        return 2
    quorven, fixtures, name = argv[1:]
    if os.sep in quorven:  # a case may run in a folder of its own (cwd)
        quorven = os.path.abspath(quorven)
    the_case = next((c for c in CASES if c["name"] == name), None)
    if the_case is None:
        print("no case named " + name)
        return 2
    return run_case(quorven, os.path.abspath(fixtures), the_case)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
