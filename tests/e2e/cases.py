"""The end-to-end cases: each one installer run under Wine.

A case names the registry fixtures it imports and the calls its installer
makes, in order, each with the strings the installer must pop (top first),
as Unicode text. Every case runs for each flavour of the DLL (flavours.py)
unless it names the flavours it applies to, and must pop the same strings
in each. Addresses are relative to the list server:

  lists/NAME, redirect/NAME, status/404, silent, seq/A+B (the n-th request
  gets the n-th file), generated/NAME (a list the server makes, see
  GENERATED_LISTS there), and "refused" (a closed port); for broken
  transfers hops/N/NAME (N redirects, then the file), loop/TAG (redirects to
  itself), cut/NAME (half the body under the whole Content-Length),
  chunked/NAME and chunked_cut/NAME (chunked, without the terminating
  chunk), status/500, redirect_refused/NAME (a redirect to the closed
  port); answer/NAME (a row of ANSWER_ROWS); padded/N/ADDRESS is ADDRESS with a query that makes the URL N
  characters long (NSIS cuts a string pushed to 1023).

A fixture goes into the registry view that the flavour's installers read by
default; (NAME, OTHER_VIEW) puts it into the other one. A call's view, when
given, is the argument of the SetRegView that comes before it (OWN_VIEW or
OTHER_VIEW for the flavour's, or "default"); it holds for the calls after
it too, as in NSIS.

A fixture named in MADE_REGS is made by its function, from the case's
values, in place of a file.

Registry fixtures ending in .reg.in are templates: @TODAY@ is today's date
stamp, @OLD@ the stamp of the same day two years back, and a case may add
its own placeholders. Date stamps are compared the way the plug-in compares
them: as plain YYYYMMDD numbers.
"""
import datetime
import os
import sys
from dataclasses import dataclass, field

from flavours import ALL, OTHER_VIEW, OWN_VIEW, UNICODE  # noqa: F401

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))), "fixtures", "e2e"))
import unicode_fixtures as texts  # noqa: E402
from list_server import (ANSWER_ROWS, ENTRY_COUNT, LIST,  # noqa: E402
                         long_text)

DATE_FAILED = "date failed"
NETWORK_ERROR = "network_error"


def date_stamp(day):
    return day.year * 10000 + day.month * 100 + day.day


TODAY_DATE = datetime.date.today()
TODAY = date_stamp(TODAY_DATE)


def stamp_below_today(difference):
    """A real calendar date whose stamp lies `difference` below today's;
    when no date within two years and a bit has that distance (in the first
    half of January, say, nothing is 15 to 99 below), the bare number."""
    for back in range(-40, 800):
        day = TODAY_DATE - datetime.timedelta(days=back)
        if TODAY - date_stamp(day) == difference:
            return date_stamp(day)
    return TODAY - difference


OLD = stamp_below_today(20000)
TOMORROW = date_stamp(TODAY_DATE + datetime.timedelta(days=1))


@dataclass
class Call:
    export: str
    address: str
    expect: list  # the strings popped, top first
    max_ms: int = 0  # 0: no limit of its own
    view: str = None  # SetRegView before the call: OWN_VIEW, OTHER_VIEW,
    # "default"; None for none
    # The installer's error flag around the call: (before, after), each
    # "set" or "clear"; None leaves it out of the case.
    error_flag: tuple = None
    # Called through include/Quorven.nsh instead: the macro and its first
    # argument, e.g. "QuorvenRemovedWithin 100". expect is then what it
    # gives ($1, and $2 for an offer), then "zero-kept": $0 must keep it.
    macro: str = None
    # TMP and TEMP for this call alone: UNSET_TEMP removes both,
    # MISSING_TEMP names a folder that does not exist, "long/N" an existing
    # folder whose Windows path is N characters long, "planted/NAME" one
    # that holds the list files' names already (PLANTED_TEMPS),
    # "beyond/NAME" a folder whose name lies beyond the code page; None
    # leaves them.
    temp: str = None


@dataclass
class Case:
    name: str
    calls: list
    regs: list = field(default_factory=list)  # fixture names
    values: dict = field(default_factory=dict)  # extra template values
    timeout: int = 30  # seconds for the ctest entry
    flavours: tuple = ALL  # the flavours it runs for
    # The flavour whose DLL the installer is given in place of its own, as
    # a script that declares the wrong folder gets it.
    plugin: str = None
    # Every call of a case that calls more than once carries /NOUNLOAD.


def one(export, address, result, **kw):
    return Call(export, address, [result], **kw)


