#include <stdio.h>

#include "tools/cli.h"
#include "tools/json_writer.h"
#include "tools/run_record.h"

namespace quorven::tool {

namespace {

std::string text(const char* value) { return value ? value : ""; }

std::string quoted(const std::string& value) {
  return "\"" + visible(value) + "\"";
}

bool isInstallCheck(const RunRecord& record) {
  return record.exportName != "QUORVEN4";
}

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
      return "its data do not fit 259 characters, so it reads as empty";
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
  if (root != RegRoot::LocalMachine && looksLikeMachineRoot(rootText))
    line += " (only HKLM, exactly, selects HKEY_LOCAL_MACHINE)";
  return line;
}

const char* resultName(long result) {
  switch (result) {
    case kRegSuccess:
      return "success";
    case kRegFileNotFound:
      return "not found";
    case kRegAccessDenied:
      return "access denied";
    case kRegInvalidHandle:
      return "no key";
    case kRegMoreData:
      return "more data";
    case kRegNoMoreItems:
      return "no more items";
    default:
      return "error";
  }
}

void printEntry(const EntryStep& entry, FILE* out) {
  fprintf(out, "%s%s: %s\n", entry.section.c_str(),
          entry.sectionPresent ? "" : " (no such section: four empty keys)",
          rootChoice("HKEY", entry.rootText, entry.root).c_str());
  if (entry.keyPathTooLong) {
    fprintf(out,
            "  REGPATH %s is too long: the key path would exceed 259 "
            "characters, so the entry does not match\n",
            quoted(entry.keyPath.empty() ? "" : entry.keyPath).c_str());
    return;
  }
  fprintf(out, "  key %s\\%s: %s\n", rootName(entry.root),
          visible(entry.keyPath).c_str(),
          openOutcome(entry.openResult).c_str());
  fprintf(
      out, "  %s: %s\n", valueLabel(entry.valueName).c_str(),
      valueOutcome(entry.openResult, entry.queryResult, entry.found).c_str());
  std::string verdict;
  if (entry.matched) {
    verdict = "match";
    if (entry.expected.empty() &&
        (entry.openResult != kRegSuccess || entry.queryResult != kRegSuccess))
      verdict += " (an empty REGVALUE matches a missing key or value)";
  } else {
    verdict = "no match";
  }
  fprintf(out, "  REGVALUE %s: %s\n", quoted(entry.expected).c_str(),
          verdict.c_str());
}

void printEntries(const RunRecord& record, FILE* out) {
  bool emptyEntryShown = false;
  for (const EntryStep& entry : record.entries) {
    if (!entry.missingRange) {
      if (!entry.sectionPresent) emptyEntryShown = true;
      printEntry(entry, out);
      continue;
    }
    std::string range = "CHECK" + std::to_string(entry.first);
    if (entry.last != entry.first)
      range += " to CHECK" + std::to_string(entry.last);
    bool several = entry.last != entry.first;
    if (emptyEntryShown) {
      fprintf(out,
              "%s: %s in the list; %s like the empty entry above, which did "
              "not match\n",
              range.c_str(), several ? "no such sections" : "no such section",
              several ? "they read" : "it reads");
    } else {
      fprintf(out, "%s: %s in the list; %s as four empty keys%s\n",
              range.c_str(), several ? "no such sections" : "no such section",
              several ? "each reads" : "it reads",
              several ? (", the same entry, probed once as CHECK" +
                         std::to_string(entry.first))
                            .c_str()
                      : "");
    }
  }
}

void printHistory(const RunRecord& record, FILE* out) {
  const HistoryStep& h = record.history;
  fprintf(out, "HISTORYREG PATH: %s\n",
          h.productKey.empty() ? "empty" : quoted(h.productKey).c_str());
  fprintf(out, "profile key: the subkeys of HKEY_USERS\n");
  for (const ProfileCandidate& c : record.candidates) {
    const char* why = c.qualifies ? "a user hive"
                      : c.name.find("S-1-5-21-") == std::string::npos
                          ? "skipped: no \"S-1-5-21-\" in it"
                          : "skipped: holds \"Classes\"";
    fprintf(out, "  [%u] %s: %s\n", c.index, visible(c.name).c_str(), why);
  }
  if (record.enumerationEnded)
    fprintf(
        out, "  the enumeration ends at index %u (%s)\n",
        record.enumerationEndIndex,
        record.enumerationEndResult == kRegNoMoreItems
            ? "no more subkeys"
            : ("error " + std::to_string(record.enumerationEndResult)).c_str());
  if (h.profileKey.empty())
    fprintf(out,
            "  chosen: none, so the history key path starts with \"\\\"\n");
  else
    fprintf(out, "  chosen: %s (the last user hive enumerated)\n",
            visible(h.profileKey).c_str());
  if (h.historyPathTooLong) {
    fprintf(out,
            "history key: the path would exceed 259 characters, so the test "
            "does not fire\n");
    return;
  }
  fprintf(out, "history key HKEY_USERS\\%s: %s\n",
          visible(h.historyPath).c_str(), openOutcome(h.openResult).c_str());
  fprintf(out, "  value \"uninstall\": %s, stamp %d\n",
          valueOutcome(h.openResult, h.queryResult, h.stored).c_str(),
          h.storedStamp);
  fprintf(out, "  today %d - stored %d = %lld, %s the window %d: %s\n",
          h.todayStamp, h.storedStamp, static_cast<long long>(h.difference),
          h.fired ? "less than" : "not less than", h.window,
          h.fired ? "fires, \"date failed\"" : "does not fire");
}

void printReset(const RunRecord& record, FILE* out) {
  const ResetStep& r = record.reset;
  fprintf(out, "ResetInfo: %s\n",
          rootChoice("Key", r.rootText, r.root).c_str());
  fprintf(out, "  name %s, value %s, date %s, url %s\n", quoted(r.name).c_str(),
          quoted(r.valueName).c_str(), quoted(r.date).c_str(),
          quoted(r.url).c_str());
  if (r.keyPathTooLong) {
    fprintf(out,
            "  key: Software\\ and name exceed 259 characters, so the key "
            "counts as not opened: \"true\"\n");
    return;
  }
  fprintf(out, "  key %s\\%s: %s\n", rootName(r.root),
          visible(r.keyPath).c_str(), openOutcome(r.openResult).c_str());
  if (r.openResult != kRegSuccess) {
    fprintf(out, "  without the key there is no comparison: \"true\"\n");
    return;
  }
  fprintf(out, "  %s: %s, stamp %d\n", valueLabel(r.valueName).c_str(),
          valueOutcome(r.openResult, r.queryResult, r.stored).c_str(),
          r.storedStamp);
  fprintf(out, "  stored %d %s list date %d: %s\n", r.storedStamp,
          r.offered ? "<" : ">=", r.listStamp,
          r.offered ? "offer, the url goes back split in two"
                    : "no offer, \"true\"");
}

std::string verdict(const RunRecord& record) {
  const std::string& name = record.exportName;
  if (!record.fetched) {
    if (name == "QUORVEN")
      return "the list was not fetched: \"true\", as for nothing found";
    if (name == "QUORVEN4") return "the list was not fetched: \"true\"";
    return "the list was not fetched: \"network_error\"";
  }
  if (!isInstallCheck(record)) {
    if (record.reset.offered) return "the stored date is older: the offer";
    return "no offer: \"true\"";
  }
  for (const EntryStep& entry : record.entries)
    if (!entry.missingRange && entry.matched)
      return entry.section + " matched: its REGPATH " +
             quoted(record.pops.empty() ? "" : record.pops.front());
  if (name == "QUORVEN")
    return "no entry matched: \"true\" (QUORVEN does not read HISTORYREG)";
  if (record.history.fired)
    return "no entry matched, the history test fired: \"date failed\"";
  return "no entry matched and the history test did not fire: \"true\"";
}

void writeEntryJson(JsonWriter& json, const EntryStep& entry) {
  json.beginObject();
  if (entry.missingRange) {
    json.key("kind").text("missing");
    json.key("first").number(entry.first);
    json.key("last").number(entry.last);
    json.endObject();
    return;
  }
  json.key("kind").text("entry");
  json.key("number").number(entry.number);
  json.key("section").text(entry.section);
  json.key("sectionPresent").boolean(entry.sectionPresent);
  json.key("hkey").text(entry.rootText);
  json.key("root").text(rootName(entry.root));
  json.key("keyPath").text(entry.keyPath);
  json.key("keyPathTooLong").boolean(entry.keyPathTooLong);
  json.key("valueName").text(entry.valueName);
  json.key("open").text(resultName(entry.openResult));
  json.key("openResult").number(entry.openResult);
  json.key("query").text(resultName(entry.queryResult));
  json.key("queryResult").number(entry.queryResult);
  json.key("found").text(entry.found);
  json.key("expected").text(entry.expected);
  json.key("matched").boolean(entry.matched);
  json.endObject();
}

}  // namespace

