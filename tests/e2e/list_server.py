#!/usr/bin/env python3
"""Local HTTP server for the end-to-end tests and the demo.

Serves the files of one directory on 127.0.0.1 and a few paths that
misbehave on purpose. Once it listens it writes its ports as JSON to the
file given with --state:

  {"port": P, "refused_port": R, "pid": N}

With --tls NAME=CERT,KEY (once per certificate) it also serves the same
paths over HTTPS, a port per certificate, and runs the listeners that the
transport cases need; their ports go into the state too:

  "tls_ports": {NAME: port, ...}
  "silent_port"      accepts connections, reads, never writes a byte: a
                     TLS handshake or a proxy that stalls
  "proxy_port"       a recording proxy: CONNECT for https, absolute URIs
                     for http, to 127.0.0.1 and localhost alone
  "proxy_407_port"   a proxy that answers every request with 407

Paths:
  /lists/NAME          the file NAME, with headers that allow caching
  /redirect/NAME       302 to /lists/NAME
  /redirect_refused/NAME
                       302 to /lists/NAME on the refused port R
  /hops/N/NAME         302 to /hops/N-1/NAME, and /hops/0/NAME is the
                       file NAME: a chain of N redirects. Its Location
                       headers take turns at being a whole URL, a path
                       from the root and a relative path
  /loop/TAG            302 to itself, for ever
  /cut/NAME            the file NAME under a Content-Length of its whole
                       size, but only its first half, then the connection
                       closes
  /chunked/NAME        the file NAME in two chunks (its halves), with the
                       terminating chunk
  /chunked_cut/NAME    only the first of those chunks, then the connection
                       closes: the terminating chunk never comes
  /seq/TAG/A+B+...     the n-th request of this exact path serves the n-th
                       file of the list (the last one again after that),
                       under the same caching headers: a client that caches
                       sees the first file twice
  /generated/NAME      a list this server makes as it starts, under the
                       headers of /lists; NAME is one of GENERATED_LISTS
                       below
  /status/404          404 with an HTML body (the file not_found.html when
                       the directory has one)
  /status/500          500 with the same body
  /answer/NAME         the answer NAME of ANSWER_ROWS below, byte for byte,
                       then the connection closes
  /silent              reads the request and never answers
  /to/SCHEME/NAME      302 to /lists/NAME on localhost over SCHEME (http,
                       or https on the "valid" certificate's port)
  /trickle/NAME        the file NAME under its Content-Length, a byte every
                       TRICKLE_SECONDS
  /log                 the request lines received so far, one a line
  /log.json            every request that any listener of this server saw,
                       in order: {"listener": "http", "tls:NAME", "proxy"
                       or "proxy_407", "line": the request line,
                       "user_agent": its User-Agent or null}

R is a port on which a socket is bound but never listens, so every
connection to it is refused while the server runs.
"""
import argparse
import email.utils
import hashlib
import http.server
import json
import os
import random
import re
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

CACHE_HEADERS = {
    # Everything a cache needs to keep the list for a day.
    "Cache-Control": "public, max-age=86400",
}


# The entry of found_hklm.ini, after the sections of a generated list.
FOUND_HKLM_ENTRY = (b"[COUNTER]\nNUM=1\n[CHECK1]\nHKEY=HKLM\n"
                    b"REGPATH=QuorvenE2E.Hklm\nREGNAME=DisplayVersion\n"
                    b"REGVALUE=4.2.0\n")
GENERATED_BITS = 16


def colliding_sections():
    """2^16 sections whose names differ in bit 0x20 alone, outside A-Z: the
    binary digits of their numbers, lowest first (so not in sorted order),
    '@' for 0 and '`' for 1."""
    names = b"".join(b"[%s]\n" % format(n, "016b")[::-1].encode()
                     for n in range(1 << GENERATED_BITS))
    return names.translate(bytes.maketrans(b"01", b"@`")) + FOUND_HKLM_ENTRY


def distinct_sections():
    """As many sections with names as long that differ in ordinary ways:
    the numbers in hexadecimal. The same size as colliding_sections."""
    return b"".join(b"[%016x]\n" % n for n in range(1 << GENERATED_BITS)) \
        + FOUND_HKLM_ENTRY


FILES_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                            "..", "..", "platform", "files.h")


def max_list_bytes():
    """kMaxListBytes, as platform/files.h defines it for the plug-in."""
    with open(FILES_HEADER) as f:
        found = re.search(r"kMaxListBytes = (\d+)u << (\d+);", f.read())
    if not found:
        raise RuntimeError("no kMaxListBytes in %s" % FILES_HEADER)
    return int(found.group(1)) << int(found.group(2))


