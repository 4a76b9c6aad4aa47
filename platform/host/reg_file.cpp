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

using Text = std::u16string;

const char16_t kHeader4[] = u"REGEDIT4";
const char16_t kHeader5[] = u"Windows Registry Editor Version 5.00";

bool isBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r'; }

Text trim(const Text& text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

int hexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number of 1 to 8 digits, all of text.
bool parseHexNumber(const Text& text, uint32_t* number) {
  if (text.empty() || text.size() > 8) return false;
  uint32_t result = 0;
  for (char16_t c : text) {
    int digit = hexDigit(c);
    if (digit < 0) return false;
    result = (result << 4) | static_cast<uint32_t>(digit);
  }
  *number = result;
  return true;
}

bool startsWithNoCase(const Text& text, size_t at, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (at + i >= text.size()) return false;
    if (foldAsciiCase(text[at + i]) != static_cast<char16_t>(prefix[i]))
      return false;
  }
  return true;
}

bool isRootName(const Text& name) {
  for (const char* root : {"hkey_local_machine", "hklm", "hkey_current_user",
                           "hkcu", "hkey_users", "hku"}) {
    if (name.size() == strlen(root) && startsWithNoCase(name, 0, root)) return true;
  }
  return false;
}

// Text of the file in a message: a host text.
std::string shown(const Text& text) {
#if defined(QUORVEN_UNICODE)
  return utf16ToUtf8(text.data(), text.size());
#else
  return utf16ToAnsi(reinterpret_cast<const uint16_t*>(text.data()), text.size());
#endif
}

// Bytes of ANSI text (Windows-1252) in UTF-16.
Text ansiText(const unsigned char* bytes, size_t size) {
  Text text(size, u'\0');
  for (size_t i = 0; i < size; ++i) text[i] = ansiToUtf16(bytes[i]);
  return text;
}

// The file's text: UTF-16LE after its BOM, UTF-8 after its BOM, otherwise
// 8-bit text in the ANSI code page.
Text decode(const std::string& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    // A dangling odd byte at the end is no character and is dropped.
    Text units((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<char16_t>(data[2 + 2 * i] | data[3 + 2 * i] << 8);
    }
    return units;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    return utf8ToUtf16(bytes.substr(3));
  }
  return ansiText(data, bytes.size());
}

void appendUtf16le(const Text& text, std::vector<uint8_t>* bytes) {
  for (char16_t unit : text) {
    bytes->push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes->push_back(static_cast<uint8_t>(unit >> 8));
  }
}

}  // namespace

class MemoryRegistry::RegTextReader {
 public:
  RegTextReader(MemoryRegistry& registry, const std::string& fileName)
      : registry_(registry), fileName_(fileName) {}

  bool read(const std::string& bytes, std::string* error);

 private:
  bool fail(const std::string& message) {
    error_ = fileName_ + ":" + std::to_string(line_) + ": " + message;
    return false;
  }
  bool readKeyLine(const Text& line);
  bool readValueLine(const Text& line);
  bool readQuoted(const Text& line, size_t* at, Text* text);
  bool readHexBytes(const Text& text, std::vector<uint8_t>* bytes);

  MemoryRegistry& registry_;
  std::string fileName_;
  std::string error_;
  size_t line_ = 0;
  bool version5_ = false;
  bool inKey_ = false;
  Text key_;
};

bool MemoryRegistry::RegTextReader::read(const std::string& bytes,
                                         std::string* error) {
  Text text = decode(bytes);
  std::vector<Text> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == Text::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }

  line_ = 1;
  Text header = trim(lines[0]);
  if (header == kHeader5) {
    version5_ = true;
  } else if (header != kHeader4) {
    fail("not a registry file: the first line must be \"" + shown(kHeader4) +
         "\" or \"" + shown(kHeader5) + "\"");
    if (error) *error = error_;
    return false;
  }

  bool ok = true;
  for (size_t i = 1; ok && i < lines.size(); ++i) {
    line_ = i + 1;
    Text line = trim(lines[i]);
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
      ok = fail("neither a key nor a value: " + shown(line));
    }
  }
  if (!ok && error) *error = error_;
  return ok;
}