void TraceRecorder::onCounter(const char* value, int32_t count) {
  record_->counterSeen = true;
  record_->counterText = text(value);
  record_->count = count;
}

void TraceRecorder::onEntry(const EntryTrace& entry) {
  EntryStep step;
  step.number = entry.number;
  step.section = text(entry.section);
  step.sectionPresent = entry.sectionPresent;
  step.rootText = text(entry.rootText);
  step.root = entry.root;
  step.keyPath = text(entry.keyPath);
  step.keyPathTooLong = entry.keyPathTooLong;
  step.valueName = text(entry.valueName);
  step.openResult = entry.openResult;
  step.queryResult = entry.queryResult;
  step.found = text(entry.found);
  step.expected = text(entry.expected);
  step.matched = entry.matched;
  record_->entries.push_back(step);
}

void TraceRecorder::onMissingEntries(int32_t first, int32_t last) {
  EntryStep step;
  step.missingRange = true;
  step.first = first;
  step.last = last;
  record_->entries.push_back(step);
}

void TraceRecorder::onProfileCandidate(uint32_t index, const char* name,
                                       bool qualifies) {
  record_->candidates.push_back({index, text(name), qualifies});
}

void TraceRecorder::onProfileEnumerationEnd(uint32_t index, long result) {
  record_->enumerationEnded = true;
  record_->enumerationEndIndex = index;
  record_->enumerationEndResult = result;
}

