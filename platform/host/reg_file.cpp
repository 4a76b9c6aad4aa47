// The .reg reader of the in-memory registry.
#include <string.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "platform/host/ansi_code_page.h"
#include "platform/host/host_files.h"
#include "platform/host/memory_registry.h"
#include "platform/host/registry_names.h"
#include "platform/host/registry_tree.h"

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

// Text of the file in a message: a host text.
std::string shown(const Text& text) { return hostTextOfWide(text); }

// Bytes of ANSI text (Windows-1252) in UTF-16.
Text ansiText(const unsigned char* bytes, size_t size) {
  Text text(size, u'\0');
  for (size_t i = 0; i < size; ++i) text[i] = ansiToUtf16(bytes[i]);
  return text;
}

// How the file's bytes encode its text: UTF-16LE after its BOM, UTF-8
// after its BOM, otherwise 8-bit text in the ANSI code page.
enum class Encoding { Unknown, Ansi, Utf8, Utf16 };

// One line's bytes (without its line feed) as text.
Text decodeLine(Encoding encoding, const char* bytes, size_t size) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  switch (encoding) {
    case Encoding::Utf16: {
      Text units(size / 2, u'\0');
      for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
      }
      return units;
    }
    case Encoding::Utf8:
      return utf8ToUtf16(std::string(bytes, size));
    case Encoding::Ansi:
    case Encoding::Unknown:
      break;
  }
  return ansiText(data, size);
}

}  // namespace

// Reads a .reg file as its bytes come, a piece at a time: each line is
// decoded and read when its line feed arrives, so no more than a line of the
// file is held beside the registry it makes.
class MemoryRegistry::RegTextReader {
 public:
  RegTextReader(MemoryRegistry& registry, const std::string& fileName)
      : registry_(registry), fileName_(fileName) {}

  // The next piece of the file; false once the file is found bad (the rest
  // need not come).
  bool take(const char* bytes, size_t size);
  // After the last piece: true when the file was good; *error otherwise.
  bool finish(std::string* error);

 private:
  bool fail(const std::string& message) {
    if (ok_) error_ = fileName_ + ":" + std::to_string(line_) + ": " + message;
    ok_ = false;
    return false;
  }
  void chooseEncoding();
  void split(const char* bytes, size_t size);
  void takeLine(const char* bytes, size_t size);
  void readLine(const Text& line);
  bool readKeyLine(const Text& line);
  bool readValueLine(const Text& line);
  bool readQuoted(const Text& line, size_t* at, Text* text);
  bool readHexBytes(const Text& text, std::vector<uint8_t>* bytes);

  MemoryRegistry& registry_;
  std::string fileName_;
  std::string error_;
  bool ok_ = true;
  Encoding encoding_ = Encoding::Unknown;
  // The bytes of a line whose line feed has not come yet; at the start,
  // those that the encoding is told by.
  std::string pending_;
  size_t lines_ = 0;  // the lines of the file read so far
  size_t line_ = 0;   // where the line being read began, for messages
  // A line that ends with a backslash, and those that continue it.
  bool continued_ = false;
  Text joined_;
  bool version5_ = false;
  KeyPtr key_;  // the key of the last key line; none before, or after a removal
};

void MemoryRegistry::RegTextReader::chooseEncoding() {
  const auto* data = reinterpret_cast<const unsigned char*>(pending_.data());
  if (pending_.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    encoding_ = Encoding::Utf16;
    pending_.erase(0, 2);
  } else if (pending_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    encoding_ = Encoding::Utf8;
    pending_.erase(0, 3);
  } else {
    encoding_ = Encoding::Ansi;
  }
}

bool MemoryRegistry::RegTextReader::take(const char* bytes, size_t size) {
  if (encoding_ == Encoding::Unknown) {
    // The longest byte order mark has three bytes.
    const size_t wanted = std::min(size, 3 - pending_.size());
    pending_.append(bytes, wanted);
    bytes += wanted;
    size -= wanted;
    if (pending_.size() < 3) return true;
    chooseEncoding();
    std::string start;
    start.swap(pending_);
    split(start.data(), start.size());
  }
  if (ok_) split(bytes, size);
  return ok_;
}

