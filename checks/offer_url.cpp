#include "checks/offer_url.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// A double-byte character of the ANSI code page is taken whole
// (characterWidth); in UTF-16 the split works on units.
// Copies at most limit characters of [begin, end) into out and terminates
// it, never ending inside a double-byte character.
void copyPart(CodePage& codePage, const Char* begin, const Char* end,
              size_t limit, Char* out) {
  size_t length = 0;
  for (const Char* p = begin; p < end;) {
    size_t width = characterWidth(codePage, p, end);
    if (length + width > limit) break;
    copyChars(out + length, p, width);
    length += width;
    p += width;
  }
  out[length] = 0;
}

}  // namespace

void splitOfferUrl(CodePage& codePage, const Char* text, SplitUrl* parts) {
  const size_t kPartLimit = 255;
  const Char* rest = text[0] && text[1] == ':' ? text + 2 : text;
  const Char* end = rest + textLength(rest);
  const Char* nameStart = rest;
  const Char* lastDot = nullptr;
  for (const Char* p = rest; p < end;) {
    size_t width = characterWidth(codePage, p, end);
    if (width == 1) {
      if (*p == '/' || *p == '\\') nameStart = p + 1;
      if (*p == '.') lastDot = p;
    }
    p += width;
  }
  copyPart(codePage, rest, nameStart, kPartLimit, parts->directory);
  if (lastDot && lastDot >= nameStart) {
    copyPart(codePage, nameStart, lastDot, kPartLimit, parts->name);
    size_t stemLength = textLength(parts->name);
    copyPart(codePage, lastDot, end, kPartLimit, parts->name + stemLength);
  } else {
    copyPart(codePage, nameStart, end, kPartLimit, parts->name);
  }
}

QUORVEN_END_NAMESPACE
