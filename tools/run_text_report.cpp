#include <stdio.h>

#include "checks/list_rules.h"
#include "nsis/export_table.h"
#include "platform/host/host_file_service.h"
#include "platform/host/host_text.h"
#include "tools/cli.h"
#include "tools/run_report.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

const char* rootName(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegRoot::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegRoot::Users:
      return "HKEY_USERS";
  }
  return "?";
}

const char* downloadFailureName(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::None:
      return "none";
    case DownloadFailure::Other:
      return "other";
    case DownloadFailure::NotAUrl:
      return "not_a_url";
    case DownloadFailure::NoConnection:
      return "no_connection";
    case DownloadFailure::Stalled:
      return "stalled";
    case DownloadFailure::DeadlinePassed:
      return "deadline";
    case DownloadFailure::HttpStatus:
      return "http_status";
    case DownloadFailure::BadAnswer:
      return "bad_answer";
    case DownloadFailure::CutBody:
      return "cut_body";
    case DownloadFailure::NoLength:
      return "no_length";
    case DownloadFailure::Encoded:
      return "encoded";
    case DownloadFailure::BadRedirect:
      return "bad_redirect";
    case DownloadFailure::Downgrade:
      return "downgrade";
    case DownloadFailure::TooManyRedirects:
      return "too_many_redirects";
    case DownloadFailure::TooLarge:
      return "too_large";
    case DownloadFailure::Unreadable:
      return "unreadable";
    case DownloadFailure::NotWritten:
      return "not_written";
    case DownloadFailure::UnknownIssuer:
      return "unknown_issuer";
    case DownloadFailure::CertExpired:
      return "expired";
    case DownloadFailure::NameMismatch:
      return "name_mismatch";
    case DownloadFailure::BadCertificate:
      return "bad_certificate";
    case DownloadFailure::ProxyRefused:
      return "proxy_refused";
  }
  return "?";
}

