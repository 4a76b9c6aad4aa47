"""The end-to-end cases of the transport: HTTPS with the certificate
checked, redirects between the schemes, the system's proxy, the
User-Agent, and the deadline of a call against servers that never finish.

Addresses, beside those of cases.py:

  https/CERT/PATH   PATH on the list server's HTTPS port of certificate CERT
                    (tls_fixtures.CERTIFICATES), as https://localhost:PORT
  localhost/PATH    PATH on the plain port, as http://localhost:PORT: the
                    name the proxy cases send through the proxy
  to/SCHEME/NAME    (on either) a redirect to NAME over SCHEME
  trickle/NAME      NAME a byte every TRICKLE_SECONDS
  silent_tls        https://127.0.0.1 on a port that takes the connection
                    and never answers the TLS handshake

A case with seen or unseen rows has the query "?run=TAG" appended to each
of its addresses (TAG is the run's own); after the run the list server's
log must hold a request of each seen row and none of an unseen one. A row
is (listener, request line, user_agent): the listener "http", "tls:CERT",
"proxy" or "proxy_407"; {tag}, {port} (the plain one) and {valid} (the
"valid" certificate's) are filled in; user_agent True means the request
carried the User-Agent of the flavour's DLL.

proxy names the proxy that the prefix's Internet Settings point at during
the run: "recording", "407", "dead" (a refused port) or "stalled" (takes
the connection and never answers). 127.0.0.1 stays out of the proxy
(ProxyOverride), so that the cases at that address that run beside a proxy
case go on connecting directly; a proxy case proves it.

locks: the cases with a proxy or an address at localhost change or read the
proxy setting, and take turns with each other ("proxy_setting"). The
deadline cases take a minute each and run beside the cases that take
turns on "wine", each with a temporary folder of its own and without
registry fixtures: those with no proxy need no lock at all, the one with
the stalled proxy takes "proxy_setting" alone.
"""
import os
from dataclasses import dataclass, field

from cases import FETCH_FAILED_FLAG, NETWORK_ERROR, Call, Case, one
from list_server import TRICKLE_SECONDS, fetch_limit

# The deadline of one call, and the few seconds beyond it that closing a
# blocked request may take.
DEADLINE_MS = fetch_limit("kDeadlineSeconds") * 1000
DEADLINE_SLACK_MS = 5000
ENDS_IN_TIME = DEADLINE_MS + DEADLINE_SLACK_MS

# Locks beside the "wine" of every other case.
PROXY_LOCKS = ("wine", "proxy_setting")
CONCURRENT = ()  # no lock: each case has a TEMP of its own

FOUND = "QuorvenE2E.Hklm"
CLEAR_AFTER = ("clear", "clear")


@dataclass
class TransportCase(Case):
    proxy: str = None
    seen: list = field(default_factory=list)
    unseen: list = field(default_factory=list)
    locks: tuple = PROXY_LOCKS

    @property
    def tagged(self):
        return bool(self.seen or self.unseen)

    @property
    def own_temp(self):
        """Runs beside other cases: its list goes to a folder of its own."""
        return "wine" not in self.locks


def failed(export, address, **kw):
    """A call whose fetch fails: the export's failure result and the error
    flag set."""
    result = NETWORK_ERROR if export in ("QUORVEN2", "QUORVEN3") else "true"
    return one(export, address, result, error_flag=FETCH_FAILED_FLAG, **kw)


def line(path):
    return "GET %s HTTP/1.1" % path


LIST = "lists/found_hklm.ini"
TAGGED_LIST = "/lists/found_hklm.ini?run={tag}"

CASES = [
    # --- HTTPS: the test CA is in the prefix's Root store ---
    TransportCase(
        "https.trusted_ca",
        [one("QUORVEN", "https/valid/" + LIST, FOUND,
             error_flag=CLEAR_AFTER),
         one("QUORVEN2", "https/valid/" + LIST, FOUND),
         Call("QUORVEN4", "https/valid/lists/reset_offer.ini",
              ["QuorvenReset.exe", "http://127.0.0.1/offers/v2/"])],
        ["found_hklm.reg", "reset_roots.reg"],
        seen=[("tls:valid", line(TAGGED_LIST), True)]),
]

# Each certificate that the system must refuse: the fetch fails, the
# error flag is set, and the list is never asked for.
for certificate in ("unknown_issuer", "expired", "wrong_name", "self_signed"):
    CASES.append(TransportCase(
        "https.refused." + certificate,
        [failed("QUORVEN", "https/%s/%s" % (certificate, LIST)),
         failed("QUORVEN2", "https/%s/%s" % (certificate, LIST)),
         failed("QUORVEN4", "https/%s/lists/reset_offer.ini" % certificate)],
        ["found_hklm.reg", "reset_roots.reg"],
        unseen=[("tls:" + certificate, line(TAGGED_LIST), False)]))

