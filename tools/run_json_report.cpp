#include <stdint.h>
#include <stdio.h>

#include <nlohmann/json.hpp>

#include "platform/host/ansi_code_page.h"
#include "platform/host/host_file_service.h"
#include "platform/host/host_text.h"
#include "tools/cli.h"
#include "tools/run_report.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

namespace {

// Members in the order they are set.
using Json = nlohmann::ordered_json;

// Bytes of the UTF-8 character at text[i], or 0 when the bytes there are
// none: the shortest form of a character, never of a surrogate.
size_t utf8CharacterAt(const std::string& text, size_t i) {
  auto at = [&](size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  auto continues = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continues(at(1)) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return at(1) >= low && at(1) <= high && continues(at(2)) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return at(1) >= low && at(1) <= high && continues(at(2)) &&
                   continues(at(3))
               ? 4
               : 0;
  }
  return 0;
}

// The unit of a lone surrogate that exactText wrote at text[i] (ED A0..BF
// xx, the form UTF-8 would give it), or 0.
uint16_t loneSurrogateAt(const std::string& text, size_t i) {
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xED)
    return 0;
  const unsigned char second = static_cast<unsigned char>(text[i + 1]);
  const unsigned char third = static_cast<unsigned char>(text[i + 2]);
  if (second < 0xA0 || second > 0xBF || (third & 0xC0) != 0x80) return 0;
  return static_cast<uint16_t>(0xD000 | (second & 0x3F) << 6 | (third & 0x3F));
}

// A JSON string of text: UTF-8 as it is, a lone surrogate that exactText
// wrote as its own escape ("\ud800"), which JSON allows and a parser gives
// back as that unit, and anything else no UTF-8 as U+FFFD. The rest is
// escaped as nlohmann's dump escapes it.
void appendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char escape[8];
    if (uint16_t unit = loneSurrogateAt(text, i)) {
      snprintf(escape, sizeof escape, "\\u%04x", unit);
      out += escape;
      i += 3;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      const char* named = c == '\b'   ? "\\b"
                          : c == '\t' ? "\\t"
                          : c == '\n' ? "\\n"
                          : c == '\f' ? "\\f"
                          : c == '\r' ? "\\r"
                                      : nullptr;
      if (!named) snprintf(escape, sizeof escape, "\\u%04x", c);
      out += named ? named : escape;
      ++i;
    } else if (size_t length = utf8CharacterAt(text, i)) {
      out.append(text, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  out += '"';
}

// The document as nlohmann's dump(2) lays it out, with the strings written
// by appendJsonString: its dump would refuse a surrogate or replace it.
void appendJson(std::string& out, const Json& json, size_t depth) {
  const std::string inner((depth + 1) * 2, ' ');
  const std::string outer(depth * 2, ' ');
  if (json.is_string()) {
    appendJsonString(out, json.get_ref<const std::string&>());
  } else if (json.is_object() && !json.empty()) {
    out += "{\n";
    bool first = true;
    for (const auto& [key, value] : json.items()) {
      out += first ? inner : ",\n" + inner;
      first = false;
      appendJsonString(out, key);
      out += ": ";
      appendJson(out, value, depth + 1);
    }
    out += "\n" + outer + "}";
  } else if (json.is_array() && !json.empty()) {
    out += "[\n";
    bool first = true;
    for (const Json& value : json) {
      out += first ? inner : ",\n" + inner;
      first = false;
      appendJson(out, value, depth + 1);
    }
    out += "\n" + outer + "]";
  } else {
    out += json.dump();  // a number, true, false, null, {} or []
  }
}

// The texts of the ANSI flavour's checks are 8-bit ANSI: valid UTF-8 passes
// through, every other byte above 0x7F is taken as Latin-1, so the document
// is always valid UTF-8. Host texts (the command line's) are taken so too.
Json text(const std::string& bytes) {
  std::string utf8;
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t length = utf8CharacterAt(bytes, i);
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

#if defined(QUORVEN_UNICODE)
// A text of the Unicode core with every unit as it is: UTF-8, where a lone
// surrogate takes the three bytes that UTF-8 would give its unit, which
// appendJsonString alone writes out, as its escape.
Json text(const Char* core) {
  return Json(utf16ToUtf8(reinterpret_cast<const char16_t*>(core),
                          core ? textLength(core) : 0, LoneSurrogates::Kept));
}
#else
// A text of the ANSI core: its bytes, as above.
Json text(const Char* core) { return text(hostText(core)); }
#endif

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
  // The Windows the registry stands for, 32 or 64, and whether --windows
  // (or the machine) said so rather than the registry's views.
  json["windows"] = record.windowsBits;
  json["windowsGiven"] = record.windows != 0;
  // The view that opens of HKLM\SOFTWARE take; null on 32-bit Windows.
  json["registryView"] = record.machineView ? Json(record.machineView) : Json();
  json["registry"] = Json::array();
  for (const std::string& file : record.registryFiles)
    json["registry"].push_back(text(file));
  json["today"] = record.today.empty() ? Json() : text(record.today);

  // The list's path as the host names it. Why it was not fetched: the
  // download's reason, or no_list_path (temp_beyond_code_page or
  // temp_name_refused when the back end refused the temporary directory's
  // name), no_url; null when it was.
  const ListFetchEvent& fetch = record.fetch;
  json["fetch"]["listPath"] = text(hostPathFromCore(fetch.listPath));
  json["fetch"]["urlTooLong"] = record.urlTooLong;
  json["fetch"]["fetched"] = fetch.fetched;
  const bool noListPath = fetch.failure == FetchFailure::NoListPath;
  json["fetch"]["reason"] =
      noListPath && record.pathRefusal == PathRefusal::BeyondCodePage
          ? Json("temp_beyond_code_page")
      : noListPath && record.pathRefusal == PathRefusal::ReservedCharacter
          ? Json("temp_name_refused")
      : noListPath                              ? Json("no_list_path")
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
  json["listKind"] = record.listKind == ListKind::Install ? Json("install")
                     : record.listKind == ListKind::Reset ? Json("reset")
                                                          : Json();
  json["notes"] = Json::array();
  for (const RunNote& note : runNotes(record)) {
    Json shown;
    shown["code"] = note.code;
    shown["text"] = text(note.text);
    json["notes"].push_back(shown);
  }
  json["verdict"] = text(verdictText(record));
  json["boxes"] = Json::array();
  for (const ShownBox& box : record.boxes) {
    Json shown;
    shown["text"] = text(box.text.c_str());
    shown["caption"] = text(box.caption);
    shown["style"] = box.style;
    json["boxes"].push_back(shown);
  }
  json["pops"] = Json::array();
  for (const CoreString& pop : record.pops)
    json["pops"].push_back(text(pop.c_str()));
  std::string document;
  appendJson(document, json, 0);
  return document + "\n";
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