def fetch_limit(name):
    """A limit of the download in seconds (kStallSeconds, kDeadlineSeconds),
    as platform/files.h defines it for the plug-in and the tool."""
    with open(FILES_HEADER) as f:
        found = re.search(r"%s = (\d+);" % name, f.read())
    if not found:
        raise RuntimeError("no %s in %s" % (name, FILES_HEADER))
    return int(found.group(1))


def padded_to(size):
    """found_hklm.ini's entry after blank lines that make the body size
    bytes long: the entry comes last, so only a body read whole finds it."""
    def make():
        return b"\n" * (size - len(FOUND_HKLM_ENTRY)) + FOUND_HKLM_ENTRY
    return make


def binary_body():
    """Random bytes with NULs among them, the same in every run."""
    rng = random.Random(20240315)
    return bytes(rng.randrange(256) for _ in range(65536))


ENTRY_COUNT = 100000


def many_entries(installed):
    """ENTRY_COUNT entries for missing products; entry number installed,
    if any, names the product of found_hklm.reg instead."""
    def make():
        lines = [b"[COUNTER]\nNUM=%d\n" % ENTRY_COUNT]
        for n in range(1, ENTRY_COUNT + 1):
            path = b"QuorvenE2E.Hklm" if n == installed else \
                b"QuorvenE2E.Missing%d" % n
            lines.append(b"[CHECK%d]\nHKEY=HKLM\nREGPATH=%s\n"
                         b"REGNAME=DisplayVersion\nREGVALUE=4.2.0\n"
                         % (n, path))
        return b"".join(lines)
    return make


def long_text(length):
    """A value of length characters, the same wherever it is named: a list
    and the registry it is compared with."""
    digits = "".join(str(n % 10) for n in range(length))
    return ("long%d-" % length + digits)[:length]


def long_values():
    """Two entries whose values are as long as the registry holds them
    (long_value.reg.in): the one of 300 characters cannot be read whole and
    so matches nothing, not even its first 259 characters; the one of 259
    can."""
    text = "[COUNTER]\nNUM=2\n"
    for n, (path, length) in enumerate(
            (("QuorvenE2E.Long300", 300), ("QuorvenE2E.Long259", 259)), 1):
        text += ("[CHECK%d]\nHKEY=HKLM\nREGPATH=%s\nREGNAME=DisplayVersion\n"
                 "REGVALUE=%s\n" % (n, path, long_text(length)))
    return text.encode()


GENERATED_LISTS = {
    "colliding_sections.ini": colliding_sections,
    "distinct_sections.ini": distinct_sections,
    "max_size.ini": padded_to(max_list_bytes()),
    "over_max_size.ini": padded_to(max_list_bytes() + 1),
    "binary.ini": binary_body,
    "entries_none.ini": many_entries(None),
    "entries_near_end.ini": many_entries(ENTRY_COUNT - 10),
    "long_values.ini": long_values,
}


TRICKLE_SECONDS = 1.5


def answer_head(status, *headers):
    return b"".join([b"HTTP/1.1 " + status + b"\r\n"] +
                    [h + b"\r\n" for h in headers] + [b"\r\n"])


def sized(status, body, *headers):
    """An answer with body under a Content-Length of its size."""
    return answer_head(status, b"Content-Length: %d" % len(body),
                       *headers) + body


def chunked(body):
    half = len(body) // 2
    return b"".join(b"%x\r\n%s\r\n" % (len(c), c)
                    for c in (body[:half], body[half:], b""))


def redirect_of_length(length):
    """A 302 whose Location, a whole URL to found_hklm.ini padded with a
    query, is length characters long."""
    def make(port):
        start = b"http://127.0.0.1:%d/lists/found_hklm.ini?pad=" % port
        return answer_head(b"302 Found",
                           b"Location: " + start.ljust(length, b"x"),
                           b"Content-Length: 0")
    return make


def gzipped(body):
    import gzip
    return gzip.compress(body, mtime=0)


LIST = "list"      # the body is taken: found_hklm.ini's entry is found
FAILED = "failed"  # a failed download: nothing is found, the error flag set

