// The .reg reader of the in-memory registry.
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/host/ansi_code_page.h"
#include "platform/host/host_files.h"
#include "platform/host/memory_registry.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

const char kHeader4[] = "REGEDIT4";
const char kHeader5[] = "Windows Registry Editor Version 5.00";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string trim(const std::string& text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number of 1 to 8 digits, all of text.
bool parseHexNumber(const std::string& text, uint32_t* number) {
  if (text.empty() || text.size() > 8) return false;
  uint32_t result = 0;
  for (char c : text) {
    int digit = hexDigit(c);
    if (digit < 0) return false;
    result = (result << 4) | static_cast<uint32_t>(digit);
  }
  *number = result;
  return true;
}

bool startsWithNoCase(const std::string& text, size_t at, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (at + i >= text.size()) return false;
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

bool isRootName(const std::string& name) {
  for (const char* root : {"hkey_local_machine", "hklm", "hkey_current_user",
                           "hkcu", "hkey_users", "hku"}) {
    if (name.size() == strlen(root) && startsWithNoCase(name, 0, root)) return true;
  }
  return false;
}

// The file's bytes as 8-bit ANSI text.
std::string decode(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // A dangling odd byte at the end is no character and is dropped.
    std::vector<uint16_t> units((bytes.size() - 2) / 2);
    for (size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<uint16_t>(
          static_cast<unsigned char>(bytes[2 + 2 * i]) |
          static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    }
    return utf16ToAnsi(units.data(), units.size());
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    return utf8ToAnsi(bytes.substr(3));
  }
  return bytes;
}

class RegTextReader {
 public:
  RegTextReader(MemoryRegistry& registry, const std::string& fileName)
      : registry_(registry), fileName_(fileName) {}

  bool read(const std::string& text, std::string* error);

 private:
  bool fail(const std::string& message) {
    error_ = fileName_ + ":" + std::to_string(line_) + ": " + message;
    return false;
  }
  bool readKeyLine(const std::string& line);
  bool readValueLine(const std::string& line);
  bool readQuoted(const std::string& line, size_t* at, std::string* text);
  bool readHexBytes(const std::string& text, std::vector<uint8_t>* bytes);

  MemoryRegistry& registry_;
  std::string fileName_;
  std::string error_;
  size_t line_ = 0;
  bool version5_ = false;
  bool inKey_ = false;
  std::string key_;
};

bool RegTextReader::read(const std::string& bytes, std::string* error) {
  std::string text = decode(bytes);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }

  line_ = 1;
  std::string header = trim(lines[0]);
  if (header == kHeader5) {
    version5_ = true;
  } else if (header != kHeader4) {
    fail("not a registry file: the first line must be \"" +
         std::string(kHeader4) + "\" or \"" + kHeader5 + "\"");
    if (error) *error = error_;
    return false;
  }

  bool ok = true;
  for (size_t i = 1; ok && i < lines.size(); ++i) {
    line_ = i + 1;
    std::string line = trim(lines[i]);
    if (line.empty() || line[0] == ';') continue;
    while (!line.empty() && line.back() == '\\' && line[0] != '[') {
      line.pop_back();
      if (i + 1 >= lines.size()) break;
      line += trim(lines[++i]);
    }
    if (line[0] == '[') {
      ok = readKeyLine(line);
    } else if (line[0] == '"' || line[0] == '@') {
      ok = readValueLine(line);
    } else {
      ok = fail("neither a key nor a value: " + line);
    }
  }
  if (!ok && error) *error = error_;
  return ok;
}

bool RegTextReader::readKeyLine(const std::string& line) {
  if (line.size() < 2 || line.back() != ']') {
    return fail("key line without its closing ']'");
  }
  std::string path = line.substr(1, line.size() - 2);
  bool remove = !path.empty() && path[0] == '-';
  if (remove) path.erase(0, 1);
  std::string root = path.substr(0, path.find('\\'));
  if (!isRootName(root)) return fail("unknown root key \"" + root + "\"");
  inKey_ = false;
  if (remove) {
    if (path.find_first_not_of('\\', root.size()) == std::string::npos) {
      return fail("a root key cannot be removed");
    }
    registry_.deleteKey(path);  // removing a key that is not there is no error
    return true;
  }
  registry_.createKey(path);
  inKey_ = true;
  key_ = path;
  return true;
}

bool RegTextReader::readQuoted(const std::string& line, size_t* at,
                               std::string* text) {
  // *at is on the opening quote.
  text->clear();
  for (size_t i = *at + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= line.size()) break;
      char next = line[++i];
      if (next != '\\' && next != '"') {
        return fail(std::string("unknown escape \\") + next + " in a string");
      }
      c = next;
    }
    *text += c;
  }
  return fail("string without its closing quote");
}

