// The character type of every text the core handles, and the only string
// helpers it uses on texts. Texts are 8-bit ANSI now; a Unicode build makes
// Char a wide character, and the helpers follow it.
#pragma once

#include <stddef.h>
#include <string.h>

namespace quorven {

using Char = char;

// A literal of the core's character type.
#define QUORVEN_TEXT(literal) literal

// Every text the checks read or compose lives in a buffer of this size:
// at most 259 characters and a terminating zero.
constexpr size_t kTextSize = 260;
constexpr size_t kTextLimit = kTextSize - 1;

inline size_t textLength(const Char* text) { return strlen(text); }
inline size_t textLength(const Char* text, size_t limit) {
  return strnlen(text, limit);
}
inline bool sameText(const Char* a, const Char* b) { return strcmp(a, b) == 0; }
// True when text holds prefix (count characters) at its start.
inline bool startsWith(const Char* text, const Char* prefix, size_t count) {
  return strncmp(text, prefix, count) == 0;
}
inline void copyChars(Char* out, const Char* in, size_t count) {
  memcpy(out, in, count * sizeof(Char));
}

// Copies text into a buffer of kTextSize, cut to 259 characters.
void copyText(Char* buffer, const Char* text);

// Writes first, second and third (null for none) one after the other into a
// buffer of kTextSize when together they fit. Otherwise the buffer holds the
// empty text and the result is false: a path cut to fit would name
// something else.
bool joinText(Char* buffer, const Char* first, const Char* second,
              const Char* third = nullptr);

}  // namespace quorven