# The answers a server can give, and what a download makes of each: the
# plug-in (tests/e2e/cases.py) and the tool (tests/cli/cli_cases.py) are run
# on every row, with the same verdict. reason is the tool's word for why the
# download failed (the plug-in tells none). Each row: (name, the answer's
# bytes for the server's port, verdict, reason).
FOUND = FOUND_HKLM_ENTRY
ANSWER_ROWS = [
    # An interim answer before the final one is passed over; an interim
    # answer alone, or one with a body, is no answer.
    ("continue_then_list", lambda port: answer_head(b"100 Continue") +
     sized(b"200 OK", FOUND), LIST, None),
    ("interim_only", lambda port: answer_head(b"100 Continue"),
     FAILED, "no_connection"),
    ("interim_with_body", lambda port: sized(b"102 Processing", FOUND),
     FAILED, "bad_answer"),
    # Only 200 carries the list.
    ("no_content", lambda port: answer_head(b"204 No Content"),
     FAILED, "http_status"),
    ("no_content_with_body", lambda port: sized(b"204 No Content", FOUND),
     FAILED, "http_status"),
    ("not_modified", lambda port: answer_head(b"304 Not Modified"),
     FAILED, "http_status"),
    ("not_modified_with_body",
     lambda port: sized(b"304 Not Modified", FOUND), FAILED, "http_status"),
    ("non_authoritative",
     lambda port: sized(b"203 Non-Authoritative Information", FOUND),
     FAILED, "http_status"),
    ("partial_content", lambda port: sized(
        b"206 Partial Content", FOUND,
        b"Content-Range: bytes 0-%d/%d" % (len(FOUND) - 1, len(FOUND))),
     FAILED, "http_status"),
    ("status_not_a_number", lambda port: sized(b"2xx OK", FOUND),
     FAILED, "bad_answer"),
    # A redirect is followed only to a Location that is a URL.
    ("redirect_without_location",
     lambda port: answer_head(b"302 Found", b"Content-Length: 0"),
     FAILED, "bad_redirect"),
    ("redirect_empty_location",
     lambda port: answer_head(b"302 Found", b"Location: ",
                              b"Content-Length: 0"),
     FAILED, "bad_redirect"),
    ("redirect_location_2083", redirect_of_length(2083), LIST, None),
    ("redirect_location_2084", redirect_of_length(2084),
     FAILED, "bad_redirect"),
    ("redirect_location_utf8", lambda port: answer_head(
        b"302 Found",
        b"Location: /lists/found_hklm.ini?caf\xc3\xa9",
        b"Content-Length: 0"), FAILED, "bad_redirect"),
    # The body is what one Content-Length announces.
    ("body_over_length", lambda port: sized(b"200 OK", FOUND) +
     b"[CHECK2]\nHKEY=HKLM\n", LIST, None),
    ("lengths_repeated", lambda port: sized(
        b"200 OK", FOUND, b"Content-Length: %d" % len(FOUND)), LIST, None),
    ("lengths_differ", lambda port: sized(
        b"200 OK", FOUND, b"Content-Length: %d" % (len(FOUND) + 7)),
     FAILED, "cut_body"),
    ("body_under_length", lambda port: answer_head(
        b"200 OK", b"Content-Length: %d" % (len(FOUND) + 7)) + FOUND,
     FAILED, "cut_body"),
    # Without a Content-Length no body is taken, whole as it may be: the
    # close or the chunks cannot tell a cut one from it.
    ("no_length", lambda port: answer_head(b"200 OK") + FOUND,
     FAILED, "no_length"),
    ("chunked", lambda port: answer_head(
        b"200 OK", b"Transfer-Encoding: chunked") + chunked(FOUND),
     FAILED, "no_length"),
    ("chunked_with_length", lambda port: answer_head(
        b"200 OK", b"Transfer-Encoding: chunked",
        b"Content-Length: %d" % len(FOUND)) + chunked(FOUND),
     FAILED, "no_length"),
    # A body that the check cannot read as it came is no list.
    ("gzip", lambda port: sized(b"200 OK", gzipped(FOUND),
                                b"Content-Encoding: gzip"),
     FAILED, "encoded"),
    ("identity_encoding", lambda port: sized(
        b"200 OK", FOUND, b"Content-Encoding: identity"), LIST, None),
]
ANSWERS = {name: make for name, make, _, _ in ANSWER_ROWS}


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, root, refused_port, *args, shared=None, listener="http",
                 **kwargs):
        super().__init__(*args, **kwargs)
        self.root = root
        self.refused_port = refused_port
        self.listener = listener
        if shared is not None:
            # A TLS listener serves what the plain one does, and counts and
            # logs with it.
            for name in ("sequence_hits", "lock", "request_log", "events",
                         "generated", "ports"):
                setattr(self, name, getattr(shared, name))
            return
        self.sequence_hits = {}
        self.lock = threading.Lock()
        self.request_log = []
        self.events = []
        # "http" and "https": where /to/SCHEME/ sends a client.
        self.ports = {"http": self.server_address[1]}
        # Made before the first request, so that a call's time is the list's
        # alone.
        self.generated = {name: make()
                          for name, make in GENERATED_LISTS.items()}

    def handle_error(self, request, client_address):
        # A client that refuses a certificate or gives up is what the TLS
        # cases are about: one line, not a traceback.
        error = sys.exc_info()[1]
        if isinstance(error, (ssl.SSLError, ConnectionError)):
            sys.stderr.write("%s %s: %s\n" % (time.strftime("%H:%M:%S"),
                                               self.listener, error))
            return
        super().handle_error(request, client_address)

    def record(self, listener, line, user_agent):
        with self.lock:
            self.events.append({"listener": listener, "line": line,
                                "user_agent": user_agent})


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in two writes; with Nagle's algorithm the body
    # of a kept-alive connection would wait for the client's delayed ACK.
    disable_nagle_algorithm = True
    server_version = "QuorvenListServer/1"

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (time.strftime("%H:%M:%S"), fmt % args))

    def _file(self, name):
        name = urllib.parse.unquote(name)
        if not name or "/" in name or "\\" in name or name.startswith("."):
            return None
        path = os.path.join(self.server.root, name)
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def _send(self, status, body, content_type="text/plain", headers=None,
              head_only=False):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.end_headers()
        if not head_only:
            self.wfile.write(body)

    def _send_list(self, body, head_only):
        now = time.time()
        headers = dict(CACHE_HEADERS)
        headers["Expires"] = email.utils.formatdate(now + 86400, usegmt=True)
        headers["Last-Modified"] = email.utils.formatdate(now - 3600,
                                                          usegmt=True)
        headers["ETag"] = '"%s"' % hashlib.sha1(body).hexdigest()[:16]
        self._send(200, body, "text/plain", headers, head_only)

    def _not_found(self, head_only, status=404):
        body = self._file("not_found.html") or (
            b"<html><head><title>404 Not Found</title></head>"
            b"<body><h1>Not Found</h1></body></html>\n")
        self._send(status, body, "text/html", None, head_only)

    def _hop(self, left, name, head_only):
        if left == 0:
            body = self._file(name)
            if body is None:
                return self._not_found(head_only)
            return self._send_list(body, head_only)
        if left % 3 == 0:
            location = "http://127.0.0.1:%d/hops/%d/%s" % (
                self.server.server_address[1], left - 1, name)
        elif left % 3 == 1:
            location = "/hops/%d/%s" % (left - 1, name)
        else:
            location = "../%d/%s" % (left - 1, name)
        self._send(302, b"", "text/plain", {"Location": location}, head_only)

    def _send_broken(self, kind, body, head_only):
        """The body whole, cut short, or chunked with or without its end."""
        half = len(body) // 2
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Cache-Control", "no-store")
        if kind == "cut":
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        if head_only:
            return
        if kind == "cut":
            self.wfile.write(body[:half])
        else:
            chunks = [body[:half]] if kind == "chunked_cut" else \
                [body[:half], body[half:], b""]
            for chunk in chunks:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
        if kind != "chunked":
            self.close_connection = True

    def _handle(self, head_only):
        with self.server.lock:
            self.server.request_log.append(self.requestline)
        self.server.record(self.server.listener, self.requestline,
                           self.headers.get("User-Agent"))
        path = urllib.parse.urlsplit(self.path).path
        parts = path.lstrip("/").split("/")
        kind = parts[0]
        if kind == "lists" and len(parts) == 2:
            body = self._file(parts[1])
            if body is None:
                return self._not_found(head_only)
            return self._send_list(body, head_only)
        if kind == "generated" and len(parts) == 2:
            body = self.server.generated.get(parts[1])
            if body is None:
                return self._not_found(head_only)
            return self._send_list(body, head_only)
        if kind in ("redirect", "redirect_refused") and len(parts) == 2:
            port = self.server.refused_port if kind == "redirect_refused" \
                else self.server.server_address[1]
            location = "http://127.0.0.1:%d/lists/%s" % (port, parts[1])
            return self._send(302, b"", "text/plain", {"Location": location},
                              head_only)
        if kind == "hops" and len(parts) == 3 and parts[1].isdigit():
            return self._hop(int(parts[1]), parts[2], head_only)
        if kind == "loop" and len(parts) == 2:
            return self._send(302, b"", "text/plain", {"Location": path},
                              head_only)
        if kind in ("cut", "chunked", "chunked_cut") and len(parts) == 2:
            body = self._file(parts[1])
            if body is None:
                return self._not_found(head_only)
            return self._send_broken(kind, body, head_only)
        if kind == "seq" and len(parts) == 3:
            names = parts[2].split("+")
            with self.server.lock:
                hits = self.server.sequence_hits.get(path, 0)
                self.server.sequence_hits[path] = hits + 1
            body = self._file(names[min(hits, len(names) - 1)])
            if body is None:
                return self._not_found(head_only)
            return self._send_list(body, head_only)
        if kind == "status" and parts[1:] == ["404"]:
            return self._not_found(head_only)
        if kind == "status" and parts[1:] == ["500"]:
            return self._not_found(head_only, 500)
        if kind == "answer" and len(parts) == 2 and parts[1] in ANSWERS:
            if not head_only:
                self.wfile.write(ANSWERS[parts[1]](
                    self.server.server_address[1]))
            self.close_connection = True
            return
        if kind == "silent":
            # Keep the connection open and say nothing until the client
            # gives up.
            self.close_connection = True
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass
            return
        if kind == "to" and len(parts) == 3 and \
                parts[1] in self.server.ports:
            # The query goes along: a client's own tag stays on the target.
            query = urllib.parse.urlsplit(self.path).query
            location = "%s://localhost:%d/lists/%s%s" % (
                parts[1], self.server.ports[parts[1]], parts[2],
                "?" + query if query else "")
            return self._send(302, b"", "text/plain", {"Location": location},
                              head_only)
        if kind == "trickle" and len(parts) == 2:
            body = self._file(parts[1])
            if body is None:
                return self._not_found(head_only)
            return self._trickle(body, head_only)
        if kind == "log.json":
            with self.server.lock:
                body = json.dumps(self.server.events).encode()
            return self._send(200, body, "application/json",
                              {"Cache-Control": "no-store"}, head_only)
        if kind == "log":
            with self.server.lock:
                body = "".join(line + "\n" for line in self.server.request_log)
            return self._send(200, body.encode(), "text/plain",
                              {"Cache-Control": "no-store"}, head_only)
        return self._not_found(head_only)

    def _trickle(self, body, head_only):
        """Headers at once, then the body a byte at a time: never a stall of
        30 seconds, and no end for minutes."""
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.close_connection = True
        if head_only:
            return
        try:
            for n in range(len(body)):
                self.wfile.write(body[n:n + 1])
                self.wfile.flush()
                time.sleep(TRICKLE_SECONDS)
        except OSError:
            pass  # the client gave up

    def do_GET(self):
        self._handle(False)

    def do_HEAD(self):
        self._handle(True)


