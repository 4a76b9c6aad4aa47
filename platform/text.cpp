#include "platform/text.h"

namespace quorven {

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

}  // namespace quorven
