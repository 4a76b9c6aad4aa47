// The character type of every text the core handles, and the only string
// helpers it uses on texts. The ANSI flavour's texts are 8-bit ANSI; the
// Unicode flavours' (QUORVEN_UNICODE) are UTF-16: wchar_t on Windows, where
// the system's W functions take it, char16_t elsewhere.
#pragma once

#include <stddef.h>
#include <string.h>

#if defined(QUORVEN_UNICODE)
#if defined(_WIN32)
#define QUORVEN_TEXT(literal) L##literal
#else
#define QUORVEN_TEXT(literal) u##literal
#endif
#else
// A literal of the core's character type.
#define QUORVEN_TEXT(literal) literal
#endif

// The cores of the flavours may share one host program (the tool runs the
// rules of any of them): each lives in an inline namespace of its own.
#if defined(QUORVEN_UNICODE)
#define QUORVEN_BEGIN_NAMESPACE \
  namespace quorven {           \
  inline namespace unicode {
#else
#define QUORVEN_BEGIN_NAMESPACE \
  namespace quorven {           \
  inline namespace ansi {
#endif
#define QUORVEN_END_NAMESPACE \
  }                           \
  }

QUORVEN_BEGIN_NAMESPACE

#if defined(QUORVEN_UNICODE)
#if defined(_WIN32)
using Char = wchar_t;
#else
using Char = char16_t;
#endif
constexpr bool kUnicode = true;
#else
using Char = char;
constexpr bool kUnicode = false;
#endif

// Every text the checks read or compose lives in a buffer of this size:
// at most 259 characters and a terminating zero.
constexpr size_t kTextSize = 260;
constexpr size_t kTextLimit = kTextSize - 1;

// The length of text, counting at most limit characters.
size_t textLength(const Char* text, size_t limit);
inline size_t textLength(const Char* text) {
  return textLength(text, static_cast<size_t>(-1));
}
// True when text holds prefix (count characters) at its start; with a count
// past the end of prefix, when the two are the same text.
bool startsWith(const Char* text, const Char* prefix, size_t count);
inline bool sameText(const Char* a, const Char* b) {
  return startsWith(a, b, static_cast<size_t>(-1));
}
inline void copyChars(Char* out, const Char* in, size_t count) {
  memcpy(out, in, count * sizeof(Char));
}

// A-Z onto a-z, every other unit as it is: how list names compare, and URL
// schemes and the roots of .reg files. Letters beyond ASCII keep their
// case, as the system's INI reader compares them.
template <class Unit>
constexpr Unit foldAsciiCase(Unit unit) {
  return unit >= 'A' && unit <= 'Z' ? static_cast<Unit>(unit + ('a' - 'A'))
                                    : unit;
}

// The units of the character at p, which lies before end: in the ANSI
// flavour a lead byte of a double-byte code page takes the byte after it
// along (isLeadByte(byte) says which bytes lead), so that no trail byte is
// read as a character of its own; a lead byte at the end stands alone. A
// UTF-16 unit is one character here, a surrogate too.
template <class IsLeadByte>
inline size_t characterWidth(const Char* p, const Char* end,
                             IsLeadByte isLeadByte) {
#if defined(QUORVEN_UNICODE)
  (void)p, (void)end, (void)isLeadByte;
  return 1;
#else
  return p + 1 < end && isLeadByte(static_cast<unsigned char>(*p)) ? 2 : 1;
#endif
}

// True when the length units of text are the text lower (ASCII, in lower
// case) with its letters in either case. Any character type.
template <class Unit>
constexpr bool equalsFoldedAscii(const Unit* text, size_t length,
                                 const char* lower) {
  for (size_t i = 0; i < length; ++i) {
    if (lower[i] == 0 || foldAsciiCase(text[i]) != static_cast<Unit>(lower[i]))
      return false;
  }
  return lower[length] == 0;
}

// The length of the scheme that text starts with when "://" follows it
// (a letter, then letters, digits, '+', '-' and '.'); 0 when text is no such
// URL. Any character type: host texts and core texts alike.
template <class Unit>
size_t urlSchemeLength(const Unit* text) {
  auto isLetter = [](Unit c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  if (!isLetter(text[0])) return 0;
  size_t length = 1;
  for (Unit c = text[length];
       isLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
       c == '.';
       c = text[++length]) {
  }
  return text[length] == ':' && text[length + 1] == '/' &&
                 text[length + 2] == '/'
             ? length
             : 0;
}

// Copies text into a buffer of kTextSize, cut to 259 characters.
void copyText(Char* buffer, const Char* text);

// Writes first, second and third (null for none) one after the other into a
// buffer of kTextSize when together they fit. Otherwise the buffer holds the
// empty text and the result is false: a path cut to fit would name
// something else.
bool joinText(Char* buffer, const Char* first, const Char* second,
              const Char* third = nullptr);

QUORVEN_END_NAMESPACE
