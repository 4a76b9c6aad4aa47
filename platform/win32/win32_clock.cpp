// The local date on Windows.
#include <windows.h>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_backend.h"

QUORVEN_BEGIN_NAMESPACE

// The invariant locale's Gregorian calendar, whatever calendar the user
// has chosen, formats the date: eight digits or, with a buffer too small
// for them, nothing.
void Win32Clock::localDate(Char* buffer, size_t size) {
  if (size == 0) return;
  if (!QUORVEN_API(GetDateFormat)(LOCALE_INVARIANT, 0, nullptr,
                                  QUORVEN_TEXT("yyyyMMdd"), buffer,
                                  static_cast<int>(size))) {
    buffer[0] = 0;
  }
}

QUORVEN_END_NAMESPACE