bool MemoryRegistry::RegTextReader::readKeyLine(const Text& line) {
  if (line.size() < 2 || line.back() != ']') {
    return fail("key line without its closing ']'");
  }
  Text path = line.substr(1, line.size() - 2);
  bool remove = !path.empty() && path[0] == '-';
  if (remove) path.erase(0, 1);
  Text root = path.substr(0, path.find(u'\\'));
  if (!isRootName(root)) return fail("unknown root key \"" + shown(root) + "\"");
  inKey_ = false;
  if (remove) {
    if (path.find_first_not_of(u'\\', root.size()) == Text::npos) {
      return fail("a root key cannot be removed");
    }
    registry_.removeKey(path);  // removing a key that is not there is no error
    return true;
  }
  registry_.makeKey(path);
  inKey_ = true;
  key_ = path;
  return true;
}

bool MemoryRegistry::RegTextReader::readQuoted(const Text& line, size_t* at,
                                               Text* text) {
  // *at is on the opening quote.
  text->clear();
  for (size_t i = *at + 1; i < line.size(); ++i) {
    char16_t c = line[i];
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= line.size()) break;
      char16_t next = line[++i];
      if (next != '\\' && next != '"') {
        return fail("unknown escape \\" + shown(Text(1, next)) + " in a string");
      }
      c = next;
    }
    *text += c;
  }
  return fail("string without its closing quote");
}

bool MemoryRegistry::RegTextReader::readHexBytes(const Text& text,
                                                 std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (trim(text).empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = text.find(u',', start);
    Text item = trim(text.substr(start, end == Text::npos ? Text::npos
                                                          : end - start));
    uint32_t byte = 0;
    if (item.size() > 2 || !parseHexNumber(item, &byte)) {
      return fail("bad hex byte \"" + shown(item) + "\"");
    }
    bytes->push_back(static_cast<uint8_t>(byte));
    if (end == Text::npos) return true;
    start = end + 1;
  }
}

bool MemoryRegistry::RegTextReader::readValueLine(const Text& line) {
  if (!inKey_) return fail("value before any key");
  size_t at = 0;
  Text name;
  if (line[0] == '@') {
    at = 1;
  } else if (!readQuoted(line, &at, &name)) {
    return false;
  }
  while (at < line.size() && isBlank(line[at])) ++at;
  if (at >= line.size() || line[at] != '=') return fail("'=' missing after the value name");
  ++at;
  while (at < line.size() && isBlank(line[at])) ++at;
  Text data = trim(line.substr(at));

  if (data == u"-") {
    registry_.removeValue(key_, name);
    return true;
  }

  // Text data are kept as UTF-16LE.
  RegistryValue value;
  if (!data.empty() && data[0] == '"') {
    size_t end = 0;
    Text text;
    if (!readQuoted(data, &end, &text)) return false;
    if (end != data.size()) return fail("text after the closing quote");
    value.type = kRegSz;
    appendUtf16le(text + u'\0', &value.data);
  } else if (startsWithNoCase(data, 0, "dword:")) {
    uint32_t number = 0;
    if (!parseHexNumber(trim(data.substr(6)), &number)) {
      return fail("bad dword \"" + shown(data.substr(6)) + "\"");
    }
    value.type = kRegDword;
    for (int shift = 0; shift < 32; shift += 8) {
      value.data.push_back(static_cast<uint8_t>(number >> shift));
    }
  } else if (startsWithNoCase(data, 0, "hex:")) {
    value.type = kRegBinary;
    if (!readHexBytes(data.substr(4), &value.data)) return false;
  } else if (startsWithNoCase(data, 0, "hex(")) {
    size_t close = data.find(u')');
    if (close == Text::npos || close + 1 >= data.size() ||
        data[close + 1] != ':' ||
        !parseHexNumber(data.substr(4, close - 4), &value.type)) {
      return fail("bad value type in \"" + shown(data) + "\"");
    }
    if (!readHexBytes(data.substr(close + 2), &value.data)) return false;
    if (isTextType(value.type)) {
      // Version 5 files hold text data as UTF-16LE; a REGEDIT4 file holds
      // ANSI text, which the import converts.
      if (version5_ && value.data.size() % 2 != 0) {
        return fail("UTF-16 text data of an odd number of bytes");
      }
      if (!version5_) {
        Text text = ansiText(value.data.data(), value.data.size());
        value.data.clear();
        appendUtf16le(text, &value.data);
      }
      // regedit ends text data that lack a terminator with one.
      size_t size = value.data.size();
      if (size > 0 && (value.data[size - 2] != 0 || value.data[size - 1] != 0)) {
        value.data.push_back(0);
        value.data.push_back(0);
      }
    }
  } else {
    return fail("unknown value data \"" + shown(data) + "\"");
  }
  registry_.storeValue(key_, name, std::move(value));
  return true;
}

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
