// Compares our list reader with the system's GetPrivateProfileStringA on one
// list file: every read that either of them could answer differently. Built
// also as a Unicode program (ini_diff_unicode, QUORVEN_UNICODE), it compares
// the Unicode flavours' reader with GetPrivateProfileStringW.
//
//   ini_diff [--all] LIST [QUERIES]
//
// The reads tried: every section name that either reader knows (plus the
// empty one), crossed with every key name that either knows, each name also
// in swapped letter case (of A-Z, of A-Z outside double-byte characters,
// in the Unicode program also of letters beyond ASCII) and wrapped in
// blanks; then the reads in QUERIES, one "section|key"
// a line, where \xHH stands for a byte, \| for '|' and \\ for '\' (and in
// the Unicode program \uHHHH for a UTF-16 unit; the bytes of a line are
// text in the code page); lines starting with '#' are comments. Both readers
// get a zero-filled buffer of 260 characters; all 260 must agree. The
// sections that our reader lists must be the system's, each name once, in
// file order.
//
// --all prints every read, not just the disagreements.
// Exit status: 0 all agree; 1 a disagreement; 2 bad usage or unreadable file.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "list/list_reader.h"
#include "platform/code_page.h"
#include "platform/win32/win32_backend.h"

namespace quorven {

namespace {

// The code page of the system's INI reader: the DLL's own.
Win32CodePage consoleCodePage;

}  // namespace

}  // namespace quorven

namespace {

using quorven::Char;
using quorven::ListObserver;
using quorven::ListReader;
using Text = std::basic_string<Char>;
constexpr bool kUnicodeUnits = quorven::kUnicode;

// The system's INI functions in the program's character type.
#if defined(QUORVEN_UNICODE)
const auto ProfileString = GetPrivateProfileStringW;
const auto ProfileSection = GetPrivateProfileSectionW;
const auto ProfileSectionNames = GetPrivateProfileSectionNamesW;
#else
const auto ProfileString = GetPrivateProfileStringA;
const auto ProfileSection = GetPrivateProfileSectionA;
const auto ProfileSectionNames = GetPrivateProfileSectionNamesA;
#endif

struct NameCollector final : ListObserver {
  void onSection(int, int, const Char* name, size_t length) override {
    sections.emplace_back(name, length);
  }
  void onKey(int, int, const Char* name, size_t nameLength, int, const Char*,
             size_t) override {
    keys.emplace_back(name, nameLength);
  }
  void onOtherLine(int, int, const Char* text, size_t length) override {
    keys.emplace_back(text, length);
  }
  std::vector<Text> sections;
  std::vector<Text> keys;
};

// A text for the report: ASCII as it is, other bytes as \xHH, other UTF-16
// units as \uHHHH.
std::string shown(const Text& text) {
  std::string out;
  for (Char ch : text) {
    unsigned c = kUnicodeUnits ? static_cast<unsigned>(ch)
                               : static_cast<unsigned char>(ch);
    char hex[8];
    if (c > 0xFF) {
      snprintf(hex, sizeof hex, "\\u%04X", c);
      out += hex;
    } else if (c < 0x20 || c >= 0x7F || c == '\\' || c == '"') {
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return "\"" + out + "\"";
}

bool readWhole(const char* path, std::string* data) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) data->append(chunk, got);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

// Text in the code page as the program's text.
Text fromAnsi(const std::string& ansi) {
#if defined(QUORVEN_UNICODE)
  Text wide(ansi.size(), 0);
  if (ansi.empty()) return wide;
  int written = MultiByteToWideChar(CP_ACP, 0, ansi.data(),
                                    static_cast<int>(ansi.size()), &wide[0],
                                    static_cast<int>(wide.size()));
  wide.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return wide;
#else
  return ansi;
#endif
}

// The escapes of a query: runs of bytes become text in the code page, and
// in the Unicode program \uHHHH a unit.
Text unescape(const std::string& text) {
  Text out;
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      bytes += static_cast<char>(strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else if (kUnicodeUnits && text[i] == '\\' && i + 5 < text.size() &&
               text[i + 1] == 'u') {
      out += fromAnsi(bytes);
      bytes.clear();
      out += static_cast<Char>(strtoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
      i += 5;
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      bytes += text[++i];
    } else {
      bytes += text[i];
    }
  }
  return out + fromAnsi(bytes);
}

// "section|key" with the escapes above; false for a line without '|'.
bool splitQuery(const std::string& line, Text* section, Text* key) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|') {
      *section = unescape(line.substr(0, i));
      *key = unescape(line.substr(i + 1));
      return true;
    }
  }
  return false;
}

