#include "platform/host/registry_names.h"

#include "platform/host/ansi_code_page.h"

QUORVEN_BEGIN_NAMESPACE

// Windows compares names by the upper-case forms of their UTF-16
// characters; that decides the order too: '_' sorts after the letters, é
// (as É, U+00C9) after them, € (U+20AC) after ÿ (as Ÿ, U+0178). The case
// pairs of Latin-1, Latin Extended-A, Greek, Cyrillic and the full-width
// Latin letters are known here; ß, µ and ƒ keep their forms.
char16_t foldedUnit(char16_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
      (c >= 0x03B1 && c <= 0x03CB && c != 0x03C2) || (c >= 0x0430 && c <= 0x044F) ||
      (c >= 0xFF41 && c <= 0xFF5A)) {
    return static_cast<char16_t>(c - 0x20);
  }
  if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
  // Latin Extended-A: capital and small letters alternate, the capital on
  // the even code point up to U+0137 and from U+014A, on the odd one from
  // U+0139 to U+0148 and from U+0179; ı, ĸ, ŉ and ſ have no pair here.
  if ((c >= 0x0101 && c <= 0x012F) || (c >= 0x0133 && c <= 0x0137) ||
      (c >= 0x014B && c <= 0x0177)) {
    return c % 2 ? static_cast<char16_t>(c - 1) : c;
  }
  if ((c >= 0x013A && c <= 0x0148) || (c >= 0x017A && c <= 0x017E)) {
    return c % 2 ? c : static_cast<char16_t>(c - 1);
  }
  switch (c) {
    case 0x00FF: return 0x0178;  // ÿ
    case 0x03C2: return 0x03A3;  // final sigma
    case 0x03AC: return 0x0386;  // ά
    case 0x03AD: return 0x0388;  // έ
    case 0x03AE: return 0x0389;  // ή
    case 0x03AF: return 0x038A;  // ί
    case 0x03CC: return 0x038C;  // ό
    case 0x03CD: return 0x038E;  // ύ
    case 0x03CE: return 0x038F;  // ώ
  }
  return c;
}

int compareNames(std::u16string_view a, std::u16string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const char16_t left = foldedUnit(a[i]);
    const char16_t right = foldedUnit(b[i]);
    if (left != right) return left < right ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::u16string wideOfHostText(const std::string& text) {
#if defined(QUORVEN_UNICODE)
  return utf8ToUtf16(text);
#else
  std::u16string wide(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    wide[i] = ansiToUtf16(static_cast<unsigned char>(text[i]));
  }
  return wide;
#endif
}

std::string hostTextOfWide(std::u16string_view text) {
#if defined(QUORVEN_UNICODE)
  return utf16ToUtf8(text.data(), text.size());
#else
  return utf16ToAnsi(reinterpret_cast<const uint16_t*>(text.data()), text.size());
#endif
}

std::u16string wideOfCallText(const Char* text) {
  if (!text) return std::u16string();
#if defined(QUORVEN_UNICODE)
  return std::u16string(text, text + textLength(text));
#else
  return wideOfHostText(std::string(text));
#endif
}

std::basic_string<Char> callTextOfWide(std::u16string_view text) {
#if defined(QUORVEN_UNICODE)
  return std::basic_string<Char>(text.begin(), text.end());
#else
  return utf16ToAnsi(reinterpret_cast<const uint16_t*>(text.data()), text.size());
#endif
}

void appendUtf16le(std::u16string_view text, std::vector<uint8_t>* bytes) {
  for (char16_t unit : text) {
    bytes->push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes->push_back(static_cast<uint8_t>(unit >> 8));
  }
}

#if !defined(QUORVEN_UNICODE)
std::vector<uint8_t> ansiBytes(const uint8_t* utf16le, size_t size) {
  std::vector<uint16_t> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<uint16_t>(utf16le[2 * i] | utf16le[2 * i + 1] << 8);
  }
  std::string ansi = utf16ToAnsi(units.data(), units.size());
  return std::vector<uint8_t>(ansi.begin(), ansi.end());
}
#endif

QUORVEN_END_NAMESPACE
