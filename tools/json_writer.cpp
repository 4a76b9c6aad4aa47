/*
 * Builds an indented JSON document in one string as the calls come in, with no tree behind it.
 * Keys and values pass through beforeValue(), which places commas and line breaks, while filled_
 * gives both the nesting depth and whether a comma is due. The caller follows each key() with one
 * value and pairs each begin with its end.
 */
#include "tools/json_writer.h"

#include <stdio.h>

namespace quorven::tool {

namespace {

// Length of the UTF-8 sequence that starts at text[i], or 0 when the bytes
// there are not one.
size_t utf8Length(const std::string& text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  // Bytes 80 to C1 start no sequence and get 0. F5 and above land in the 3-byte case here, so the
  // next check has to reject them.
  size_t length = c >= 0xF0 && c <= 0xF4 ? 4
                  : c >= 0xE0            ? 3
                  : c >= 0xC2            ? 2
                                         : 0;
  if (c >= 0xF5 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    unsigned char t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
  }
  // E0 with a second byte below A0 is an overlong form; ED with A0 or more is a surrogate, as ED
  // A0 80 would be U+D800.
  if (length == 3) {
    unsigned char t = static_cast<unsigned char>(text[i + 1]);
    if ((c == 0xE0 && t < 0xA0) || (c == 0xED && t >= 0xA0)) return 0;
  }
  // F0 with a second byte below 90 is overlong; F4 with 90 or more lies beyond U+10FFFF.
  if (length == 4) {
    unsigned char t = static_cast<unsigned char>(text[i + 1]);
    if ((c == 0xF0 && t < 0x90) || (c == 0xF4 && t >= 0x90)) return 0;
  }
  return length;
}

}  // namespace

std::string jsonQuote(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else if (c >= 0x80) {
      size_t length = utf8Length(text, i);
      if (length == 0) {
        snprintf(escape, sizeof escape, "\\u%04x", c);
        out += escape;
      } else {
        out.append(text, i, length);
        i += length;
        continue;
      }
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
  return out;
}

void JsonWriter::newline() {
  out_ += '\n';
  out_.append(filled_.size() * 2, ' ');
}

void JsonWriter::beforeValue() {
  // The comma and line break came before the key, so its value stays on the same line.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (filled_.empty()) return;
  if (filled_.back()) out_ += ',';
  filled_.back() = true;
  newline();
}

JsonWriter& JsonWriter::key(const std::string& name) {
  beforeValue();
  out_ += jsonQuote(name);
  out_ += ": ";
  afterKey_ = true;
  return *this;
}

void JsonWriter::beginObject() {
  beforeValue();
  out_ += '{';
  filled_.push_back(false);
}

void JsonWriter::endObject() {
  bool filled = filled_.back();
  // Popped before newline(), so that the bracket is indented at its parent's level; an empty
  // object stays {}.
  filled_.pop_back();
  if (filled) newline();
  out_ += '}';
}

void JsonWriter::beginArray() {
  beforeValue();
  out_ += '[';
  filled_.push_back(false);
}

void JsonWriter::endArray() {
  bool filled = filled_.back();
  filled_.pop_back();
  if (filled) newline();
  out_ += ']';
}

void JsonWriter::text(const std::string& value) {
  beforeValue();
  out_ += jsonQuote(value);
}

void JsonWriter::number(int64_t value) {
  beforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  beforeValue();
  out_ += "null";
}

std::string JsonWriter::str() const {
  return filled_.empty() && !out_.empty() ? out_ + "\n" : out_;
}

}  // namespace quorven::tool