CASES = [
    # --- QUORVEN ---
    Case("quorven.found_hklm",
         [one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm")],
         ["found_hklm.reg"]),
    # hklm and HKEY_LOCAL_MACHINE probe the user's root, where the machine
    # product is not; the HKCU entry is found there.
    Case("quorven.found_hkcu_root_text",
         [one("QUORVEN", "lists/roots.ini", "QuorvenE2E.User")],
         ["roots.reg"]),
    Case("quorven.none_found",
         [one("QUORVEN", "lists/none_found.ini", "true")],
         ["none_found.reg"]),
    Case("quorven.first_match_wins",
         [one("QUORVEN", "lists/first_match.ini", "QuorvenE2E.Second")],
         ["first_match.reg"]),
    Case("quorven.empty_regvalue_missing_key",
         [one("QUORVEN", "lists/empty_value.ini", "QuorvenE2E.AlsoMissing")]),
    # Read as a list, the error page would report QuorvenE2E.ErrorPage.
    Case("quorven.http_404",
         [one("QUORVEN", "status/404", "true")],
         ["error_page.reg"]),
    Case("quorven.connection_refused",
         [one("QUORVEN", "refused", "true")]),
    Case("quorven.silent_server",
         [one("QUORVEN", "silent", "true", max_ms=60000)],
         timeout=90),
    Case("quorven.redirect",
         [one("QUORVEN", "redirect/found_hklm.ini", "QuorvenE2E.Hklm")],
         ["found_hklm.reg"]),
    Case("quorven.found_then_none_loaded",
         [one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm"),
          one("QUORVEN", "lists/none_found.ini", "true")],
         ["found_hklm.reg", "none_found.reg"]),
    # Entry 3 onwards has no section: four empty keys, which match a value
    # that cannot be read. The walk must end there, not run to 2^31.
    Case("quorven.huge_counter",
         [one("QUORVEN", "lists/huge_num.ini", "", max_ms=5000)]),
    # 65,536 sections, then the entry of found_hklm.ini: names that differ in
    # bit 0x20 alone outside A-Z load as fast as other names of the same
    # length (a hash that folded that bit took over 20 s on them).
    Case("quorven.colliding_section_names",
         [one("QUORVEN", "generated/colliding_sections.ini", "QuorvenE2E.Hklm",
              max_ms=3000)],
         ["found_hklm.reg"]),
    Case("quorven.distinct_section_names",
         [one("QUORVEN", "generated/distinct_sections.ini", "QuorvenE2E.Hklm",
              max_ms=3000)],
         ["found_hklm.reg"]),
    # Lists with more entries of a root than its uninstall key has subkeys,
    # which the probe lists once: keys found by names in another case,
    # behind backslashes, at the 207 characters a REGPATH may have (208 are
    # never probed), under each root, and an empty REGVALUE that matches a
    # key that is not there.
    Case("quorven.listed_uninstall_key",
         [one("QUORVEN", "lists/listing_case.ini", "quorvene2e.upper"),
          one("QUORVEN", "lists/listing_slashes.ini",
              "\\QuorvenE2E.Listed\\\\Sub\\"),
          one("QUORVEN", "lists/listing_long.ini",
              "QuorvenE2E.L" + "o" * 195),
          one("QUORVEN", "lists/listing_empty_value.ini",
              "QuorvenE2E.Unlisted"),
          one("QUORVEN", "lists/listing_roots.ini", "quorvene2e.userlisted"),
          one("QUORVEN2", "lists/listing_case.ini", "quorvene2e.upper")],
         ["listing.reg"]),
    # The same address serves fresh_A first and fresh_B after it, with
    # headers that allow caching for a day.
    Case("quorven.fresh_content",
         [one("QUORVEN", "seq/fresh_A.ini+fresh_B.ini", "QuorvenE2E.FreshA"),
          one("QUORVEN", "seq/fresh_A.ini+fresh_B.ini", "QuorvenE2E.FreshB")],
         ["fresh.reg"]),

    # --- QUORVEN2 / QUORVEN3: failures and the installed product ---
    Case("history.fetch_failures",
         [one("QUORVEN2", "refused", NETWORK_ERROR),
          one("QUORVEN3", "refused", NETWORK_ERROR),
          one("QUORVEN3", "status/404", NETWORK_ERROR),
          one("QUORVEN", "refused", "true")],
         ["error_page.reg"]),
    Case("history.product_found_first",
         [one("QUORVEN2", "lists/history_found.ini", "QuorvenE2E.Hklm"),
          one("QUORVEN3", "lists/history_found.ini", "QuorvenE2E.Hklm")],
         ["found_hklm.reg", "history_value.reg.in"],
         {"VALUE": '"uninstall"="%d"' % TODAY}),
    Case("history.no_counter",
         [one("QUORVEN2", "lists/history_no_counter.ini", DATE_FAILED)],
         ["found_hklm.reg", "history_value.reg.in"],
         {"VALUE": '"uninstall"="%d"' % TODAY}),

    # --- the user hives under HKEY_USERS ---
    Case("history.classes_hive_ignored",
         [one("QUORVEN2", "lists/history.ini", DATE_FAILED),
          one("QUORVEN3", "lists/history.ini", DATE_FAILED)],
         ["history_classes.reg.in"]),
    Case("history.last_user_hive_wins",
         [one("QUORVEN2", "lists/history.ini", DATE_FAILED),
          one("QUORVEN3", "lists/history.ini", DATE_FAILED)],
         ["history_second_user.reg.in"]),
    Case("history.last_user_hive_without_record",
         [one("QUORVEN2", "lists/history.ini", "true"),
          one("QUORVEN3", "lists/history.ini", "true")],
         ["history_second_user_without.reg.in"]),

    # --- a loaded module starts every call with resultFlag clear ---
    Case("history.flag_cleared_between_calls",
         [one("QUORVEN3", "lists/history.ini", DATE_FAILED),
          one("QUORVEN3", "lists/history_old.ini", "true"),
          one("QUORVEN2", "lists/found_hklm.ini", "QuorvenE2E.Hklm"),
          one("QUORVEN2", "lists/history_old.ini", "true"),
          one("QUORVEN2", "refused", NETWORK_ERROR),
          one("QUORVEN", "lists/none_found.ini", "true")],
         ["found_hklm.reg", "none_found.reg", "history_flags.reg.in"]),
]

# --- transfers that break off, redirects without end: a failed download ---
# cut_user.ini names the HKCU product of roots.reg; its first half ends in
# "HKEY=HKCU" and "REG", which, read as a list, is an entry with an empty
# REGPATH that is found and pushed as "".
CASES += [
    Case("download.cut_short",
         [one("QUORVEN", "cut/cut_user.ini", "true"),
          one("QUORVEN2", "cut/cut_user.ini", NETWORK_ERROR),
          one("QUORVEN", "lists/cut_user.ini", "QuorvenE2E.User")],
         ["roots.reg"]),
    # WinINet passes on no sign of the missing terminating chunk, so no
    # chunked body is taken, not even a whole one.
    Case("download.chunked",
         [one("QUORVEN", "chunked_cut/cut_user.ini", "true"),
          one("QUORVEN2", "chunked_cut/cut_user.ini", NETWORK_ERROR),
          one("QUORVEN", "chunked/cut_user.ini", "true")],
         ["roots.reg"]),
    # Ten redirects are followed, whatever form their Location takes; the
    # eleventh is not.
    Case("download.redirect_chain",
         [one("QUORVEN", "hops/10/found_hklm.ini", "QuorvenE2E.Hklm"),
          one("QUORVEN", "hops/11/found_hklm.ini", "true"),
          one("QUORVEN2", "hops/11/found_hklm.ini", NETWORK_ERROR)],
         ["found_hklm.reg"]),
    Case("download.redirect_loop",
         [one("QUORVEN", "loop/self", "true", max_ms=5000),
          one("QUORVEN2", "loop/self", NETWORK_ERROR, max_ms=5000)],
         timeout=20),
]

# The stored value "uninstall" against the windows of 100 (QUORVEN2) and
# 15 (QUORVEN3): (name, the value line, QUORVEN2, QUORVEN3).
WINDOW_ROWS = [
    ("today", '"uninstall"="%d"' % TODAY, DATE_FAILED, DATE_FAILED),
    ("tomorrow", '"uninstall"="%d"' % TOMORROW, DATE_FAILED, DATE_FAILED),
    ("below_14", '"uninstall"="%d"' % stamp_below_today(14),
     DATE_FAILED, DATE_FAILED),
    ("below_15", '"uninstall"="%d"' % stamp_below_today(15),
     DATE_FAILED, "true"),
    ("below_99", '"uninstall"="%d"' % stamp_below_today(99),
     DATE_FAILED, "true"),
    ("below_100", '"uninstall"="%d"' % stamp_below_today(100),
     "true", "true"),
    ("two_years_back", '"uninstall"="%d"' % OLD, "true", "true"),
    ("blanks_and_words", '"uninstall"="  %d removed"' % TODAY,
     DATE_FAILED, DATE_FAILED),
    ("word_first", '"uninstall"="removed %d"' % TODAY, "true", "true"),
    # A 32-bit number read as text: its low byte is no digit.
    ("dword", '"uninstall"=dword:%08x' % TODAY, "true", "true"),
    ("missing_value", "", "true", "true"),
]

for row, value, long_window, short_window in WINDOW_ROWS:
    CASES.append(Case(
        "history.window." + row,
        [one("QUORVEN2", "lists/history.ini", long_window),
         one("QUORVEN3", "lists/history.ini", short_window)],
        ["history_value.reg.in"], {"VALUE": value}))

# --- SetRegView: the view of every registry open follows the installer's ---
# The machine's keys lie in the view that the flavour's installers do not
# read by default (the 64-bit one for x86, the 32-bit one, WOW6432Node, for
# amd64); SetRegView of that view finds them, SetRegView default and of the
# flavour's own view do not. The user's keys, and the user hives under
# HKEY_USERS that hold the history, are the same in both views.
CASES += [
    Case("regview.uninstall_key",
         [one("QUORVEN", "lists/found_hklm.ini", "true"),
          one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm",
              view=OTHER_VIEW),
          one("QUORVEN", "lists/found_hklm.ini", "true", view="default"),
          one("QUORVEN", "lists/found_hklm.ini", "true", view=OWN_VIEW),
          one("QUORVEN", "lists/roots.ini", "QuorvenE2E.User",
              view=OTHER_VIEW)],
         [("found_hklm.reg", OTHER_VIEW), "roots.reg"]),
    # The uninstall key is listed in the view selected.
    Case("regview.listed_uninstall_key",
         [one("QUORVEN", "lists/listing_case.ini", "true"),
          one("QUORVEN", "lists/listing_case.ini", "quorvene2e.upper",
              view=OTHER_VIEW),
          one("QUORVEN", "lists/listing_case.ini", "true", view="default")],
         [("listing.reg", OTHER_VIEW)]),
    # The product of history_found.ini hides its history only where the
    # view shows it.
    Case("regview.history_key",
         [one("QUORVEN2", "lists/history_found.ini", DATE_FAILED),
          one("QUORVEN2", "lists/history_found.ini", "QuorvenE2E.Hklm",
              view=OTHER_VIEW),
          one("QUORVEN3", "lists/history.ini", DATE_FAILED),
          one("QUORVEN2", "lists/history_found.ini", DATE_FAILED,
              view="default")],
         [("found_hklm.reg", OTHER_VIEW), "history_value.reg.in"],
         {"VALUE": '"uninstall"="%d"' % TODAY}),
    # Silent: QUORVEN4 shows no boxes and pops the offer's name, then its
    # directory. The user's reset key, imported through the other view, is
    # found under the flavour's own.
    Case("regview.reset_key",
         [one("QUORVEN4", "lists/reset_machine.ini", "true"),
          Call("QUORVEN4", "lists/reset_machine.ini",
               ["QuorvenMachine.exe", "http://127.0.0.1/offers/machine/"],
               view=OTHER_VIEW),
          one("QUORVEN4", "lists/reset_machine.ini", "true",
              view="default"),
          Call("QUORVEN4", "lists/reset_offer.ini",
               ["QuorvenReset.exe", "http://127.0.0.1/offers/v2/"])],
         [("reset_roots.reg", OTHER_VIEW)]),
]

