// The registry on Windows, read only. A process's own registry view: the
// 64-bit plug-in reads the 64-bit keys, the 32-bit ones the redirected keys.
#include <windows.h>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_backend.h"

QUORVEN_BEGIN_NAMESPACE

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

}  // namespace

long Win32Registry::openKey(RegRoot root, const Char* path, uint32_t access,
                            RegHandle* key) {
  *key = nullptr;
  HKEY opened = nullptr;
  LONG result = QUORVEN_API(RegOpenKeyEx)(rootKey(root), path, 0, access, &opened);
  if (result == ERROR_SUCCESS) *key = opened;
  return result;
}

long Win32Registry::queryValue(RegHandle key, const Char* name, uint32_t* type,
                               uint8_t* data, uint32_t* size) {
  if (!key) return ERROR_INVALID_HANDLE;
  DWORD valueType = 0;
  DWORD valueSize = *size;
  LONG result = QUORVEN_API(RegQueryValueEx)(static_cast<HKEY>(key), name,
                                              nullptr, &valueType, data,
                                              &valueSize);
  if (type) *type = valueType;
  *size = valueSize;
  return result;
}

long Win32Registry::enumSubkey(RegHandle key, uint32_t index, Char* name,
                               uint32_t* nameSize) {
  DWORD length = *nameSize;
  LONG result = QUORVEN_API(RegEnumKeyEx)(static_cast<HKEY>(key), index, name,
                                          &length, nullptr, nullptr, nullptr,
                                          nullptr);
  *nameSize = length;
  return result;
}

// A root is a key that is always open.
long Win32Registry::enumRootSubkey(RegRoot root, uint32_t index, Char* name,
                                   uint32_t* nameSize) {
  return enumSubkey(rootKey(root), index, name, nameSize);
}

void Win32Registry::closeKey(RegHandle key) {
  if (key) RegCloseKey(static_cast<HKEY>(key));
}

QUORVEN_END_NAMESPACE