size_t length(const Char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// A list of zero-terminated names ending with an empty one.
std::vector<Text> splitNames(const Char* block) {
  std::vector<Text> names;
  for (const Char* p = block; *p; p += length(p) + 1) names.emplace_back(p);
  return names;
}

// Names as our reader compares them: A-Z without regard to case, every
// other character (a double-byte one whole) exactly.
bool sameName(const Text& a, const Text& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned x = kUnicodeUnits ? static_cast<unsigned>(a[i])
                               : static_cast<unsigned char>(a[i]);
    unsigned y = kUnicodeUnits ? static_cast<unsigned>(b[i])
                               : static_cast<unsigned char>(b[i]);
    if (!kUnicodeUnits && x == y && IsDBCSLeadByte(static_cast<BYTE>(x)) &&
        i + 1 < a.size()) {
      ++i;
      if (a[i] != b[i]) return false;
    } else if (x != y && (x > 0x7F || y > 0x7F || tolower(x) != tolower(y))) {
      return false;
    }
  }
  return true;
}

// A-Z and a-z swapped; with wholeCharacters, not in the trail byte of a
// double-byte character, so that the text names the same characters.
Text swappedCase(Text text, bool wholeCharacters = false) {
  for (size_t i = 0; i < text.size(); ++i) {
    Char& c = text[i];
    if (!kUnicodeUnits && wholeCharacters &&
        IsDBCSLeadByte(static_cast<BYTE>(c))) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<Char>(c - 32);
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<Char>(c + 32);
    }
  }
  return text;
}

#if defined(QUORVEN_UNICODE)
// Every letter in the other case, as the system maps it: é and É, Ω and ω.
Text swappedUnicodeCase(Text text) {
  for (Char& c : text) {
    WCHAR one[2] = {c, 0};
    if (IsCharUpperW(c)) {
      CharLowerBuffW(one, 1);
    } else if (IsCharLowerW(c)) {
      CharUpperBuffW(one, 1);
    }
    c = one[0];
  }
  return text;
}
#endif

void addVariants(std::set<Text>* names, const Text& name) {
  names->insert(name);
  names->insert(swappedCase(name));
  names->insert(swappedCase(name, true));
#if defined(QUORVEN_UNICODE)
  names->insert(swappedUnicodeCase(name));
#endif
  names->insert(fromAnsi(" \t") + name + fromAnsi("\x1A "));
}

}  // namespace

