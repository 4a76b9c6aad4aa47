// Compares our list reader with the system's GetPrivateProfileStringA on one
// list file: every read that either of them could answer differently.
//
//   ini_diff [--all] LIST [QUERIES]
//
// The reads tried: every section name that either reader knows (plus the
// empty one), crossed with every key name that either knows, each name also
// in swapped letter case and wrapped in blanks; then the reads in QUERIES,
// one "section|key" a line, where \xHH stands for a byte, \| for '|' and
// \\ for '\'; lines starting with '#' are comments. Both readers get a
// zero-filled 260-byte buffer; all 260 bytes must agree. The sections that
// our reader lists must be the system's, each name once, in file order.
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

namespace quorven {

namespace {

// The code page of the system's INI reader.
class ConsoleCodePage final : public CodePage {
 public:
  bool isLeadByte(unsigned char c) override { return IsDBCSLeadByte(c) != 0; }
  size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                    size_t outSize) override {
    if (count == 0 || outSize == 0) return 0;
    int written = WideCharToMultiByte(
        CP_ACP, 0, reinterpret_cast<const WCHAR*>(wide), static_cast<int>(count),
        out, static_cast<int>(outSize), nullptr, nullptr);
    return written > 0 ? static_cast<size_t>(written) : 0;
  }
};

ConsoleCodePage consoleCodePage;

}  // namespace

}  // namespace quorven

namespace {

using quorven::ListObserver;
using quorven::ListReader;

struct NameCollector final : ListObserver {
  void onSection(int, const char* name, size_t length) override {
    sections.emplace_back(name, length);
  }
  void onKey(int, const char* name, size_t nameLength, const char*,
             size_t) override {
    keys.emplace_back(name, nameLength);
  }
  void onOtherLine(int, const char* text, size_t length) override {
    keys.emplace_back(text, length);
  }
  std::vector<std::string> sections;
  std::vector<std::string> keys;
};

std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '\\' || c == '"') {
      char hex[8];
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

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      out += text[++i];
    } else {
      out += text[i];
    }
  }
  return out;
}

// "section|key" with the escapes above; false for a line without '|'.
bool splitQuery(const std::string& line, std::string* section, std::string* key) {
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

// A list of zero-terminated names ending with an empty one.
std::vector<std::string> splitNames(const char* block) {
  std::vector<std::string> names;
  for (const char* p = block; *p; p += strlen(p) + 1) names.emplace_back(p);
  return names;
}

// Names as the system compares them: A-Z without regard to case, every
// other character (a double-byte one whole) exactly.
bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x == y && IsDBCSLeadByte(x) && i + 1 < a.size()) {
      ++i;
      if (a[i] != b[i]) return false;
    } else if (x != y && (x > 0x7F || y > 0x7F || tolower(x) != tolower(y))) {
      return false;
    }
  }
  return true;
}

std::string swappedCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  }
  return text;
}

void addVariants(std::set<std::string>* names, const std::string& name) {
  names->insert(name);
  names->insert(swappedCase(name));
  names->insert(" \t" + name + "\x1A ");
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
  char path[MAX_PATH];
  if (!GetFullPathNameA(argv[first], MAX_PATH, path, nullptr)) return 2;
  std::string data;
  if (!readWhole(path, &data)) {
    fprintf(stderr, "ini_diff: cannot read %s\n", path);
    return 2;
  }
  ListReader reader;
  NameCollector collected;
  if (!reader.parse(data.data(), data.size(), quorven::consoleCodePage, &collected)) {
    fprintf(stderr, "ini_diff: out of memory\n");
    return 2;
  }

  static char block[1 << 20];
  memset(block, 0, sizeof block);
  GetPrivateProfileSectionNamesA(block, sizeof block, path);
  std::vector<std::string> systemSections = splitNames(block);

  std::set<std::string> sections;
  std::set<std::string> keys;
  addVariants(&sections, "");
  addVariants(&keys, "");
  for (const std::string& name : systemSections) {
    addVariants(&sections, name);
    memset(block, 0, sizeof block);
    GetPrivateProfileStringA(name.c_str(), nullptr, nullptr, block, sizeof block, path);
    for (const std::string& key : splitNames(block)) addVariants(&keys, key);
  }
  memset(block, 0, sizeof block);
  GetPrivateProfileStringA("", nullptr, nullptr, block, sizeof block, path);
  for (const std::string& key : splitNames(block)) addVariants(&keys, key);
  for (const std::string& name : collected.sections) addVariants(&sections, name);
  for (const std::string& key : collected.keys) addVariants(&keys, key);

  std::vector<std::pair<std::string, std::string>> queries;
  for (const std::string& section : sections)
    for (const std::string& key : keys) queries.emplace_back(section, key);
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
      std::string section, key;
      if (!splitQuery(line, &section, &key)) {
        fprintf(stderr, "ini_diff: no '|' in query %s\n", line.c_str());
        return 2;
      }
      queries.emplace_back(section, key);
    }
  }

  int mismatches = 0;
  for (const auto& query : queries) {
    char expected[260];
    char actual[260];
    memset(expected, 0, sizeof expected);
    memset(actual, 0, sizeof actual);
    GetPrivateProfileStringA(query.first.c_str(), query.second.c_str(), nullptr,
                             expected, sizeof expected, path);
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
  // them. In a UTF-8 or UTF-16 file, a section that the system lists but
  // under whose name it finds no key may be one that no ANSI name reaches;
  // ours may leave it out.
  bool wideFile = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ||
                  data.compare(0, 2, "\xFF\xFE") == 0 ||
                  data.compare(0, 2, "\xFE\xFF") == 0;
  std::vector<std::string> expectedSections;
  for (const std::string& name : systemSections) {
    bool seen = false;
    for (const std::string& earlier : expectedSections) seen = seen || sameName(earlier, name);
    if (seen) continue;
    memset(block, 0, sizeof block);
    DWORD found = GetPrivateProfileSectionA(name.c_str(), block, sizeof block, path);
    if (wideFile && found == 0 && !reader.hasSection(name.c_str())) continue;
    expectedSections.push_back(name);
  }
  std::vector<std::string> ourSections;
  for (size_t i = 0; i < reader.sectionCount(); ++i)
    ourSections.emplace_back(reader.sectionName(i));
  if (ourSections != expectedSections) {
    ++mismatches;
    printf("DIFFERENT sections: system");
    for (const std::string& name : expectedSections) printf(" %s", shown(name).c_str());
    printf("; ours");
    for (const std::string& name : ourSections) printf(" %s", shown(name).c_str());
    printf("\n");
  }
  for (const std::string& name : ourSections) {
    if (!reader.hasSection(name.c_str()) || !reader.hasSection(swappedCase(name).c_str())) {
      ++mismatches;
      printf("DIFFERENT hasSection(%s) is false for a listed section\n", shown(name).c_str());
    }
  }

  printf("%s: code page %u, %zu reads, %zu sections, %d disagreements\n",
         argv[first], GetACP(), queries.size(), ourSections.size(), mismatches);
  reader.clear();
  return mismatches ? 1 : 0;
}
