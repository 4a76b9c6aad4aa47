// A small JSON writer: enough for one document of objects, arrays, texts,
// numbers and truth values, indented two blanks per level.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace quorven::tool {

// The texts of the checks are 8-bit ANSI: valid UTF-8 passes through, every
// other byte above 0x7F is taken as Latin-1, so the document is always
// valid UTF-8.
std::string jsonQuote(const std::string& text);

class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // Inside an object: the name of the next member.
  JsonWriter& key(const std::string& name);
  void text(const std::string& value);
  void number(int64_t value);
  void boolean(bool value);
  void null();

  // The document, with a final line feed once it is complete.
  std::string str() const;

 private:
  void beforeValue();
  void newline();

  std::string out_;
  // One per open container: true once it holds a member.
  std::vector<bool> filled_;
  bool afterKey_ = false;
};

}  // namespace quorven::tool
