// Read-only registry access, with the results of the Windows calls.
#pragma once

#include <stdint.h>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

enum class RegRoot : uint8_t { LocalMachine, CurrentUser, Users };

// An open registry key; null when none is open.
using RegHandle = void*;

// Registry access masks and results, with their Windows values.
constexpr uint32_t kKeyRead = 0x20019;
// The registry views of 64-bit Windows, as bits of an access mask
// (KEY_WOW64_64KEY, KEY_WOW64_32KEY): they choose a view and grant no
// right. NSIS's SetRegView hands them to plug-ins the same way.
constexpr uint32_t kKeyWow64View64 = 0x0100;
constexpr uint32_t kKeyWow64View32 = 0x0200;
constexpr uint32_t kKeyWow64Views = kKeyWow64View64 | kKeyWow64View32;
constexpr long kRegSuccess = 0;
constexpr long kRegFileNotFound = 2;
constexpr long kRegAccessDenied = 5;
constexpr long kRegInvalidHandle = 6;
constexpr long kRegMoreData = 234;
constexpr long kRegNoMoreItems = 259;

// Registry value types, with their Windows values.
constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;
constexpr uint32_t kRegQword = 11;

// The Windows calls as the probes make them; the host back end models them
// (tests/wine/reg_diff.cpp compares the model with the real registry).
class Registry {
 public:
  // Leaves *key null unless the open succeeds.
  virtual long openKey(RegRoot root, const Char* path, uint32_t access,
                       RegHandle* key) = 0;
  // Writes at most *size bytes into data and sets *size to the length of
  // the data. A null key gives kRegInvalidHandle.
  virtual long queryValue(RegHandle key, const Char* name, uint32_t* type,
                          uint8_t* data, uint32_t* size) = 0;
  // Names the subkey at index of the root key itself (HKEY_USERS\NAME, for
  // one); *nameSize holds the capacity in characters (terminator included)
  // and receives the name's length.
  virtual long enumRootSubkey(RegRoot root, uint32_t index, Char* name,
                              uint32_t* nameSize) = 0;
  // The same for a key that openKey opened. A null key gives
  // kRegInvalidHandle.
  virtual long enumSubkey(RegHandle key, uint32_t index, Char* name,
                          uint32_t* nameSize) = 0;
  // Only a handle that openKey gave; null is ignored.
  virtual void closeKey(RegHandle key) = 0;

 protected:
  ~Registry() = default;
};

QUORVEN_END_NAMESPACE