namespace {

// The core's texts are shown as host texts.
using tool::quoted;
using tool::visible;
std::string visible(const Char* text) { return visible(hostText(text)); }
std::string quoted(const Char* text) { return quoted(hostText(text)); }

// Why an open gave no key, in a few words.
std::string openOutcome(long result) {
  switch (result) {
    case kRegSuccess:
      return "opened";
    case kRegFileNotFound:
      return "not found";
    case kRegAccessDenied:
      return "access denied";
    default:
      return "cannot be opened (error " + std::to_string(result) + ")";
  }
}

// How the value came to read as it does.
std::string valueOutcome(long openResult, long queryResult,
                         const std::string& found) {
  if (openResult != kRegSuccess) return "no key, so it reads as empty";
  switch (queryResult) {
    case kRegSuccess:
      return quoted(found);
    case kRegFileNotFound:
      return "no such value, so it reads as empty";
    case kRegMoreData:
      return "its data do not fit " + std::to_string(kTextLimit) +
             " characters, so it reads as empty";
    default:
      return "cannot be read (error " + std::to_string(queryResult) +
             "), so it reads as empty";
  }
}

std::string valueLabel(const std::string& name) {
  return name.empty() ? "default value" : "value " + quoted(name);
}

std::string rootChoice(const char* keyName, const std::string& rootText,
                       RegRoot root) {
  std::string line = std::string(keyName) + " " +
                     (rootText.empty() ? "empty" : quoted(rootText)) + " -> " +
                     rootName(root);
  if (looksLikeMachineRoot(rootText))
    line += " (only HKLM, exactly, selects HKEY_LOCAL_MACHINE)";
  return line;
}

// The open of a key, as "LABEL ROOT\PATH: outcome". A path that did not
// fit was never opened: tooLong says so instead, and the result is false.
bool printOpen(FILE* out, const char* label, RegRoot root, const Char* keyPath,
               bool keyPathTooLong, const char* tooLong, long openResult) {
  if (keyPathTooLong) {
    fprintf(out, "%s\n", tooLong);
    return false;
  }
  fprintf(out, "%s %s\\%s: %s\n", label, rootName(root),
          visible(keyPath).c_str(), openOutcome(openResult).c_str());
  return true;
}

void printEntry(const EntryEvent& entry, FILE* out) {
  fprintf(out, "%s%s: %s\n", hostText(entry.section).c_str(),
          entry.sectionPresent ? "" : " (no such section: four empty keys)",
          rootChoice("HKEY", hostText(entry.rootText), entry.root).c_str());
  const std::string tooLong =
      "  REGPATH " + quoted(hostText(entry.regPath)) + " has " +
      std::to_string(textLength(entry.regPath)) + " characters, more than " +
      std::to_string(kMaxRegPathLength) +
      ": the key path would exceed " + std::to_string(kTextLimit) +
      " characters, so the entry does not match";
  if (!printOpen(out, "  key", entry.root, entry.keyPath, entry.keyPathTooLong,
                 tooLong.c_str(), entry.openResult))
    return;
  fprintf(
      out, "  %s: %s\n", valueLabel(hostText(entry.valueName)).c_str(),
      valueOutcome(entry.openResult, entry.queryResult, hostText(entry.found)).c_str());
  std::string verdict;
  if (entry.matched) {
    verdict = "match";
    if (entry.expected[0] == 0 &&
        (entry.openResult != kRegSuccess || entry.queryResult != kRegSuccess))
      verdict += " (an empty REGVALUE matches a missing key or value)";
  } else {
    verdict = "no match";
  }
  fprintf(out, "  REGVALUE %s: %s\n", quoted(entry.expected).c_str(),
          verdict.c_str());
}

// Numbers without sections. Once the empty entry has been probed (it was
// shown above), they only repeat it.
void printMissing(const MissingEntriesEvent& missing, bool emptyEntryShown,
                  FILE* out) {
  bool several = missing.last != missing.first;
  const std::string first = entrySection(missing.first);
  const std::string range =
      several ? first + " to " + entrySection(missing.last) : first;
  const char* sections = several ? "no such sections" : "no such section";
  if (emptyEntryShown) {
    fprintf(out,
            "%s: %s in the list; %s like the empty entry above, which did "
            "not match\n",
            range.c_str(), sections, several ? "they read" : "it reads");
    return;
  }
  const std::string probedOnce =
      several ? ", the same entry, probed once as " + first : "";
  fprintf(out, "%s: %s in the list; %s as four empty keys%s\n", range.c_str(),
          sections, several ? "each reads" : "it reads", probedOnce.c_str());
}

void printEntries(const RunRecord& record, FILE* out) {
  bool emptyEntryShown = false;
  for (const EntryStep& step : record.entries) {
    if (const auto* entry = std::get_if<EntryEvent>(&step)) {
      if (!entry->sectionPresent) emptyEntryShown = true;
      printEntry(*entry, out);
    } else {
      printMissing(std::get<MissingEntriesEvent>(step), emptyEntryShown, out);
    }
  }
}

void printCounter(const CounterEvent& counter, FILE* out) {
  fprintf(out, "COUNTER NUM: %s reads as %d", quoted(counter.text).c_str(),
          counter.count);
  if (counter.count == 1)
    fprintf(out, ": the entry CHECK1\n");
  else if (counter.count > 1)
    fprintf(out, ": entries CHECK1 to CHECK%d\n", counter.count);
  else
    fprintf(out, ": no check entries\n");
}

void printHistory(const RunRecord& record, FILE* out) {
  const HistoryEvent& h = *record.history;
  fprintf(out, "HISTORYREG PATH: %s\n",
          h.productKey[0] == 0 ? "empty" : quoted(h.productKey).c_str());
  fprintf(out, "profile key: the subkeys of HKEY_USERS\n");
  for (const ProfileCandidateEvent& c : record.candidates) {
    const char* why = c.qualifies ? "a user hive"
                      : hostText(c.name).find("S-1-5-21-") ==
                              std::string::npos
                          ? "skipped: no \"S-1-5-21-\" in it"
                          : "skipped: holds \"Classes\"";
    fprintf(out, "  [%u] %s: %s\n", c.index, visible(c.name).c_str(), why);
  }
  if (const auto& end = record.enumerationEnd)
    fprintf(out, "  the enumeration ends at index %u (%s)\n", end->index,
            end->result == kRegNoMoreItems
                ? "no more subkeys"
                : ("error " + std::to_string(end->result)).c_str());
  if (h.profileKey[0] == 0)
    fprintf(out,
            "  chosen: none, so the history key path starts with \"\\\"\n");
  else
    fprintf(out, "  chosen: %s (the last user hive enumerated)\n",
            visible(h.profileKey).c_str());
  const std::string tooLong = "history key: the path would exceed " +
                              std::to_string(kTextLimit) +
                              " characters, so the test does not fire";
  if (!printOpen(out, "history key", RegRoot::Users, h.historyPath,
                 h.historyPathTooLong, tooLong.c_str(), h.openResult))
    return;
  fprintf(out, "  value \"uninstall\": %s, stamp %d\n",
          valueOutcome(h.openResult, h.queryResult, hostText(h.stored)).c_str(),
          h.storedStamp);
  fprintf(out, "  today %d - stored %d = %lld, %s the window %d: %s\n",
          h.todayStamp, h.storedStamp, static_cast<long long>(h.difference),
          h.fired ? "less than" : "not less than", h.window,
          h.fired ? "fires, \"date failed\"" : "does not fire");
}

void printReset(const ResetEvent& r, FILE* out) {
  fprintf(out, "ResetInfo: %s\n",
          rootChoice("Key", hostText(r.rootText), r.root).c_str());
  fprintf(out, "  name %s, value %s, date %s, url %s\n", quoted(r.name).c_str(),
          quoted(r.valueName).c_str(), quoted(r.date).c_str(),
          quoted(r.url).c_str());
  const std::string tooLong = "  key: Software\\ and name exceed " +
                              std::to_string(kTextLimit) +
                              " characters, so the key counts as not "
                              "opened: \"true\"";
  if (!printOpen(out, "  key", r.root, r.keyPath, r.keyPathTooLong,
                 tooLong.c_str(), r.openResult))
    return;
  if (r.openResult != kRegSuccess) {
    fprintf(out, "  without the key there is no comparison: \"true\"\n");
    return;
  }
  fprintf(out, "  %s: %s, stamp %d\n", valueLabel(hostText(r.valueName)).c_str(),
          valueOutcome(r.openResult, r.queryResult, hostText(r.stored)).c_str(),
          r.storedStamp);
  fprintf(out, "  stored %d %s list date %d: %s\n", r.storedStamp,
          r.offered ? "<" : ">=", r.listStamp,
          r.offered ? "offer, the url goes back split in two"
                    : "no offer, \"true\"");
}

// The exports that read reset lists (reset) or install-check lists, as
// "QUORVEN, QUORVEN2 or QUORVEN3".
std::string exportsReading(bool reset) {
  std::vector<const char*> names;
  for (const ExportName& entry : kExportNames)
    if ((entry.kind == CheckKind::ResetOffer) == reset)
      names.push_back(entry.name);
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += std::string(i == 0                  ? ""
                        : i + 1 < names.size() ? ", "
                                               : " or ") +
            names[i];
  return text;
}

// A note when the list is of the other kind than the export reads: every
// key it asks for reads as empty, so the verdict says nothing of the list.
std::string wrongKindNote(const RunRecord& record) {
  const bool resetExport = record.kind == CheckKind::ResetOffer;
  if (record.listKind == ListKind::Unknown ||
      (record.listKind == ListKind::Reset) == resetExport)
    return std::string();
  const std::string reads =
      resetExport ? "ResetInfo"
      : record.kind == CheckKind::InstalledSoftware
          ? "COUNTER and CHECKn"
          : "COUNTER, CHECKn and HISTORYREG";
  return std::string("the list is ") +
         (resetExport ? "an install-check list (COUNTER, CHECKn, HISTORYREG)"
                      : "a reset list (ResetInfo)") +
         ", but " + record.exportName + " reads " + reads +
         ", which it lacks: run " + exportsReading(!resetExport) +
         " on it";
}

// The section of the entry that matched.
std::string matchedSection(const RunRecord& record) {
  for (const EntryStep& step : record.entries)
    if (const auto* entry = std::get_if<EntryEvent>(&step))
      if (entry->matched) return hostText(entry->section);
  return std::string();
}

}  // namespace

