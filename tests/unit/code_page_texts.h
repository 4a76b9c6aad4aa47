// Texts of the ANSI code page in the tests of both flavours. The tests of
// the registry model and of the list reader write names, values and data
// in Windows-1252, as the ANSI flavour takes and gives them; in the Unicode
// flavours the same characters go through the W calls. The conversion from
// the code page loses nothing, so a text compares exactly in either.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/ansi_code_page.h"
#include "platform/host/host_text.h"
#include "platform/host/memory_registry.h"
#include "utf16_bytes.h"

namespace quorven {

// The text as the flavour's calls take it.
inline CoreString callText(const std::string& ansi) {
#if defined(QUORVEN_UNICODE)
  CoreString wide;
  for (char c : ansi) wide += static_cast<Char>(ansiToUtf16(static_cast<unsigned char>(c)));
  return wide;
#else
  return ansi;
#endif
}

// The same as a host text, for the model's helpers.
inline std::string hostOf(const std::string& ansi) {
  return hostText(callText(ansi).c_str(), callText(ansi).size());
}

// Value data as the flavour's queries give them: the text types' in
// UTF-16LE in the Unicode flavours.
inline std::string dataOf(uint32_t type, const std::string& ansi) {
#if defined(QUORVEN_UNICODE)
  if (!isTextType(type)) return ansi;
  return utf16le(callText(ansi));
#else
  (void)type;
  return ansi;
#endif
}

inline std::vector<CoreString> callTexts(const std::vector<std::string>& ansi) {
  std::vector<CoreString> texts;
  for (const std::string& text : ansi) texts.push_back(callText(text));
  return texts;
}

}  // namespace quorven
