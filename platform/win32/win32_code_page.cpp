// The ANSI code page on Windows.
#include <windows.h>

#include <string.h>

#include "platform/win32/win32_backend.h"

namespace quorven {

namespace {

}  // namespace

bool Win32CodePage::isLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != 0; }

size_t Win32CodePage::wideToAnsi(const uint16_t* wide, size_t count, char* out, size_t outSize) {
  if (count == 0 || outSize == 0) return 0;
  const WCHAR* units = reinterpret_cast<const WCHAR*>(wide);
  int written = WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(count),
                                    out, static_cast<int>(outSize), nullptr,
                                    nullptr);
  if (written > 0) return static_cast<size_t>(written);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return 0;
  // It does not fit: convert character by character for as long as each
  // one fits whole, a surrogate pair taken together.
  size_t total = 0;
  for (size_t i = 0; i < count;) {
    int unitsInChar = 1;
    if (i + 1 < count && units[i] >= 0xD800 && units[i] <= 0xDBFF &&
        units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      unitsInChar = 2;
    }
    char bytes[8];
    int length = WideCharToMultiByte(CP_ACP, 0, units + i, unitsInChar,
                                     bytes, sizeof bytes, nullptr, nullptr);
    if (length <= 0 || total + static_cast<size_t>(length) > outSize) break;
    memcpy(out + total, bytes, static_cast<size_t>(length));
    total += static_cast<size_t>(length);
    i += static_cast<size_t>(unitsInChar);
  }
  return total;
}

}  // namespace quorven