void TraceRecorder::onHistory(const HistoryTrace& history) {
  HistoryStep& h = record_->history;
  record_->historySeen = true;
  h.productKey = text(history.productKey);
  h.profileKey = text(history.profileKey);
  h.historyPath = text(history.historyPath);
  h.historyPathTooLong = history.historyPathTooLong;
  h.openResult = history.openResult;
  h.queryResult = history.queryResult;
  h.stored = text(history.stored);
  h.storedStamp = history.storedStamp;
  h.todayStamp = history.todayStamp;
  h.difference = history.difference;
  h.window = history.window;
  h.fired = history.fired;
}

void TraceRecorder::onReset(const ResetTrace& reset) {
  ResetStep& r = record_->reset;
  record_->resetSeen = true;
  r.rootText = text(reset.rootText);
  r.root = reset.root;
  r.name = text(reset.name);
  r.valueName = text(reset.valueName);
  r.date = text(reset.date);
  r.url = text(reset.url);
  r.keyPath = text(reset.keyPath);
  r.keyPathTooLong = reset.keyPathTooLong;
  r.openResult = reset.openResult;
  r.queryResult = reset.queryResult;
  r.stored = text(reset.stored);
  r.storedStamp = reset.storedStamp;
  r.listStamp = reset.listStamp;
  r.offered = reset.offered;
}

void printResult(const RunRecord& record, FILE* out) {
  for (size_t i = 0; i < record.boxes.size(); ++i)
    fprintf(out, "box %zu: %s\n", i + 1, visible(record.boxes[i].text).c_str());
  for (const std::string& pop : record.pops)
    fprintf(out, "%s\n", visible(pop).c_str());
}

void printTrace(const RunRecord& record, FILE* out) {
  fprintf(out, "%s with the list %s\n", record.exportName.c_str(),
          visible(record.url).c_str());
  if (record.urlTooLong)
    fprintf(out,
            "  the URL has more than 259 characters: the plug-in pops it as "
            "the empty text and downloads nothing\n");
  if (record.listPath.empty())
    fprintf(out,
            "  the temporary directory %s leaves no room for the list file "
            "name: nothing is downloaded\n",
            record.tempDir.c_str());
  else
    fprintf(out, "  fetched to %s: %s\n", visible(record.listPath).c_str(),
            record.fetched ? "downloaded" : "the download failed");

  if (record.counterSeen) {
    fprintf(out, "COUNTER NUM: %s reads as %d",
            quoted(record.counterText).c_str(), record.count);
    if (record.count == 1)
      fprintf(out, ": the entry CHECK1\n");
    else if (record.count > 1)
      fprintf(out, ": entries CHECK1 to CHECK%d\n", record.count);
    else
      fprintf(out, ": no check entries\n");
    printEntries(record, out);
  }
  if (record.historySeen) printHistory(record, out);
  if (record.resetSeen) printReset(record, out);

  fprintf(out, "verdict: %s\n", verdict(record).c_str());
  if (!record.boxes.empty()) {
    fprintf(out, "boxes, in order:\n");
    for (size_t i = 0; i < record.boxes.size(); ++i)
      fprintf(out, "  box %zu: %s\n", i + 1,
              visible(record.boxes[i].text).c_str());
  } else if (record.silent && !isInstallCheck(record)) {
    fprintf(out, "boxes: none, the installer runs silent\n");
  }
  fprintf(out, "the installer pops, top first:\n");
  for (const std::string& pop : record.pops)
    fprintf(out, "  %s\n", quoted(pop).c_str());
}