// Each line ends at a line feed: a byte in an 8-bit or UTF-8 file, a
// UTF-16 unit in a UTF-16 file.
void MemoryRegistry::RegTextReader::split(const char* bytes, size_t size) {
  const size_t unit = encoding_ == Encoding::Utf16 ? 2 : 1;
  size_t start = 0;
  if (unit == 2 && pending_.size() % 2 == 1 && size > 0) {
    // The second half of a unit that the last piece cut.
    pending_ += bytes[0];
    start = 1;
    if (pending_.compare(pending_.size() - 2, 2, "\n\0", 2) == 0) {
      takeLine(pending_.data(), pending_.size() - 2);
      pending_.clear();
    }
  }
  for (size_t at = start; ok_ && at + unit <= size; at += unit) {
    if (unit == 1) {
      const void* feed = memchr(bytes + at, '\n', size - at);
      if (!feed) break;
      at = static_cast<size_t>(static_cast<const char*>(feed) - bytes);
    } else if (bytes[at] != '\n' || bytes[at + 1] != 0) {
      continue;
    }
    if (pending_.empty()) {
      takeLine(bytes + start, at - start);
    } else {
      pending_.append(bytes + start, at - start);
      takeLine(pending_.data(), pending_.size());
      pending_.clear();
    }
    start = at + unit;
  }
  if (ok_) pending_.append(bytes + start, size - start);
}

bool MemoryRegistry::RegTextReader::finish(std::string* error) {
  if (encoding_ == Encoding::Unknown) {
    chooseEncoding();
    std::string start;
    start.swap(pending_);
    split(start.data(), start.size());
  }
  if (ok_) {
    // What follows the last line feed is a line too, the empty one after
    // a file's final line feed included. A dangling odd byte of a UTF-16
    // file is no character and is dropped.
    size_t size = pending_.size();
    if (encoding_ == Encoding::Utf16) size -= size % 2;
    takeLine(pending_.data(), size);
    pending_.clear();
  }
  if (ok_ && continued_) readLine(joined_);  // the file ended it
  if (!ok_ && error) *error = error_;
  return ok_;
}

void MemoryRegistry::RegTextReader::takeLine(const char* bytes, size_t size) {
  ++lines_;
  Text line = trim(decodeLine(encoding_, bytes, size));
  if (lines_ == 1) {
    line_ = 1;
    if (line == kHeader5) {
      version5_ = true;
    } else if (line != kHeader4) {
      fail("not a registry file: the first line must be \"" + shown(kHeader4) +
           "\" or \"" + shown(kHeader5) + "\"");
    }
    return;
  }
  if (continued_) {
    joined_ += line;
  } else {
    if (line.empty() || line[0] == ';') return;
    line_ = lines_;
    joined_ = std::move(line);
  }
  // A trailing backslash continues a line, but for a key line.
  continued_ = !joined_.empty() && joined_.back() == '\\' && joined_[0] != '[';
  if (continued_) {
    joined_.pop_back();
  } else {
    readLine(joined_);
  }
}

void MemoryRegistry::RegTextReader::readLine(const Text& line) {
  continued_ = false;
  if (line[0] == '[') {
    readKeyLine(line);
  } else if (line[0] == '"' || line[0] == '@') {
    readValueLine(line);
  } else {
    fail("neither a key nor a value: " + shown(line));
  }
}

bool MemoryRegistry::RegTextReader::readKeyLine(const Text& line) {
  if (line.size() < 2 || line.back() != ']') {
    return fail("key line without its closing ']'");
  }
  Text path = line.substr(1, line.size() - 2);
  bool remove = !path.empty() && path[0] == '-';
  if (remove) path.erase(0, 1);
  RegRoot root;
  PathNames names;
  if (!RegistryTree::splitFullPath(path, &root, &names)) {
    return fail("unknown root key \"" + shown(path.substr(0, path.find(u'\\'))) +
                "\"");
  }
  key_.reset();
  if (remove) {
    if (names.empty()) return fail("a root key cannot be removed");
    registry_.tree_.remove(root, names);  // removing a key that is not there is no error
    return true;
  }
  key_ = *registry_.tree_.walk(root, names, RegistryTree::Walk::Create);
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
  if (!key_) return fail("value before any key");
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
    key_->removeValue(name);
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
  key_->setValue(name, value.type, value.data);
  return true;
}

bool MemoryRegistry::loadRegText(const std::string& text,
                                 const std::string& fileName,
                                 std::string* error) {
  RegTextReader reader(*this, fileName);
  reader.take(text.data(), text.size());
  return reader.finish(error);
}

bool MemoryRegistry::loadRegFile(const std::string& path, std::string* error) {
  RegTextReader reader(*this, path);
  const FileRead read = readRegularFileInPieces(
      path,
      [&reader](const char* piece, size_t size) {
        return reader.take(piece, size);
      },
      kRegFileMostBytes);
  if (read == FileRead::TooLarge) {
    if (error) {
      *error = path + ": it has more than " + std::to_string(kRegFileMostBytes) +
               " bytes, the most that a registry file may have";
    }
    return false;
  }
  if (read != FileRead::Done) {
    if (error) *error = path + ": cannot read the file";
    return false;
  }
  return reader.finish(error);
}

QUORVEN_END_NAMESPACE
