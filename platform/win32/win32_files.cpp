// Files and downloads on Windows.
#include <windows.h>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_download.h"

QUORVEN_BEGIN_NAMESPACE

size_t Win32Files::tempPath(Char* buffer, size_t size) {
  if (size == 0) return 0;
  DWORD length = QUORVEN_API(GetTempPath)(static_cast<DWORD>(size), buffer);
  if (length == 0 || length >= size) {
    buffer[0] = 0;
    return 0;
  }
  return length;
}

// WinINet's reasons would cost bytes that the DLL lacks, and the DLL reports
// none: every failure is Other.
DownloadResult Win32Files::download(const Char* url, const Char* path,
                                    ListBody* body) {
  DownloadResult result = {};
  if (!downloadToFile(url, path, body)) result.failure = DownloadFailure::Other;
  return result;
}

void Win32Files::deleteFile(const Char* path) { QUORVEN_API(DeleteFile)(path); }

QUORVEN_END_NAMESPACE