int main(int argc, char** argv) {
  bool all = false;
  int first = 1;
  if (argc > 1 && strcmp(argv[1], "--all") == 0) {
    all = true;
    first = 2;
  }
  if (argc - first < 1 || argc - first > 2) {
    fprintf(stderr, "usage: ini_diff [--all] LIST [QUERIES]\n");
    return 2;
  }
  char fullPath[MAX_PATH];
  if (!GetFullPathNameA(argv[first], MAX_PATH, fullPath, nullptr)) return 2;
  const Text path = fromAnsi(fullPath);
  std::string data;
  if (!readWhole(fullPath, &data)) {
    fprintf(stderr, "ini_diff: cannot read %s\n", fullPath);
    return 2;
  }
  ListReader reader;
  NameCollector collected;
  if (!reader.parse(data.data(), data.size(), quorven::consoleCodePage, &collected)) {
    fprintf(stderr, "ini_diff: out of memory\n");
    return 2;
  }

  static Char block[1 << 20];
  const DWORD blockSize = sizeof block / sizeof block[0];
  memset(block, 0, sizeof block);
  ProfileSectionNames(block, blockSize, path.c_str());
  std::vector<Text> systemSections = splitNames(block);

  std::set<Text> sections;
  std::set<Text> keys;
  addVariants(&sections, Text());
  addVariants(&keys, Text());
  for (const Text& name : systemSections) {
    addVariants(&sections, name);
    memset(block, 0, sizeof block);
    ProfileString(name.c_str(), nullptr, nullptr, block, blockSize, path.c_str());
    for (const Text& key : splitNames(block)) addVariants(&keys, key);
  }
  memset(block, 0, sizeof block);
  ProfileString(Text().c_str(), nullptr, nullptr, block, blockSize, path.c_str());
  for (const Text& key : splitNames(block)) addVariants(&keys, key);
  for (const Text& name : collected.sections) addVariants(&sections, name);
  for (const Text& key : collected.keys) addVariants(&keys, key);

  std::vector<std::pair<Text, Text>> queries;
  for (const Text& section : sections)
    for (const Text& key : keys) queries.emplace_back(section, key);
  if (argc - first == 2) {
    std::string text;
    if (!readWhole(argv[first + 1], &text)) {
      fprintf(stderr, "ini_diff: cannot read %s\n", argv[first + 1]);
      return 2;
    }
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      Text section, key;
      if (!splitQuery(line, &section, &key)) {
        fprintf(stderr, "ini_diff: no '|' in query %s\n", line.c_str());
        return 2;
      }
      queries.emplace_back(section, key);
    }
  }

  int mismatches = 0;
  for (const auto& query : queries) {
    Char expected[260];
    Char actual[260];
    memset(expected, 0, sizeof expected);
    memset(actual, 0, sizeof actual);
    ProfileString(query.first.c_str(), query.second.c_str(), nullptr, expected,
                  260, path.c_str());
    reader.read(query.first.c_str(), query.second.c_str(), actual);
    bool same = memcmp(expected, actual, sizeof expected) == 0;
    if (!same) ++mismatches;
    if (!same || all) {
      printf("%s [%s] %s: system %s, ours %s\n", same ? "same" : "DIFFERENT",
             shown(query.first).c_str(), shown(query.second).c_str(),
             shown(expected).c_str(), shown(actual).c_str());
    }
  }

  // The first section of each name, in file order, as our reader lists
  // them. In a UTF-8 or UTF-16 file read in ANSI, a section that the
  // system lists but under whose name it finds no key may be one that no
  // ANSI name reaches; ours may leave it out. In UTF-16 every name reaches.
  bool wideFile = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ||
                  data.compare(0, 2, "\xFF\xFE") == 0 ||
                  data.compare(0, 2, "\xFE\xFF") == 0;
  std::vector<Text> expectedSections;
  for (const Text& name : systemSections) {
    bool seen = false;
    for (const Text& earlier : expectedSections) seen = seen || sameName(earlier, name);
    if (seen) continue;
    memset(block, 0, sizeof block);
    DWORD found = ProfileSection(name.c_str(), block, blockSize, path.c_str());
    if (!kUnicodeUnits && wideFile && found == 0 && !reader.hasSection(name.c_str()))
      continue;
    expectedSections.push_back(name);
  }
  std::vector<Text> ourSections;
  for (size_t i = 0; i < reader.sectionCount(); ++i)
    ourSections.emplace_back(reader.sectionName(i));
  if (ourSections != expectedSections) {
    ++mismatches;
    printf("DIFFERENT sections: system");
    for (const Text& name : expectedSections) printf(" %s", shown(name).c_str());
    printf("; ours");
    for (const Text& name : ourSections) printf(" %s", shown(name).c_str());
    printf("\n");
  }
  for (const Text& name : ourSections) {
    if (!reader.hasSection(name.c_str()) ||
        !reader.hasSection(swappedCase(name, true).c_str())) {
      ++mismatches;
      printf("DIFFERENT hasSection(%s) is false for a listed section\n", shown(name).c_str());
    }
  }

  printf("%s: %s, code page %u, %zu reads, %zu sections, %d disagreements\n",
         argv[first], kUnicodeUnits ? "UTF-16" : "ANSI", GetACP(),
         queries.size(), ourSections.size(), mismatches);
  reader.clear();
  return mismatches ? 1 : 0;
}