CASES += [
    # https to http is refused before anything is asked for in the clear;
    # http to https and https to https are followed.
    TransportCase(
        "https.redirect.to_http_refused",
        [failed("QUORVEN", "https/valid/to/http/found_hklm.ini"),
         failed("QUORVEN2", "https/valid/to/http/found_hklm.ini")],
        ["found_hklm.reg"],
        seen=[("tls:valid", line("/to/http/found_hklm.ini?run={tag}"),
               True)],
        unseen=[("http", line(TAGGED_LIST), False)]),
    TransportCase(
        "https.redirect.followed",
        [one("QUORVEN", "to/https/found_hklm.ini", FOUND,
             error_flag=CLEAR_AFTER),
         one("QUORVEN", "https/valid/to/https/found_hklm.ini", FOUND,
             error_flag=CLEAR_AFTER)],
        ["found_hklm.reg"],
        seen=[("http", line("/to/https/found_hklm.ini?run={tag}"), True),
              ("tls:valid", line("/to/https/found_hklm.ini?run={tag}"),
               True),
              ("tls:valid", line(TAGGED_LIST), True)]),

    # The User-Agent of each flavour, over http and over https.
    TransportCase(
        "transport.user_agent",
        [one("QUORVEN", LIST, FOUND),
         one("QUORVEN", "https/valid/" + LIST, FOUND)],
        ["found_hklm.reg"],
        seen=[("http", line(TAGGED_LIST), True),
              ("tls:valid", line(TAGGED_LIST), True)]),

    # --- the proxy that Windows is set to use ---
    # http goes to the proxy as an absolute URI, https as a CONNECT; the
    # list at 127.0.0.1 is fetched directly (ProxyOverride).
    TransportCase(
        "proxy.recording",
        [one("QUORVEN", "localhost/" + LIST, FOUND, error_flag=CLEAR_AFTER),
         one("QUORVEN", "https/valid/" + LIST, FOUND,
             error_flag=CLEAR_AFTER),
         one("QUORVEN2", LIST, FOUND)],
        ["found_hklm.reg"], proxy="recording",
        seen=[("proxy", line("http://localhost:{port}" + TAGGED_LIST), True),
              ("proxy", "CONNECT localhost:{valid} HTTP/1.1", False),
              ("tls:valid", line(TAGGED_LIST), True),
              ("http", line(TAGGED_LIST), True)],
        unseen=[("proxy", line("http://127.0.0.1:{port}" + TAGGED_LIST),
                 False)]),
    TransportCase(
        "proxy.refuses_407",
        [failed("QUORVEN", "localhost/" + LIST),
         failed("QUORVEN2", "https/valid/" + LIST),
         failed("QUORVEN4", "localhost/lists/reset_offer.ini")],
        ["found_hklm.reg", "reset_roots.reg"], proxy="407",
        seen=[("proxy_407", line("http://localhost:{port}" + TAGGED_LIST),
               True),
              ("proxy_407", "CONNECT localhost:{valid} HTTP/1.1", False)],
        unseen=[("tls:valid", line(TAGGED_LIST), False)]),
    TransportCase(
        "proxy.dead",
        [failed("QUORVEN", "localhost/" + LIST),
         failed("QUORVEN2", "https/valid/" + LIST)],
        ["found_hklm.reg"], proxy="dead",
        unseen=[("http", line(TAGGED_LIST), False),
                ("tls:valid", line(TAGGED_LIST), False)]),

    # --- the deadline: no server holds a call longer than a minute ---
    # Each is the only call of its installer, without /NOUNLOAD: NSIS
    # unloads the DLL right after it, which a worker still running in it
    # would not survive.
    TransportCase(
        "deadline.stalled_tls_handshake",
        [failed("QUORVEN", "silent_tls", max_ms=ENDS_IN_TIME)],
        timeout=120, locks=CONCURRENT),
    # found_hklm.ini at a byte every TRICKLE_SECONDS takes minutes, longer
    # than the installer is given; the stall rule never fires, the
    # deadline does. No registry fixture: the case runs beside others.
    # (What makes it so: a byte comes sooner than the stall rule's limit,
    # and the whole list later than the deadline.)
    TransportCase(
        "deadline.trickle",
        [failed("QUORVEN", "trickle/found_hklm.ini", max_ms=ENDS_IN_TIME)],
        timeout=120, locks=CONCURRENT),
    # Beside the cases at 127.0.0.1, which the proxy setting leaves alone;
    # the other proxy cases wait.
    TransportCase(
        "deadline.stalled_proxy",
        [failed("QUORVEN", "localhost/" + LIST, max_ms=ENDS_IN_TIME)],
        proxy="stalled", timeout=120, locks=("proxy_setting",)),
]

TRICKLED = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(
    __file__))), "fixtures", "e2e", "found_hklm.ini")
assert TRICKLE_SECONDS < fetch_limit("kStallSeconds") and \
    os.path.getsize(TRICKLED) * TRICKLE_SECONDS * 1000 > 2 * DEADLINE_MS, \
    "deadline.trickle would not test the deadline"
