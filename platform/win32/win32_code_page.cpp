// The ANSI code page on Windows.
#include <windows.h>

#include "platform/win32/win32_backend.h"

QUORVEN_BEGIN_NAMESPACE

size_t Win32CodePage::utf8ToWide(const unsigned char* utf8, size_t size,
                                 uint16_t* out) {
  if (size == 0) return 0;
  int written = MultiByteToWideChar(
      CP_UTF8, 0, reinterpret_cast<const char*>(utf8), static_cast<int>(size),
      reinterpret_cast<WCHAR*>(out), static_cast<int>(size));
  return written > 0 ? static_cast<size_t>(written) : 0;
}

#if defined(QUORVEN_UNICODE)
size_t Win32CodePage::ansiToWide(const char* ansi, size_t size,
                                 uint16_t* out) {
  if (size == 0) return 0;
  int written = MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(size),
                                    reinterpret_cast<WCHAR*>(out),
                                    static_cast<int>(size));
  return written > 0 ? static_cast<size_t>(written) : 0;
}
#else
bool Win32CodePage::isLeadByte(unsigned char c) {
  return IsDBCSLeadByte(c) != 0;
}

size_t Win32CodePage::wideToAnsi(const uint16_t* wide, size_t count, char* out,
                                 size_t outSize) {
  if (count == 0 || outSize == 0) return 0;
  const WCHAR* units = reinterpret_cast<const WCHAR*>(wide);
  int written =
      WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(count), out,
                          static_cast<int>(outSize), nullptr, nullptr);
  return written > 0 ? static_cast<size_t>(written) : 0;
}
#endif

QUORVEN_END_NAMESPACE
