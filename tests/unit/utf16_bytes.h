// UTF-16 texts as the bytes of fixtures: lists and .reg files as Windows
// programs write them, value data as the registry holds them.
#pragma once

#include <string>

namespace quorven {

// The code units of text, low byte first, without a byte order mark.
inline std::string utf16le(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// A file of text in UTF-16LE after its byte order mark, as regedit writes
// version 5 .reg files and Unicode editors write lists.
inline std::string utf16leFile(const std::u16string& text) {
  return "\xFF\xFE" + utf16le(text);
}

// The same high byte first, after its mark.
inline std::string utf16beFile(const std::u16string& text) {
  std::string bytes = "\xFE\xFF";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

}  // namespace quorven
