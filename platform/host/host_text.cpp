#include "platform/host/host_text.h"

#include "platform/host/ansi_code_page.h"

QUORVEN_BEGIN_NAMESPACE

std::string hostText(const Char* text) {
  return text ? hostText(text, textLength(text)) : std::string();
}

#if defined(QUORVEN_UNICODE)
static_assert(sizeof(Char) == sizeof(char16_t), "UTF-16 code units");

std::string hostText(const Char* text, size_t length) {
  std::u16string units(text, text + length);
  return utf16ToUtf8(units.data(), units.size());
}

CoreString coreText(const std::string& text) {
  std::u16string units = utf8ToUtf16(text);
  return CoreString(units.begin(), units.end());
}
#else
std::string hostText(const Char* text, size_t length) {
  return std::string(text, length);
}

CoreString coreText(const std::string& text) { return text; }
#endif

QUORVEN_END_NAMESPACE
