// The local date on Windows.
#include <windows.h>

#include "platform/win32/win32_backend.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// Two decimal digits per call keep the date free of the C library's
// formatting and of its locale.
Char* putDigits(Char* out, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<Char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

}  // namespace

void Win32Clock::localDate(Char* buffer, size_t size) {
  if (size == 0) return;
  buffer[0] = 0;
  if (size < 9) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (now.wYear == 0 || now.wYear > 9999) return;
  Char* p = putDigits(buffer, now.wYear, 4);
  p = putDigits(p, now.wMonth, 2);
  p = putDigits(p, now.wDay, 2);
  *p = 0;
}

QUORVEN_END_NAMESPACE