# --- texts beyond ASCII, compared as Unicode text ---
CASES += [
    # An ANSI list is read in the code page (Windows-1252 here): é and € as
    # what they stand for, in every flavour.
    Case("text.ansi_list_in_code_page",
         [one("QUORVEN", "lists/cp1252_found.ini", texts.CP1252_PRODUCT)],
         ["cp1252_product.reg"]),
    # Beside a key beyond ASCII, and for one, the listed uninstall key
    # decides nothing: each is found by a name in another case.
    Case("text.listed_beyond_ascii",
         [one("QUORVEN", "lists/listing_beyond_ascii.ini",
              texts.LISTED_PRODUCT_CAPITAL),
          one("QUORVEN", "lists/listing_beside_beyond_ascii.ini",
              texts.LISTED_PLAIN.upper())],
         ["listing_beyond_ascii.reg"]),
    # The list address at the most the DLL takes: 259 characters.
    Case("text.address_259",
         [one("QUORVEN", "padded/259/lists/found_hklm.ini", "QuorvenE2E.Hklm")],
         ["found_hklm.reg"]),
    # UTF-16 lists naming keys, value names and values that Windows-1252
    # cannot hold. In the second, entries 1 and 2 differ from the registry
    # in a character beyond the code page alone and must not match. The
    # ANSI flavour sees these names only as the code page has them.
    Case("text.utf16_list_beyond_code_page",
         [one("QUORVEN", "lists/unicode_found.ini", texts.CJK_PRODUCT),
          one("QUORVEN", "lists/unicode_near.ini", texts.GREEK_PRODUCT),
          one("QUORVEN2", "lists/unicode_near.ini", texts.GREEK_PRODUCT)],
         ["unicode_products.reg"], flavours=UNICODE),
]

