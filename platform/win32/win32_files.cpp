// Files and downloads on Windows.
#include <windows.h>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_download.h"

// RtlGenRandom, exported by advapi32 under this name; declared here, as
// the system's headers declare it only with their own security headers.
extern "C" __declspec(dllimport) BOOLEAN WINAPI SystemFunction036(PVOID buffer,
                                                                  ULONG size);

QUORVEN_BEGIN_NAMESPACE

namespace {

// True when the variable is set to a text that is not empty; a buffer of one
// character holds only the empty text, and for a longer one the size it
// needs comes back.
bool isSetAndNotEmpty(const Char* name) {
  Char probe[1];
  return QUORVEN_API(GetEnvironmentVariable)(name, probe, 1) != 0;
}

}  // namespace

size_t Win32Files::tempPath(Char* buffer, size_t size) {
  if (size == 0) return 0;
  buffer[0] = 0;
  // Without both, GetTempPath names the user's profile or the Windows
  // folder, which hold the user's own files: no temporary directory then.
  if (!isSetAndNotEmpty(QUORVEN_TEXT("TMP")) &&
      !isSetAndNotEmpty(QUORVEN_TEXT("TEMP"))) {
    return 0;
  }
  DWORD length = QUORVEN_API(GetTempPath)(static_cast<DWORD>(size), buffer);
  if (length == 0 || length >= size) {
    buffer[0] = 0;
    return 0;
  }
  return length;
}

bool Win32Files::randomNumber(uint32_t* number) {
  return SystemFunction036(number, sizeof *number) != FALSE;
}

// CreateDirectory makes a new folder or fails; for a name that is there,
// whatever holds it, with ERROR_ALREADY_EXISTS, and Wine's mkdir follows
// no link in the last name either.
FolderCreation Win32Files::createFolder(const Char* path) {
  if (QUORVEN_API(CreateDirectory)(path, nullptr)) return FolderCreation::Created;
  return GetLastError() == ERROR_ALREADY_EXISTS ? FolderCreation::NameTaken
                                                : FolderCreation::Failed;
}

void Win32Files::removeFolder(const Char* path) {
  QUORVEN_API(RemoveDirectory)(path);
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
