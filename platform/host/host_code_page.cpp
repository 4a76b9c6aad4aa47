#include "platform/host/host_code_page.h"

#include "platform/host/ansi_code_page.h"
#include "platform/utf8.h"

QUORVEN_BEGIN_NAMESPACE

size_t HostCodePage::utf8ToWide(const unsigned char* utf8, size_t size,
                                uint16_t* out) {
  return decodeUtf8(utf8, size, out);
}

#if defined(QUORVEN_UNICODE)
size_t HostCodePage::ansiToWide(const char* ansi, size_t size, uint16_t* out) {
  return ansiToUtf16(ansi, size, out);
}
#else
// Windows-1252, the host's ANSI code page, has no double-byte characters.
bool HostCodePage::isLeadByte(unsigned char) { return false; }

size_t HostCodePage::wideToAnsi(const uint16_t* wide, size_t count, char* out,
                                size_t outSize) {
  // One byte a unit in Windows-1252.
  if (count > outSize) return 0;
  return utf16ToAnsi(wide, count, out, outSize);
}
#endif

QUORVEN_END_NAMESPACE
