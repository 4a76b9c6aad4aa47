// Files and downloads on Windows.
#include <stdlib.h>
#include <windows.h>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_download.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// Beside the code: the ANSI DLL's read-only data have no bytes to spare.
__attribute__((section(".text$names"))) const Char kTmpName[] =
    QUORVEN_TEXT("TMP");
__attribute__((section(".text$names"))) const Char kTempName[] =
    QUORVEN_TEXT("TEMP");

}  // namespace

size_t Win32Files::tempPath(Char* buffer, size_t size) {
  if (size == 0) return 0;
  // Without TMP and TEMP, GetTempPath names the user's profile or the
  // Windows folder, where the list would overwrite, then remove, a file of
  // the user's of its name: then there is no temporary directory. (An
  // empty value counts as none, as GetTempPath counts it.)
  DWORD length = 0;
  if (QUORVEN_API(GetEnvironmentVariable)(kTmpName, buffer,
                                          static_cast<DWORD>(size)) ||
      QUORVEN_API(GetEnvironmentVariable)(kTempName, buffer,
                                          static_cast<DWORD>(size))) {
    length = QUORVEN_API(GetTempPath)(static_cast<DWORD>(size), buffer);
  }
  if (length == 0 || length >= size) {
    buffer[0] = 0;
    return 0;
  }
  return length;
}

// WinINet's reasons would cost bytes that the DLL lacks, and the DLL reports
// none: every failure is Other.
DownloadResult Win32Files::download(const Char* url, const Char* path) {
  DownloadResult result = {};
  if (!downloadToFile(url, path)) result.failure = DownloadFailure::Other;
  return result;
}

bool Win32Files::readFile(const Char* path, char** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  HANDLE file =
      QUORVEN_API(CreateFile)(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  DWORD high = 0;
  DWORD length = GetFileSize(file, &high);
  if (length != INVALID_FILE_SIZE && high == 0 && length <= kMaxListBytes) {
    // One spare byte, so that the block is never empty and ends in zero.
    char* block = static_cast<char*>(malloc(length + 1));
    DWORD total = 0;
    if (block) {
      while (total < length) {
        DWORD got = 0;
        if (!ReadFile(file, block + total, length - total, &got, nullptr) ||
            got == 0) {
          break;
        }
        total += got;
      }
    }
    if (block && total == length) {
      block[length] = '\0';
      *data = block;
      *size = length;
      ok = true;
    } else {
      free(block);
    }
  }
  CloseHandle(file);
  return ok;
}

void Win32Files::deleteFile(const Char* path) { QUORVEN_API(DeleteFile)(path); }

QUORVEN_END_NAMESPACE
