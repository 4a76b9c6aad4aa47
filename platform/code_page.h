// The ANSI code page: what the list reader and the byte rules of the ANSI
// texts need to know of it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// The ANSI flavour keeps texts in the code page and needs its lead bytes
// and the conversion into it; the Unicode flavours need only the
// conversion out of it, for a list that is not UTF-16.
class CodePage {
 public:
  // Converts size bytes of UTF-8 to UTF-16 as the system's converter does
  // (platform/utf8.h describes it); out has room for size units. Returns
  // how many were written. The DLL hands this to the system itself.
  virtual size_t utf8ToWide(const unsigned char* utf8, size_t size,
                            uint16_t* out) = 0;
#if defined(QUORVEN_UNICODE)
  // Converts size bytes of ANSI text to UTF-16 as the system does; out has
  // room for size units. Returns how many were written.
  virtual size_t ansiToWide(const char* ansi, size_t size, uint16_t* out) = 0;
#else
  // True when c starts a double-byte character.
  virtual bool isLeadByte(unsigned char c) = 0;

  // Converts count UTF-16 code units. Writes at most outSize bytes, no
  // terminator, and returns how many were written: 0 when the whole text
  // does not fit. Three bytes a unit always fit.
  virtual size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                            size_t outSize) = 0;
#endif

 protected:
  ~CodePage() = default;
};

// characterWidth (platform/text.h) by the lead bytes of codePage.
inline size_t characterWidth(CodePage& codePage, const Char* p,
                             const Char* end) {
#if defined(QUORVEN_UNICODE)
  (void)codePage;
  return characterWidth(p, end, [](unsigned char) { return false; });
#else
  return characterWidth(
      p, end, [&codePage](unsigned char c) { return codePage.isLeadByte(c); });
#endif
}

QUORVEN_END_NAMESPACE