std::string runJson(const RunRecord& record) {
  JsonWriter json;
  json.beginObject();
  json.key("export").text(record.exportName);
  json.key("list").text(record.list);
  json.key("url").text(record.url);
  json.key("stringSize").number(record.stringSize);
  json.key("silent").boolean(record.silent);
  json.key("registry").beginArray();
  for (const std::string& file : record.registryFiles) json.text(file);
  json.endArray();
  if (record.today.empty())
    json.key("today").null();
  else
    json.key("today").text(record.today);

  json.key("fetch").beginObject();
  json.key("listPath").text(record.listPath);
  json.key("urlTooLong").boolean(record.urlTooLong);
  json.key("fetched").boolean(record.fetched);
  json.endObject();

  if (record.counterSeen) {
    json.key("counter").beginObject();
    json.key("text").text(record.counterText);
    json.key("count").number(record.count);
    json.endObject();
    json.key("entries").beginArray();
    for (const EntryStep& entry : record.entries) writeEntryJson(json, entry);
    json.endArray();
  }
  if (record.historySeen) {
    const HistoryStep& h = record.history;
    json.key("profile").beginObject();
    json.key("candidates").beginArray();
    for (const ProfileCandidate& c : record.candidates) {
      json.beginObject();
      json.key("index").number(c.index);
      json.key("name").text(c.name);
      json.key("qualifies").boolean(c.qualifies);
      json.endObject();
    }
    json.endArray();
    if (record.enumerationEnded) {
      json.key("endIndex").number(record.enumerationEndIndex);
      json.key("endResult").number(record.enumerationEndResult);
    }
    json.key("chosen").text(h.profileKey);
    json.endObject();
    json.key("history").beginObject();
    json.key("path").text(h.productKey);
    json.key("keyPath").text(h.historyPath);
    json.key("keyPathTooLong").boolean(h.historyPathTooLong);
    json.key("open").text(resultName(h.openResult));
    json.key("openResult").number(h.openResult);
    json.key("query").text(resultName(h.queryResult));
    json.key("queryResult").number(h.queryResult);
    json.key("stored").text(h.stored);
    json.key("storedStamp").number(h.storedStamp);
    json.key("todayStamp").number(h.todayStamp);
    json.key("difference").number(h.difference);
    json.key("window").number(h.window);
    json.key("fired").boolean(h.fired);
    json.endObject();
  }
  if (record.resetSeen) {
    const ResetStep& r = record.reset;
    json.key("reset").beginObject();
    json.key("key").text(r.rootText);
    json.key("root").text(rootName(r.root));
    json.key("name").text(r.name);
    json.key("value").text(r.valueName);
    json.key("date").text(r.date);
    json.key("url").text(r.url);
    json.key("keyPath").text(r.keyPath);
    json.key("keyPathTooLong").boolean(r.keyPathTooLong);
    json.key("open").text(resultName(r.openResult));
    json.key("openResult").number(r.openResult);
    json.key("query").text(resultName(r.queryResult));
    json.key("queryResult").number(r.queryResult);
    json.key("stored").text(r.stored);
    json.key("storedStamp").number(r.storedStamp);
    json.key("listStamp").number(r.listStamp);
    json.key("offered").boolean(r.offered);
    json.endObject();
  }
  json.key("verdict").text(verdict(record));
  json.key("boxes").beginArray();
  for (const RecordedMessage& box : record.boxes) {
    json.beginObject();
    json.key("text").text(box.text);
    json.key("caption").text(box.caption);
    json.key("style").number(box.style);
    json.endObject();
  }
  json.endArray();
  json.key("pops").beginArray();
  for (const std::string& pop : record.pops) json.text(pop);
  json.endArray();
  json.endObject();
  return json.str();
}

}  // namespace quorven::tool
