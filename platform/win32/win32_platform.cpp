// The platform services on Windows, in their ANSI forms.
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/win32/win32_download.h"

namespace quorven {

namespace {

HKEY rootKey(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegRoot::Users:
      return HKEY_USERS;
    case RegRoot::CurrentUser:
      break;
  }
  return HKEY_CURRENT_USER;
}

bool readableProtection(DWORD protect) {
  if (protect & (PAGE_GUARD | PAGE_NOACCESS)) return false;
  const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                         PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                         PAGE_EXECUTE_WRITECOPY;
  return (protect & readable) != 0;
}

// Two decimal digits per call keep the date free of the C library's
// formatting and of its locale.
char* putDigits(char* out, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

class Win32Platform final : public Platform {
 public:
  void* allocEntry(size_t size) override {
    return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
  }

  void freeEntry(void* entry) override { GlobalFree(entry); }

  size_t tempPath(char* buffer, size_t size) override {
    if (size == 0) return 0;
    DWORD length = GetTempPathA(static_cast<DWORD>(size), buffer);
    if (length == 0 || length >= size) {
      buffer[0] = '\0';
      return 0;
    }
    return length;
  }

  bool download(const char* url, const char* path) override {
    return downloadToFile(url, path);
  }

  bool readFile(const char* path, char** data, size_t* size) override {
    *data = nullptr;
    *size = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = false;
    DWORD high = 0;
    DWORD length = GetFileSize(file, &high);
    if (length != INVALID_FILE_SIZE && high == 0 &&
        length <= kMaxDownloadBytes) {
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

  void deleteFile(const char* path) override { DeleteFileA(path); }

  long openKey(RegRoot root, const char* path, uint32_t access,
               RegHandle* key) override {
    *key = nullptr;
    HKEY opened = nullptr;
    LONG result = RegOpenKeyExA(rootKey(root), path, 0, access, &opened);
    if (result == ERROR_SUCCESS) *key = opened;
    return result;
  }

  long queryValue(RegHandle key, const char* name, uint32_t* type,
                  uint8_t* data, uint32_t* size) override {
    if (!key) return ERROR_INVALID_HANDLE;
    DWORD valueType = 0;
    DWORD valueSize = *size;
    LONG result = RegQueryValueExA(static_cast<HKEY>(key), name, nullptr,
                                   &valueType, data, &valueSize);
    if (type) *type = valueType;
    *size = valueSize;
    return result;
  }

  long enumKey(RegRoot root, uint32_t index, char* name,
               uint32_t* nameSize) override {
    DWORD length = *nameSize;
    LONG result = RegEnumKeyExA(rootKey(root), index, name, &length, nullptr,
                                nullptr, nullptr, nullptr);
    *nameSize = length;
    return result;
  }

  void closeKey(RegHandle key) override {
    if (key) RegCloseKey(static_cast<HKEY>(key));
  }

  void localDate(char* buffer, size_t size) override {
    if (size == 0) return;
    buffer[0] = '\0';
    if (size < 9) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (now.wYear == 0 || now.wYear > 9999) return;
    char* p = putDigits(buffer, now.wYear, 4);
    p = putDigits(p, now.wMonth, 2);
    p = putDigits(p, now.wDay, 2);
    *p = '\0';
  }

  void showMessage(const char* text) override {
    char caption[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, caption, MAX_PATH);
    // Older systems leave a cut path without its terminator.
    caption[MAX_PATH - 1] = '\0';
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONEXCLAMATION);
  }

  bool isReadable(const void* address, size_t size) override {
    if (!address) return false;
    uintptr_t start = reinterpret_cast<uintptr_t>(address);
    if (size == 0) return true;
    if (start + size < start) return false;  // wraps around the address space
    uintptr_t end = start + size;
    uintptr_t at = start;
    while (at < end) {
      MEMORY_BASIC_INFORMATION info;
      if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) !=
          sizeof info) {
        return false;
      }
      if (info.State != MEM_COMMIT || !readableProtection(info.Protect)) {
        return false;
      }
      uintptr_t regionEnd =
          reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
      if (regionEnd <= at) return false;
      at = regionEnd;
    }
    return true;
  }

  bool isLeadByte(unsigned char c) override { return IsDBCSLeadByte(c) != 0; }

  size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                    size_t outSize) override {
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
};

// Constant-initialised and trivially destructible: loading and unloading
// the module run none of its code. It has no state, so it can lie in
// read-only data (nothing ever writes to it) and the DLL needs no data
// section for it.
const Win32Platform win32Platform;

}  // namespace

Platform& defaultPlatform() { return const_cast<Win32Platform&>(win32Platform); }

}  // namespace quorven