std::string downloadOutcome(const DownloadResult& result) {
  std::string why;
  switch (result.failure) {
    case DownloadFailure::NotAUrl:
      why = "no URL that the plug-in takes";
      break;
    case DownloadFailure::NoConnection:
      why = "no connection: refused, no such host, or broken off";
      break;
    case DownloadFailure::Stalled:
      why = "no answer within " + std::to_string(kStallSeconds) + " seconds";
      break;
    case DownloadFailure::DeadlinePassed:
      why = "not done within " + std::to_string(kDeadlineSeconds) +
            " seconds";
      break;
    case DownloadFailure::HttpStatus:
      why = "the server answered HTTP status " +
            std::to_string(result.httpStatus);
      break;
    case DownloadFailure::BadAnswer:
      why = "the server's answer is no HTTP answer";
      break;
    case DownloadFailure::CutBody:
      why = "the body did not come whole under a Content-Length";
      break;
    case DownloadFailure::NoLength:
      why = "the body came without a Content-Length (chunked, or ended by "
            "the connection's close), which the plug-in cannot tell from a "
            "cut one: serve the list as a plain file";
      break;
    case DownloadFailure::Encoded:
      why = "the body is compressed (Content-Encoding), which the plug-in "
            "does not read";
      break;
    case DownloadFailure::BadRedirect:
      why = "a redirect without a Location that can be followed";
      break;
    case DownloadFailure::Downgrade:
      why = "a redirect from https to http";
      break;
    case DownloadFailure::TooManyRedirects:
      why = "more than " + std::to_string(kMaxRedirects) + " redirects";
      break;
    case DownloadFailure::TooLarge:
      why = "the body is over " + std::to_string(kMaxListBytes) + " bytes";
      break;
    case DownloadFailure::Unreadable:
      why = "the file cannot be read";
      break;
    case DownloadFailure::NotWritten:
      why = "the list file cannot be written";
      break;
    case DownloadFailure::UnknownIssuer:
      why = "the server's certificate is not from a trusted issuer";
      break;
    case DownloadFailure::CertExpired:
      why = "the server's certificate has expired or is not yet valid";
      break;
    case DownloadFailure::NameMismatch:
      why = "the server's certificate is for another host name";
      break;
    case DownloadFailure::BadCertificate:
      why = "the server's certificate was refused";
      break;
    case DownloadFailure::ProxyRefused:
      why = "the proxy refused the connection or asked for credentials";
      break;
    case DownloadFailure::None:
    case DownloadFailure::Other:
      return "the download failed";
  }
  return std::string("the download failed (") +
         downloadFailureName(result.failure) + "): " + why;
}


