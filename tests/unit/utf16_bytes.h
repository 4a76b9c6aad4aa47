// UTF-16 texts as the bytes of fixtures: lists and .reg files as Windows
// programs write them, value data as the registry holds them.
#pragma once

#include <string>

namespace quorven {

// The code units of text, low byte first, without a byte order mark. Any
// 16-bit unit: char16_t, and wchar_t where a Windows build's texts use it.
template <typename Unit>
std::string utf16le(const std::basic_string<Unit>& text) {
  static_assert(sizeof(Unit) == 2, "a UTF-16 code unit");
  std::string bytes;
  for (Unit unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}
inline std::string utf16le(const char16_t* text) {
  return utf16le(std::u16string(text));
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
