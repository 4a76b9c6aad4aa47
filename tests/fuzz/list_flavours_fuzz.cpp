// The list reader of the ANSI core against that of the Unicode core on the
// same ANSI file (Windows-1252, no byte order mark) or UTF-16 file of ASCII
// alone: each must find the same sections and read the same values, the
// ANSI core's texts taken from the code page. This file is compiled once
// for each core, into one program; the Unicode half reads, the ANSI half
// fuzzes and compares.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "list/list_reader.h"
#include "platform/host/ansi_code_page.h"
#include "platform/host/host_code_page.h"
#include "platform/host/host_text.h"

namespace quorven::fuzz {

// What a reader made of a file, in UTF-8: its sections, then the value of
// each query (section, key; UTF-8 too).
using Query = std::pair<std::string, std::string>;
struct Reading {
  std::vector<std::string> sections;
  std::vector<std::string> values;
};
Reading readAsUnicode(const std::string& file,
                      const std::vector<Query>& queries);

}  // namespace quorven::fuzz

#if defined(QUORVEN_UNICODE)

quorven::fuzz::Reading quorven::fuzz::readAsUnicode(
    const std::string& file, const std::vector<Query>& queries) {
  HostCodePage windows1252;
  ListReader reader;
  FUZZ_CHECK(reader.parse(file.data(), file.size(), windows1252));
  Reading reading;
  for (size_t i = 0; i < reader.sectionCount(); ++i)
    reading.sections.push_back(hostText(reader.sectionName(i)));
  for (const Query& query : queries) {
    Char value[kTextSize];
    reader.read(coreText(query.first).c_str(), coreText(query.second).c_str(),
                value);
    reading.values.push_back(hostText(value));
  }
  reader.clear();
  return reading;
}

#else

namespace quorven {
namespace {

std::string utf8Of(const std::string& ansi) {
  std::vector<uint16_t> units(ansi.size() + 1);
  size_t count = ansiToUtf16(ansi.data(), ansi.size(), units.data());
  return utf16ToUtf8(reinterpret_cast<const char16_t*>(units.data()), count);
}

// The names of every section and key line, as the ANSI reader saw them.
class Names final : public ListObserver {
 public:
  void onSection(int, int, const char* name, size_t length) override {
    section_.assign(name, length);
    queries.push_back({section_, ""});
  }
  void onKey(int, int, const char* name, size_t nameLength, int, const char*,
             size_t) override {
    queries.push_back({section_, std::string(name, nameLength)});
  }
  void onOtherLine(int, int, const char* text, size_t length) override {
    queries.push_back({section_, std::string(text, length)});
  }
  std::vector<fuzz::Query> queries;

 private:
  std::string section_;
};

// Only files that both cores read alike: ANSI text, or UTF-16 of ASCII.
bool readAlike(const uint8_t* data, size_t size) {
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    return false;
  bool marked = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) ||
                              (data[0] == 0xFE && data[1] == 0xFF));
  if (!marked) return true;
  bool little = data[0] == 0xFF;
  for (size_t i = 2; i + 1 < size; i += 2) {
    uint16_t unit = little ? data[i] | data[i + 1] << 8
                           : data[i] << 8 | data[i + 1];
    if (unit >= 0x80) return false;
  }
  return true;
}

}  // namespace
}  // namespace quorven

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorven;
  if (!readAlike(data, size)) return 0;
  const std::string file(reinterpret_cast<const char*>(data), size);
  HostCodePage windows1252;
  ListReader reader;
  Names names;
  FUZZ_CHECK(reader.parse(file.data(), file.size(), windows1252, &names));
  fuzz::Reading ansi;
  for (size_t i = 0; i < reader.sectionCount(); ++i)
    ansi.sections.push_back(utf8Of(reader.sectionName(i)));
  std::vector<fuzz::Query> queries;
  for (const fuzz::Query& query : names.queries) {
    char value[kTextSize];
    reader.read(query.first.c_str(), query.second.c_str(), value);
    ansi.values.push_back(utf8Of(value));
    queries.push_back({utf8Of(query.first), utf8Of(query.second)});
  }
  reader.clear();
  const fuzz::Reading unicode = fuzz::readAsUnicode(file, queries);
  FUZZ_CHECK(ansi.sections == unicode.sections);
  FUZZ_CHECK(ansi.values == unicode.values);
  return 0;
}

#endif