std::string fetchOutcome(const RunRecord& record) {
  const ListFetchEvent& fetch = record.fetch;
  if (fetch.fetched) return "downloaded";
  switch (fetch.failure) {
    case FetchFailure::NoListPath:
      return "the temporary directory " + record.tempDir +
             " leaves no room for the call's folder and the list file name, "
             "or no new folder could be made there: nothing is downloaded";
    case FetchFailure::NoUrl:
      return "the download failed: there was no URL to download";
    default:
      return downloadOutcome(fetch.download);
  }
}

std::vector<RunNote> runNotes(const RunRecord& record) {
  std::vector<RunNote> notes;
  if (!record.fetch.fetched)
    notes.push_back({"not_fetched", "the list " + tool::visible(record.url) +
                                        " was not fetched: " +
                                        fetchOutcome(record)});
  std::string wrongKind = wrongKindNote(record);
  if (!wrongKind.empty()) notes.push_back({"wrong_kind", wrongKind});
  if (record.windowsAssumed)
    notes.push_back(
        {"windows_assumed",
         "the registry has one view (no HKEY_LOCAL_MACHINE\\SOFTWARE\\"
         "WOW6432Node), so it is taken for 32-bit Windows, where " +
             std::string(record.flavour->name) +
             " reads HKEY_LOCAL_MACHINE\\SOFTWARE as it stands; for 64-bit "
             "Windows, where it reads HKEY_LOCAL_MACHINE\\SOFTWARE\\"
             "WOW6432Node, give --windows 64"});
  return notes;
}

