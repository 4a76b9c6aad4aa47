#include <stdint.h>

#include <nlohmann/json.hpp>

#include "platform/host/host_file_service.h"
#include "platform/host/host_text.h"
#include "platform/utf8.h"
#include "tools/cli.h"
#include "tools/run_report.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

namespace {

// Members in the order they are set.
using Json = nlohmann::ordered_json;

// Bytes of the UTF-8 character at text[i], or 0 when the bytes there are
// none: a whole character decodes to one unit, or to a surrogate pair.
size_t utf8CharacterAt(const std::string& text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  uint16_t units[4];
  size_t count = decodeUtf8(
      reinterpret_cast<const unsigned char*>(text.data() + i), length, units);
  bool whole = length == 4 ? count == 2 && units[0] >= 0xD800 &&
                                 units[0] <= 0xDBFF
                           : count == 1;
  return whole ? length : 0;
}

// The texts of the ANSI flavour's checks are 8-bit ANSI: valid UTF-8 passes
// through, every other byte above 0x7F is taken as Latin-1, so the document
// is always valid UTF-8. The Unicode core's come as UTF-8.
Json text(const std::string& bytes) {
  std::string utf8;
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t length = c < 0x80 ? 1 : utf8CharacterAt(bytes, i);
    if (length == 0) {
      utf8 += static_cast<char>(0xC0 | c >> 6);
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
      ++i;
    } else {
      utf8.append(bytes, i, length);
      i += length;
    }
  }
  return Json(utf8);
}

// A text of the core: its host text, UTF-8 from the Unicode core.
Json text(const Char* core) { return text(hostText(core)); }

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

// The open and the query of a key, by name and number.
void addResults(Json& json, long openResult, long queryResult) {
  json["open"] = resultName(openResult);
  json["openResult"] = openResult;
  json["query"] = resultName(queryResult);
  json["queryResult"] = queryResult;
}

Json entryJson(const EntryStep& step) {
  Json json;
  if (const auto* missing = std::get_if<MissingEntriesEvent>(&step)) {
    json["kind"] = "missing";
    json["first"] = missing->first;
    json["last"] = missing->last;
    return json;
  }
  const EntryEvent& entry = std::get<EntryEvent>(step);
  json["kind"] = "entry";
  json["number"] = entry.number;
  json["section"] = text(entry.section);
  json["sectionPresent"] = entry.sectionPresent;
  json["hkey"] = text(entry.rootText);
  json["root"] = rootName(entry.root);
  json["keyPath"] = text(entry.keyPath);
  json["keyPathTooLong"] = entry.keyPathTooLong;
  json["valueName"] = text(entry.valueName);
  addResults(json, entry.openResult, entry.queryResult);
  json["found"] = text(entry.found);
  json["expected"] = text(entry.expected);
  json["matched"] = entry.matched;
  return json;
}

Json profileJson(const RunRecord& record) {
  Json json;
  json["candidates"] = Json::array();
  for (const ProfileCandidateEvent& c : record.candidates) {
    Json candidate;
    candidate["index"] = c.index;
    candidate["name"] = text(c.name);
    candidate["qualifies"] = c.qualifies;
    json["candidates"].push_back(candidate);
  }
  if (const auto& end = record.enumerationEnd) {
    json["endIndex"] = end->index;
    json["endResult"] = end->result;
  }
  json["chosen"] = text(record.history->profileKey);
  return json;
}

// The key that holds a stored date, and the date as read and converted:
// the same members for the history test and the reset offer.
void addStoredDate(Json& json, const Char* keyPath, bool keyPathTooLong,
                   long openResult, long queryResult, const Char* stored,
                   int32_t storedStamp) {
  json["keyPath"] = text(keyPath);
  json["keyPathTooLong"] = keyPathTooLong;
  addResults(json, openResult, queryResult);
  json["stored"] = text(stored);
  json["storedStamp"] = storedStamp;
}

Json historyJson(const HistoryEvent& h) {
  Json json;
  json["path"] = text(h.productKey);
  addStoredDate(json, h.historyPath, h.historyPathTooLong, h.openResult,
                h.queryResult, h.stored, h.storedStamp);
  json["todayStamp"] = h.todayStamp;
  json["difference"] = h.difference;
  json["window"] = h.window;
  json["fired"] = h.fired;
  return json;
}

Json resetJson(const ResetEvent& r) {
  Json json;
  json["key"] = text(r.rootText);
  json["root"] = rootName(r.root);
  json["name"] = text(r.name);
  json["value"] = text(r.valueName);
  json["date"] = text(r.date);
  json["url"] = text(r.url);
  addStoredDate(json, r.keyPath, r.keyPathTooLong, r.openResult,
                r.queryResult, r.stored, r.storedStamp);
  json["listStamp"] = r.listStamp;
  json["offered"] = r.offered;
  return json;
}

}  // namespace

std::string runJson(const RunRecord& record) {
  Json json;
  json["format"] = kJsonFormat;
  json["export"] = text(record.exportName);
  json["flavour"] = record.flavour->name;
  json["list"] = text(record.list);
  json["url"] = text(record.url);
  json["stringSize"] = record.stringSize;
  json["silent"] = record.silent;
  json["regView"] = record.regView ? Json(record.regView) : Json();
  // The view that opens of HKLM\SOFTWARE take; null on 32-bit Windows.
  json["registryView"] = record.machineView ? Json(record.machineView) : Json();
  json["registry"] = Json::array();
  for (const std::string& file : record.registryFiles)
    json["registry"].push_back(text(file));
  json["today"] = record.today.empty() ? Json() : text(record.today);

  // The list's path as the host names it. Why it was not fetched: the
  // download's reason, or no_list_path, no_url; null when it was.
  const ListFetchEvent& fetch = record.fetch;
  json["fetch"]["listPath"] = text(hostPath(fetch.listPath));
  json["fetch"]["urlTooLong"] = record.urlTooLong;
  json["fetch"]["fetched"] = fetch.fetched;
  json["fetch"]["reason"] =
      fetch.failure == FetchFailure::NoListPath ? Json("no_list_path")
      : fetch.failure == FetchFailure::NoUrl    ? Json("no_url")
      : fetch.failure == FetchFailure::Download
          ? Json(downloadFailureName(fetch.download.failure))
          : Json();
  json["fetch"]["httpStatus"] =
      fetch.download.failure == DownloadFailure::HttpStatus
          ? Json(fetch.download.httpStatus)
          : Json();

  if (record.counter) {
    json["counter"]["text"] = text(record.counter->text);
    json["counter"]["count"] = record.counter->count;
    json["entries"] = Json::array();
    for (const EntryStep& step : record.entries)
      json["entries"].push_back(entryJson(step));
  }
  if (record.history) {
    json["profile"] = profileJson(record);
    json["history"] = historyJson(*record.history);
  }
  if (record.reset) json["reset"] = resetJson(*record.reset);
  json["verdict"] = text(verdictText(record));
  json["boxes"] = Json::array();
  for (const RecordedMessage& box : record.boxes) {
    Json shown;
    shown["text"] = text(box.text);
    shown["caption"] = text(box.caption);
    shown["style"] = box.style;
    json["boxes"].push_back(shown);
  }
  json["pops"] = Json::array();
  for (const std::string& pop : record.pops) json["pops"].push_back(text(pop));
  return json.dump(2) + "\n";
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