# ----- the listeners of the transport cases -----

class RawServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, shared, handler, listener):
        super().__init__(("127.0.0.1", 0), handler)
        self.shared = shared
        self.listener = listener


class SilentHandler(socketserver.BaseRequestHandler):
    """Reads whatever comes and never answers: a TLS handshake that never
    ends, a proxy that never connects. The connection stays until the
    client closes it."""

    def handle(self):
        try:
            while self.request.recv(4096):
                pass
        except OSError:
            pass


# The hosts the recording proxy goes on to: this machine alone.
PROXY_TARGETS = ("127.0.0.1", "localhost")


def read_head(sock):
    """The request line and headers of a request, up to the blank line;
    (line, {lower-case name: value}, bytes read after the head)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk or len(data) > 65536:
            return None, {}, b""
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return lines[0], headers, rest


def pipe(a, b):
    """Copies between two sockets both ways until either side closes."""
    def one_way(src, dst):
        try:
            while True:
                chunk = src.recv(65536)
                if not chunk:
                    break
                dst.sendall(chunk)
        except OSError:
            pass
        for sock in (src, dst):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
    other = threading.Thread(target=one_way, args=(b, a), daemon=True)
    other.start()
    one_way(a, b)
    other.join()


class ProxyHandler(socketserver.BaseRequestHandler):
    """A proxy of the tests' own that records every request it is given,
    User-Agent included: CONNECT host:port opens a tunnel, an absolute URI
    is fetched from its server and the answer passed back."""

    def handle(self):
        sock = self.request
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        line, headers, rest = read_head(sock)
        if line is None:
            return
        self.server.shared.record(self.server.listener, line,
                                  headers.get("user-agent"))
        method, target, _ = (line.split(" ") + ["", ""])[:3]
        if method == "CONNECT":
            host, _, port = target.rpartition(":")
            path = None
        else:
            parts = urllib.parse.urlsplit(target)
            if parts.scheme != "http":
                return self._answer(400, b"absolute http URIs only\n")
            host, port = parts.hostname, parts.port or 80
            path = parts.path or "/"
            if parts.query:
                path += "?" + parts.query
        if host not in PROXY_TARGETS or not str(port).isdigit():
            return self._answer(403, b"not a host of this machine\n")
        try:
            upstream = socket.create_connection(("127.0.0.1", int(port)), 10)
        except OSError:
            return self._answer(502, b"cannot connect\n")
        upstream.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with upstream:
            if path is None:
                sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            else:
                # One request a connection: the server closes after it.
                kept = "".join("%s: %s\r\n" % (name, value)
                               for name, value in headers.items()
                               if name not in ("proxy-connection",
                                               "connection"))
                upstream.sendall(("%s %s HTTP/1.1\r\n%sConnection: close"
                                  "\r\n\r\n" % (method, path, kept))
                                 .encode("latin-1"))
            if rest:
                upstream.sendall(rest)
            pipe(sock, upstream)

    def _answer(self, status, body):
        self.request.sendall(b"HTTP/1.1 %d Refused\r\nContent-Length: %d\r\n"
                             b"Connection: close\r\n\r\n%s"
                             % (status, len(body), body))


class Proxy407Handler(socketserver.BaseRequestHandler):
    """A proxy that wants credentials nobody has: 407 to every request."""

    def handle(self):
        line, headers, _ = read_head(self.request)
        if line is None:
            return
        self.server.shared.record(self.server.listener, line,
                                  headers.get("user-agent"))
        body = b"proxy authentication required\n"
        self.request.sendall(
            b"HTTP/1.1 407 Proxy Authentication Required\r\n"
            b"Proxy-Authenticate: Basic realm=\"quorven-e2e\"\r\n"
            b"Content-Type: text/plain\r\nContent-Length: %d\r\n"
            b"Connection: close\r\n\r\n%s" % (len(body), body))


def serve_in_background(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def start_transport_listeners(server, certificates):
    """The TLS listeners (certificates: NAME=CERT,KEY each) and the silent
    and proxy ones, beside server; their ports for the state file."""
    state = {"tls_ports": {}}
    for given in certificates:
        name, _, files = given.partition("=")
        cert, _, key = files.partition(",")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        tls = Server(server.root, server.refused_port, ("127.0.0.1", 0),
                     Handler, shared=server, listener="tls:" + name)
        # The handshake happens in the thread that serves the connection:
        # a client that never finishes one holds no one else up.
        tls.socket = context.wrap_socket(tls.socket, server_side=True,
                                         do_handshake_on_connect=False)
        state["tls_ports"][name] = serve_in_background(tls)
    if "valid" in state["tls_ports"]:
        server.ports["https"] = state["tls_ports"]["valid"]
    for key, handler, listener in (
            ("silent_port", SilentHandler, "silent"),
            ("proxy_port", ProxyHandler, "proxy"),
            ("proxy_407_port", Proxy407Handler, "proxy_407")):
        state[key] = serve_in_background(RawServer(server, handler, listener))
    return state


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="directory to serve")
    parser.add_argument("--state", required=True, help="JSON file to write")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls", action="append", default=[],
                        metavar="NAME=CERT,KEY",
                        help="serve over HTTPS too, with this certificate")
    args = parser.parse_args()

    # Bound, never listening: connections are refused.
    refused = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    refused.bind(("127.0.0.1", 0))
    server = Server(os.path.abspath(args.root), refused.getsockname()[1],
                    ("127.0.0.1", args.port), Handler)

    state = {"port": server.server_address[1],
             "refused_port": refused.getsockname()[1],
             "pid": os.getpid()}
    if args.tls:
        state.update(start_transport_listeners(server, args.tls))
    tmp = args.state + ".tmp"
    with open(tmp, "w") as f:
        json.dump(state, f)
    os.replace(tmp, args.state)
    try:
        server.serve_forever()
    finally:
        refused.close()


if __name__ == "__main__":
    main()