bool RegTextReader::readHexBytes(const std::string& text,
                                 std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (trim(text).empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = text.find(',', start);
    std::string item = trim(text.substr(start, end == std::string::npos
                                                   ? std::string::npos
                                                   : end - start));
    uint32_t byte = 0;
    if (item.size() > 2 || !parseHexNumber(item, &byte)) {
      return fail("bad hex byte \"" + item + "\"");
    }
    bytes->push_back(static_cast<uint8_t>(byte));
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool RegTextReader::readValueLine(const std::string& line) {
  if (!inKey_) return fail("value before any key");
  size_t at = 0;
  std::string name;
  if (line[0] == '@') {
    at = 1;
  } else if (!readQuoted(line, &at, &name)) {
    return false;
  }
  while (at < line.size() && isBlank(line[at])) ++at;
  if (at >= line.size() || line[at] != '=') return fail("'=' missing after the value name");
  ++at;
  while (at < line.size() && isBlank(line[at])) ++at;
  std::string data = trim(line.substr(at));

  if (data == "-") {
    registry_.deleteValue(key_, name);
    return true;
  }

  RegistryValue value;
  if (!data.empty() && data[0] == '"') {
    size_t end = 0;
    std::string text;
    if (!readQuoted(data, &end, &text)) return false;
    if (end != data.size()) return fail("text after the closing quote");
    value.type = kRegSz;
    value.data.assign(text.begin(), text.end());
    value.data.push_back(0);
  } else if (startsWithNoCase(data, 0, "dword:")) {
    uint32_t number = 0;
    if (!parseHexNumber(trim(data.substr(6)), &number)) {
      return fail("bad dword \"" + data.substr(6) + "\"");
    }
    value.type = kRegDword;
    for (int shift = 0; shift < 32; shift += 8) {
      value.data.push_back(static_cast<uint8_t>(number >> shift));
    }
  } else if (startsWithNoCase(data, 0, "hex:")) {
    value.type = kRegBinary;
    if (!readHexBytes(data.substr(4), &value.data)) return false;
  } else if (startsWithNoCase(data, 0, "hex(")) {
    size_t close = data.find(')');
    if (close == std::string::npos || close + 1 >= data.size() ||
        data[close + 1] != ':' ||
        !parseHexNumber(data.substr(4, close - 4), &value.type)) {
      return fail("bad value type in \"" + data + "\"");
    }
    if (!readHexBytes(data.substr(close + 2), &value.data)) return false;
    if (version5_ && isTextType(value.type)) {
      // Version 5 files hold text data as UTF-16LE; the ANSI calls see it
      // converted.
      if (value.data.size() % 2 != 0) {
        return fail("UTF-16 text data of an odd number of bytes");
      }
      std::vector<uint16_t> units(value.data.size() / 2);
      for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<uint16_t>(value.data[2 * i] |
                                         value.data[2 * i + 1] << 8);
      }
      std::string ansi = utf16ToAnsi(units.data(), units.size());
      value.data.assign(ansi.begin(), ansi.end());
    }
    // regedit ends text data that lack a terminator with one.
    if (isTextType(value.type) && !value.data.empty() && value.data.back() != 0) {
      value.data.push_back(0);
    }
  } else {
    return fail("unknown value data \"" + data + "\"");
  }
  registry_.setValue(key_, name, std::move(value));
  return true;
}

}  // namespace

bool MemoryRegistry::loadRegText(const std::string& text,
                                 const std::string& fileName,
                                 std::string* error) {
  RegTextReader reader(*this, fileName);
  return reader.read(text, error);
}

bool MemoryRegistry::loadRegFile(const std::string& path, std::string* error) {
  std::string bytes;
  bool readable = readWholeFile(path, &bytes);
  if (!readable) {
    if (error) *error = path + ": cannot read the file";
    return false;
  }
  return loadRegText(bytes, path, error);
}

QUORVEN_END_NAMESPACE