std::string verdictText(const RunRecord& record) {
  const bool installedOnly = record.kind == CheckKind::InstalledSoftware;
  switch (record.outcome.verdict) {
    case Verdict::ListNotFetched:
      if (installedOnly)
        return "the list was not fetched: \"true\", as for nothing found";
      if (record.kind == CheckKind::ResetOffer)
        return "the list was not fetched: \"true\"";
      return "the list was not fetched: \"network_error\"";
    case Verdict::ProductFound:
      return matchedSection(record) + " matched: its REGPATH " +
             (record.pops.empty() ? quoted("")
                                  : quoted(record.pops.front().c_str()));
    case Verdict::RecentlyRemoved:
      return "no entry matched, the history test fired: \"date failed\"";
    case Verdict::NothingFound:
      if (installedOnly)
        return "no entry matched: \"true\" (QUORVEN does not read "
               "HISTORYREG)";
      return "no entry matched and the history test did not fire: \"true\"";
    case Verdict::OfferMade:
      return "the stored date is older: the offer";
    case Verdict::NoOffer:
      return "no offer: \"true\"";
  }
  return std::string();
}

void printResult(const RunRecord& record, FILE* out) {
  for (size_t i = 0; i < record.boxes.size(); ++i)
    fprintf(out, "box %zu: %s\n", i + 1,
            visible(record.boxes[i].text.c_str()).c_str());
  for (const CoreString& pop : record.pops)
    fprintf(out, "%s\n", visible(pop.c_str()).c_str());
}

void printTrace(const RunRecord& record, FILE* out) {
  const ListFetchEvent& fetch = record.fetch;
  fprintf(out, "%s (%s) with the list %s\n", record.exportName.c_str(),
          record.flavour->name,
          visible(record.url).c_str());
  if (record.urlTooLong)
    fprintf(out,
            "  the URL has more than %zu characters: the plug-in pops it as "
            "the empty text and downloads nothing\n",
            kTextLimit);
  if (fetch.failure == FetchFailure::NoListPath)
    fprintf(out, "  %s\n", fetchOutcome(record).c_str());
  else
    fprintf(out, "  fetched to %s: %s\n",
            tool::visible(hostPath(fetch.listPath)).c_str(),
            fetchOutcome(record).c_str());
  if (record.machineView == 32)
    fprintf(out,
            "registry: 64-bit Windows, the 32-bit view: HKEY_LOCAL_MACHINE\\SOFTWARE "
            "is read at HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\n");
  else if (record.machineView == 64)
    fprintf(out, "registry: 64-bit Windows, the 64-bit view\n");
  else if (record.windows == 32)
    fprintf(out,
            "registry: 32-bit Windows (--windows 32), one view: SetRegView "
            "changes nothing\n");
  else
    fprintf(out,
            "registry: 32-bit Windows (no HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node), "
            "one view: SetRegView changes nothing\n");
  for (const RunNote& note : runNotes(record))
    if (note.code != std::string("not_fetched"))
      fprintf(out, "note: %s\n", note.text.c_str());

  if (record.counter) {
    printCounter(*record.counter, out);
    printEntries(record, out);
  }
  if (record.history) printHistory(record, out);
  if (record.reset) printReset(*record.reset, out);

  fprintf(out, "verdict: %s\n", verdictText(record).c_str());
  if (!record.boxes.empty()) {
    fprintf(out, "boxes, in order:\n");
    for (size_t i = 0; i < record.boxes.size(); ++i)
      fprintf(out, "  box %zu: %s\n", i + 1,
              visible(record.boxes[i].text.c_str()).c_str());
  } else if (record.silent && record.kind == CheckKind::ResetOffer) {
    fprintf(out, "boxes: none, the installer runs silent\n");
  }
  fprintf(out, "the installer pops, top first:\n");
  for (const CoreString& pop : record.pops)
    fprintf(out, "  %s\n", quoted(pop.c_str()).c_str());
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
