// The list reader on any bytes, in every decoding. The first byte picks
// the byte order mark put in front of the rest (none: ANSI text; UTF-16LE,
// UTF-16BE, UTF-8) and, in the ANSI core, the code page: Windows-1252 or
// one with lead bytes. Every line the observer is told of is looked up
// again through read().
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "list/list_reader.h"
#include "platform/host/host_code_page.h"
#include "tests/unit/code_pages.h"

namespace quorven {
namespace {

using Text = std::basic_string<Char>;

struct KeySeen {
  Text section;  // the section it lies in as a read names it
  Text name;
};

class Lines final : public ListObserver {
 public:
  void onSection(int line, int column, const Char* name,
                 size_t length) override {
    seeLine(line);
    FUZZ_CHECK(column >= 1);
    FUZZ_CHECK(name[length] == 0);
    section_.assign(name, length);
  }
  void onKey(int line, int column, const Char* name, size_t nameLength,
             int valueColumn, const Char* value, size_t valueLength) override {
    seeLine(line);
    // The value begins after the name and its '='.
    FUZZ_CHECK(column >= 1 && valueColumn > column);
    FUZZ_CHECK(name[nameLength] == 0 && value[valueLength] == 0);
    keys.push_back({section_, Text(name, nameLength)});
  }
  void onOtherLine(int line, int column, const Char* text,
                   size_t length) override {
    seeLine(line);
    FUZZ_CHECK(column >= 1);
    FUZZ_CHECK(text[length] == 0);
    keys.push_back({section_, Text(text, length)});
  }

  std::vector<KeySeen> keys;

 private:
  void seeLine(int line) {
    FUZZ_CHECK(line > lastLine_);
    lastLine_ = line;
  }
  int lastLine_ = 0;
  Text section_;
};

const char* const kMarks[4] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};

void readAll(const ListReader& reader, const Lines& lines, bool doubleByte) {
  Char value[kTextSize];
  for (const KeySeen& key : lines.keys) {
    reader.read(key.section.c_str(), key.name.c_str(), value);
    FUZZ_CHECK(textLength(value, kTextSize) <= kTextLimit);
  }
  size_t count = reader.sectionCount();
  for (size_t i = 0; i < count; ++i) {
    const Char* name = reader.sectionName(i);
    const size_t length = textLength(name);
    FUZZ_CHECK(length > 0);
    // A name finds its section, unless the name asked for loses a blank at
    // its end: one before a NUL ("[a \0]" is section "a "), or a trail
    // byte that is one.
    const Char last = name[length - 1];
    if (!doubleByte && last != ' ' && !(last >= 0x09 && last <= 0x0D) &&
        last != 0x1A) {
      FUZZ_CHECK(reader.hasSection(name));
    }
  }
  FUZZ_CHECK(textLength(reader.sectionName(count)) == 0);
}

}  // namespace
}  // namespace quorven

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorven;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string file = kMarks[mode & 3];
  file.append(reinterpret_cast<const char*>(data + 1), size - 1);

  HostCodePage windows1252;
#if defined(QUORVEN_UNICODE)
  CodePage& codePage = windows1252;
  const bool doubleByte = false;
#else
  DoubleByteCodePage shiftJis(windows1252);
  const bool doubleByte = (mode & 4) != 0;
  CodePage& codePage =
      doubleByte ? static_cast<CodePage&>(shiftJis) : windows1252;
#endif
  ListReader reader;
  Lines lines;
  FUZZ_CHECK(reader.parse(file.data(), file.size(), codePage, &lines));
  readAll(reader, lines, doubleByte);
  // The checks parse without an observer: the same lists must come out.
  ListReader quiet;
  FUZZ_CHECK(quiet.parse(file.data(), file.size(), codePage));
  FUZZ_CHECK(quiet.sectionCount() == reader.sectionCount());
  Char a[kTextSize];
  Char b[kTextSize];
  for (const KeySeen& key : lines.keys) {
    reader.read(key.section.c_str(), key.name.c_str(), a);
    quiet.read(key.section.c_str(), key.name.c_str(), b);
    FUZZ_CHECK(sameText(a, b));
  }
  quiet.clear();
  reader.clear();
  return 0;
}