# --- the error flag: set when a check could not fetch its list, left as
# the script left it otherwise ---
FETCH_FAILED_FLAG = ("clear", "set")
CASES += [
    Case("errorflag.fetch_failed",
         [one("QUORVEN", "refused", "true", error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN2", "status/404", NETWORK_ERROR,
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN3", "cut/cut_user.ini", NETWORK_ERROR,
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN4", "refused", "true", error_flag=FETCH_FAILED_FLAG)]),
    Case("errorflag.left_alone",
         [one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm",
              error_flag=("clear", "clear")),
          one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm",
              error_flag=("set", "set")),
          one("QUORVEN2", "lists/none_found.ini", "true",
              error_flag=("clear", "clear")),
          one("QUORVEN4", "lists/reset_nokey.ini", "true",
              error_flag=("set", "set"))],
         ["found_hklm.reg", "none_found.reg"]),
]

# --- every answer of list_server.ANSWER_ROWS, in a call of its own (the
# plug-in unloaded after it): the list taken, or a failed download with the
# error flag set. tests/cli runs the tool on the same rows, for the same
# verdicts ---
CASES += [
    Case("answer." + name,
         [one("QUORVEN", "answer/" + name,
              "QuorvenE2E.Hklm" if verdict == LIST else "true",
              error_flag=("clear", "clear") if verdict == LIST
              else FETCH_FAILED_FLAG)],
         ["found_hklm.reg"])
    for name, _, verdict, _ in ANSWER_ROWS
]

# --- the macros of include/Quorven.nsh: no pops to count, the stack and
# $0 as the script left them, the error flag for "could not check" ---
KEPT = "zero-kept"


def macro(name, export, address, results, error_after):
    return Call(export, address, results + [KEPT],
                error_flag=("set", error_after), macro=name)


CASES += [
    Case("macros.installed",
         [macro("QuorvenInstalled", "QUORVEN", "lists/found_hklm.ini",
                ["QuorvenE2E.Hklm"], "clear"),
          macro("QuorvenInstalled", "QUORVEN", "lists/none_found.ini",
                ["true"], "clear"),
          macro("QuorvenInstalled", "QUORVEN", "refused", ["true"], "set")],
         ["found_hklm.reg", "none_found.reg"]),
    Case("macros.removed_within",
         [macro("QuorvenRemovedWithin 100", "QUORVEN2", "lists/found_hklm.ini",
                ["QuorvenE2E.Hklm"], "clear"),
          macro("QuorvenRemovedWithin 15", "QUORVEN3", "lists/none_found.ini",
                ["true"], "clear"),
          macro("QuorvenRemovedWithin 100", "QUORVEN2", "status/404",
                [NETWORK_ERROR], "set")],
         ["found_hklm.reg", "none_found.reg"]),
    Case("macros.reset_offer",
         [macro("QuorvenResetOffer", "QUORVEN4", "lists/reset_offer.ini",
                ["QuorvenReset.exe", "http://127.0.0.1/offers/v2/"], "clear"),
          macro("QuorvenResetOffer", "QUORVEN4", "lists/reset_nokey.ini",
                ["", ""], "clear"),
          macro("QuorvenResetOffer", "QUORVEN4", "refused", ["", ""], "set")],
         ["reset_roots.reg"]),
]

# --- faults of the server and the transfer: each a failed fetch, with the
# error flag set, but for what the server sends whole and within limits ---
CASES += [
    # Read as a list, the error page would report QuorvenE2E.ErrorPage.
    Case("download.http_500",
         [one("QUORVEN", "status/500", "true", error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN2", "status/500", NETWORK_ERROR)],
         ["error_page.reg"]),
    Case("download.redirect_to_refused_port",
         [one("QUORVEN", "redirect_refused/found_hklm.ini", "true",
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN2", "redirect_refused/found_hklm.ini", NETWORK_ERROR)],
         ["found_hklm.reg"]),
    # found_hklm.ini's entry at the end of a body of kMaxListBytes is found;
    # one byte more and nothing is taken.
    Case("download.max_size",
         [one("QUORVEN", "generated/max_size.ini", "QuorvenE2E.Hklm",
              error_flag=("clear", "clear"), max_ms=10000),
          one("QUORVEN", "generated/over_max_size.ini", "true",
              error_flag=FETCH_FAILED_FLAG, max_ms=10000),
          one("QUORVEN2", "generated/over_max_size.ini", NETWORK_ERROR)],
         ["found_hklm.reg"], timeout=60),
    # Random bytes with NULs: fetched, and nothing in them is a list.
    Case("download.binary_body",
         [one("QUORVEN", "generated/binary.ini", "true",
              error_flag=("clear", "clear")),
          one("QUORVEN2", "generated/binary.ini", "true"),
          one("QUORVEN4", "generated/binary.ini", "true")]),
    # ENTRY_COUNT entries of products that are missing, then the same with
    # one of them, ten from the end, installed.
    Case("quorven.entries_%d" % ENTRY_COUNT,
         [one("QUORVEN", "generated/entries_none.ini", "true", max_ms=20000),
          one("QUORVEN", "generated/entries_near_end.ini", "QuorvenE2E.Hklm",
              max_ms=20000)],
         ["found_hklm.reg"], timeout=90),
    # The list address: 259 characters is the most (text.address_259), 260
    # is refused, and one of 4096 is cut to 1023 by NSIS and refused too.
    Case("text.address_too_long",
         [one("QUORVEN", "padded/260/lists/found_hklm.ini", "true",
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN2", "padded/260/lists/found_hklm.ini", NETWORK_ERROR),
          one("QUORVEN", "padded/4096/lists/found_hklm.ini", "true",
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN4", "padded/4096/lists/reset_offer.ini", "true")],
         ["found_hklm.reg", "reset_roots.reg"]),
]

# --- the temporary directory: each call makes a folder of its own in it,
# a new one under a random name (16 characters), and the list in it. A list
# path that does not fit, a folder that is missing and none at all (TMP
# and TEMP unset, where GetTempPath would name the user's profile) are
# each a failed fetch that writes nothing; the names of the lists that
# something holds in the temporary directory already are never written,
# followed or removed ---
UNSET_TEMP = "unset"
MISSING_TEMP = "missing"
# "planted/NAME": a folder that holds a name of each list file already, a
# link to a file outside or a user's own file, which must stay as they are.
PLANTED_TEMPS = {
    "links_install": {"instpage.ini": "link", "resetpage.ini": "file"},
    "links_reset": {"instpage.ini": "file", "resetpage.ini": "link"},
    # Names that a list written straight into the folder could not take.
    # Wine lets root write over a read-only file; nobody writes over a
    # folder.
    "unwritable": {"instpage.ini": "read_only", "resetpage.ini": "folder"},
    "unwritable_swapped": {"instpage.ini": "folder",
                           "resetpage.ini": "read_only"},
}
BEYOND_TEMP = "beyond/temp-\u65e5\u672c"  # 日本
# The folder's path (GetTempPath adds a backslash), "\quorven-" and eight
# hex digits, then "\instpage.ini": 229 characters leave a path of 259;
# "\resetpage.ini" is one longer.
CASES += [
    Case("temp.path_length",
         [one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm",
              temp="long/229"),
          one("QUORVEN", "lists/found_hklm.ini", "true", temp="long/230",
              error_flag=FETCH_FAILED_FLAG),
          Call("QUORVEN4", "lists/reset_offer.ini",
               ["QuorvenReset.exe", "http://127.0.0.1/offers/v2/"],
               temp="long/228"),
          one("QUORVEN4", "lists/reset_offer.ini", "true", temp="long/229",
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN2", "lists/found_hklm.ini", NETWORK_ERROR,
              temp="long/250"),
          one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm")],
         ["found_hklm.reg", "reset_roots.reg"]),
    Case("temp.missing_folder",
         [one("QUORVEN", "lists/found_hklm.ini", "true", temp=MISSING_TEMP,
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN2", "lists/found_hklm.ini", NETWORK_ERROR,
              temp=MISSING_TEMP),
          one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm")],
         ["found_hklm.reg"]),
    Case("temp.unset",
         [one("QUORVEN", "lists/found_hklm.ini", "true",
              temp=UNSET_TEMP, error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN2", "lists/found_hklm.ini", NETWORK_ERROR,
              temp=UNSET_TEMP),
          one("QUORVEN4", "lists/reset_offer.ini", "true", temp=UNSET_TEMP,
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm")],
         ["found_hklm.reg", "reset_roots.reg"]),
    Case("temp.names_untouched",
         [call for temp in ("planted/links_install", "planted/links_reset")
          for call in (
              one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm",
                  temp=temp),
              one("QUORVEN2", "lists/found_hklm.ini", "QuorvenE2E.Hklm",
                  temp=temp),
              one("QUORVEN3", "lists/found_hklm.ini", "QuorvenE2E.Hklm",
                  temp=temp),
              Call("QUORVEN4", "lists/reset_offer.ini",
                   ["QuorvenReset.exe", "http://127.0.0.1/offers/v2/"],
                   temp=temp))],
         ["found_hklm.reg", "reset_roots.reg"]),
    Case("temp.unwritable_names",
         [call for temp in ("planted/unwritable", "planted/unwritable_swapped")
          for call in (
              one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm",
                  temp=temp, error_flag=("clear", "clear")),
              one("QUORVEN2", "lists/found_hklm.ini", "QuorvenE2E.Hklm",
                  temp=temp),
              Call("QUORVEN4", "lists/reset_offer.ini",
                   ["QuorvenReset.exe", "http://127.0.0.1/offers/v2/"],
                   temp=temp, error_flag=("clear", "clear")))],
         ["found_hklm.reg", "reset_roots.reg"]),
    # The ANSI plug-in gets the folder's path in the code page, where each
    # character beyond it is '?': every fetch fails. The Unicode ones fetch.
    Case("temp.beyond_code_page",
         [one("QUORVEN", "lists/found_hklm.ini", "true",
              temp=BEYOND_TEMP, error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN2", "lists/found_hklm.ini", NETWORK_ERROR,
              temp=BEYOND_TEMP),
          one("QUORVEN4", "lists/reset_offer.ini", "true",
              temp=BEYOND_TEMP, error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm")],
         ["found_hklm.reg", "reset_roots.reg"], flavours=("x86-ansi",)),
    Case("temp.beyond_code_page_unicode",
         [one("QUORVEN", "lists/found_hklm.ini", "QuorvenE2E.Hklm",
              temp=BEYOND_TEMP, error_flag=("clear", "clear")),
          Call("QUORVEN4", "lists/reset_offer.ini",
               ["QuorvenReset.exe", "http://127.0.0.1/offers/v2/"],
               temp=BEYOND_TEMP,
               error_flag=("clear", "clear"))],
         ["found_hklm.reg", "reset_roots.reg"], flavours=UNICODE),
]

# --- a plug-in of the wrong flavour, which a script gets when it declares
# another flavour's folder as its own: each reads the other's texts in its
# own encoding, so the address names nothing and the answer reads wrong.
# The UTF-16 of "true" is "t" to an ANSI installer; the ANSI bytes of
# "true" and "network_error" are CJK characters to a Unicode one ---
WRONG_TRUE = "\u7274\u6575"
WRONG_NETWORK_ERROR = "\u656e\u7774\u726f\u5f6b\u7265\u6f72r"
CASES += [
    Case("wrong_flavour.unicode_plugin_in_ansi",
         [one("QUORVEN", "lists/found_hklm.ini", "t",
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN2", "lists/found_hklm.ini", "n",
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN4", "lists/reset_offer.ini", "t",
              error_flag=FETCH_FAILED_FLAG)],
         ["found_hklm.reg", "reset_roots.reg"], flavours=("x86-ansi",),
         plugin="x86-unicode"),
    Case("wrong_flavour.ansi_plugin_in_unicode",
         [one("QUORVEN", "lists/found_hklm.ini", WRONG_TRUE,
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN2", "lists/found_hklm.ini", WRONG_NETWORK_ERROR,
              error_flag=FETCH_FAILED_FLAG),
          one("QUORVEN4", "lists/reset_offer.ini", WRONG_TRUE,
              error_flag=FETCH_FAILED_FLAG)],
         ["found_hklm.reg", "reset_roots.reg"], flavours=("x86-unicode",),
         plugin="x86-ansi"),
]


# --- registry values too long for the check's buffer of 260 characters:
# whatever their type, they read as empty, never cut ---
def reg_value_line(name, kind, text):
    """A .reg line of the value name: kind "sz" (with its terminator),
    "sz_bare" (without), "expand_sz", "multi_sz" (text's lines as its
    strings), "binary_ascii" and "binary_utf16" (text's bytes), "dword"."""
    def hex_of(data):
        return ",".join("%02x" % b for b in data)
    wide = text.encode("utf-16-le")
    if kind == "sz":
        return '"%s"="%s"' % (name, text)
    if kind == "dword":
        return '"%s"=dword:%08x' % (name, int(text))
    data = {"sz_bare": (1, wide),
            "expand_sz": (2, wide + b"\0\0"),
            "multi_sz": (7, "\0".join(text.split("\n")).encode("utf-16-le")
                         + b"\0\0\0\0"),
            "binary_ascii": (None, text.encode("ascii")),
            "binary_utf16": (None, wide)}[kind]
    kind_number, raw = data
    prefix = "hex" if kind_number is None else "hex(%d)" % kind_number
    return '"%s"=%s:%s' % (name, prefix, hex_of(raw))


def stamp_text(stamp, length):
    """The stamp, then words to make length characters: read whole it is
    the stamp, cut short too."""
    text = "%d removed " % stamp
    return (text + long_text(length))[:length]


# (row, kind, characters, gives_stamp): data read whole give the stamp;
# the rest read as no value. A Unicode installer's buffer takes 520 bytes, an
# ANSI one's 260: 300 bytes of ASCII fit the one and read as no date there.
LONG_VALUE_ROWS = [
    ("sz_259", "sz", 259, True),
    ("sz_260", "sz", 260, False),
    ("sz_300", "sz", 300, False),
    ("sz_260_without_terminator", "sz_bare", 260, False),
    ("expand_sz_300", "expand_sz", 300, False),
    ("multi_sz_300", "multi_sz", 300, False),
    ("binary_ascii_300", "binary_ascii", 300, False),
    ("binary_utf16_600", "binary_utf16", 300, False),
]


def long_value_text(kind, length, stamp):
    if kind == "multi_sz":
        # The stamp alone in the first string: the data as a whole count.
        return "%d\n%s" % (stamp, long_text(length))
    return stamp_text(stamp, length)


# The reset list's date is 20240315; a stored 20991231 is not older, and
# no stored date at all is.
RESET_STAMP = 20991231
VALUE_OFFER = ["QuorvenValue.exe", "http://127.0.0.1/offers/value/"]
# A 32-bit number is read whole, as text: its low byte is no digit (for
# the history, history.window.dword).
for row, kind, length, gives_stamp in LONG_VALUE_ROWS + [
        ("dword", "dword", 0, False)]:
    def line(name, stamp, kind=kind, length=length):
        if kind == "dword":
            return reg_value_line(name, kind, str(stamp))
        return reg_value_line(name, kind,
                              long_value_text(kind, length, stamp))
    if kind != "dword":
        CASES.append(Case(
            "history.long_value." + row,
            [one("QUORVEN2", "lists/history.ini",
                 DATE_FAILED if gives_stamp else "true"),
             one("QUORVEN3", "lists/history.ini",
                 DATE_FAILED if gives_stamp else "true")],
            ["history_value.reg.in"], {"VALUE": line("uninstall", TODAY)}))
    CASES.append(Case(
        "reset.long_value." + row,
        [Call("QUORVEN4", "lists/reset_value.ini",
              ["true"] if gives_stamp else VALUE_OFFER)],
        ["reset_value.reg.in"], {"VALUE": line("stamp", RESET_STAMP)}))

# The installed product's value of 300 characters is no match for its
# first 259 in the list; the one of 259 is.
CASES.append(Case(
    "quorven.long_values",
    [one("QUORVEN", "generated/long_values.ini", "QuorvenE2E.Long259")],
    ["long_values.reg.in"],
    {"LONG300": long_text(300), "LONG259": long_text(259)}))


# --- the profile walk over many user hives ---
USER_HIVE_COUNT = 1000
HIVE_PREFIX = "HKEY_USERS\\S-1-5-21-0-0-0-"
HISTORY_SUFFIX = ("\\Software\\Microsoft\\Windows\\CurrentVersion"
                  "\\Uninstall\\QuorvenE2E.History")


def user_hives(values):
    """Wine's own user hive, S-1-5-21-0-0-0-1000, and USER_HIVE_COUNT - 1
    more after it in the order of the walk, each with an old removal of the
    history product; the hive numbered values["TODAY_IN"] records today's
    instead."""
    lines = []
    for number in range(1000, 1000 + USER_HIVE_COUNT):
        hive = HIVE_PREFIX + str(number)
        if number != 1000:
            lines.append("[%s]\n" % hive)
        stamp = "@TODAY@" if str(number) == values.get("TODAY_IN") \
            else "@OLD@"
        lines.append('[%s%s]\n"uninstall"="%s"\n' % (hive, HISTORY_SUFFIX,
                                                     stamp))
    return "Windows Registry Editor Version 5.00\n\n" + "\n".join(lines)


MADE_REGS = {"user_hives.reg.in": user_hives}
LAST_HIVE = str(1000 + USER_HIVE_COUNT - 1)
CASES += [
    # The last hive of the walk decides, however many come before it.
    Case("history.user_hives_%d_last_recent" % USER_HIVE_COUNT,
         [one("QUORVEN2", "lists/history.ini", DATE_FAILED, max_ms=5000),
          one("QUORVEN3", "lists/history.ini", DATE_FAILED)],
         ["user_hives.reg.in"], {"TODAY_IN": LAST_HIVE}, timeout=90),
    Case("history.user_hives_%d_middle_recent" % USER_HIVE_COUNT,
         [one("QUORVEN2", "lists/history.ini", "true", max_ms=5000)],
         ["user_hives.reg.in"], {"TODAY_IN": "1500"}, timeout=90),
]

BY_NAME = {case.name: case for case in CASES}
assert len(BY_NAME) == len(CASES), "case names must be unique"
