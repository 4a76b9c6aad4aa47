#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// Plain loops, one definition for every character type: the C library's
// wide functions take wchar_t, which is not UTF-16 everywhere, and the DLL
// imports no C runtime.
size_t textLength(const Char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length]) ++length;
  return length;
}

bool startsWith(const Char* text, const Char* prefix, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (text[i] != prefix[i]) return false;
    if (!prefix[i]) break;
  }
  return true;
}

void copyText(Char* buffer, const Char* text) {
  size_t length = textLength(text, kTextLimit);
  copyChars(buffer, text, length);
  buffer[length] = 0;
}

bool joinText(Char* buffer, const Char* first, const Char* second,
              const Char* third) {
  const Char* pieces[] = {first, second, third};
  const int count = third ? 3 : 2;
  size_t lengths[3];
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    lengths[i] = textLength(pieces[i]);
    total += lengths[i];
  }
  buffer[0] = 0;
  if (total > kTextLimit) return false;
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    copyChars(buffer + at, pieces[i], lengths[i]);
    at += lengths[i];
  }
  buffer[at] = 0;
  return true;
}

QUORVEN_END_NAMESPACE
