#include "platform/host/ansi_code_page.h"

#include <vector>

#include "platform/utf8.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// Characters of the bytes 0x80 to 0x9F. The five bytes that Windows-1252
// leaves unassigned stand for the C1 controls of the same number, as the
// Windows tables have them, so they go both ways unchanged.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char toAnsi(uint32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
    return static_cast<char>(character);
  }
  for (unsigned i = 0; i < 32; ++i) {
    if (kHighControls[i] == character) return static_cast<char>(0x80 + i);
  }
  return '?';
}

bool isHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

uint16_t ansiToUtf16(unsigned char c) {
  return c >= 0x80 && c <= 0x9F ? kHighControls[c - 0x80] : c;
}

size_t ansiToUtf16(const char* ansi, size_t size, uint16_t* out) {
  for (size_t i = 0; i < size; ++i) {
    unsigned char byte = static_cast<unsigned char>(ansi[i]);
    out[i] = byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
  }
  return size;
}

size_t utf16ToAnsi(const uint16_t* wide, size_t count, char* out,
                   size_t outSize) {
  if (!wide || !out) return 0;
  size_t written = 0;
  for (size_t i = 0; i < count && written < outSize; ++i) {
    uint16_t unit = wide[i];
    // Each half of a pair becomes its own '?', as Wine converts it.
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      out[written++] = '?';
    } else {
      out[written++] = toAnsi(unit);
    }
  }
  return written;
}

std::string utf16ToAnsi(const uint16_t* wide, size_t count) {
  std::string text(count, '\0');
  text.resize(utf16ToAnsi(wide, count, &text[0], count));
  return text;
}

std::string utf8ToAnsi(const std::string& text) {
  std::vector<uint16_t> wide(text.size() ? text.size() : 1);
  size_t count = decodeUtf8(reinterpret_cast<const unsigned char*>(text.data()),
                            text.size(), wide.data());
  return utf16ToAnsi(wide.data(), count);
}

std::string utf16ToUtf8(const char16_t* units, size_t count,
                        LoneSurrogates lone) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count &&
        units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF &&
               lone == LoneSurrogates::Replaced) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::u16string utf8ToUtf16(const std::string& text) {
  std::vector<uint16_t> units(text.size() ? text.size() : 1);
  size_t count = decodeUtf8(reinterpret_cast<const unsigned char*>(text.data()),
                            text.size(), units.data());
  return std::u16string(units.begin(), units.begin() + count);
}

QUORVEN_END_NAMESPACE
