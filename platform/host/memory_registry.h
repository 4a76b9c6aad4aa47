// An in-memory registry with the Windows rules that the checks rely on.
// Key and value names compare without regard to (ASCII) case; paths use
// backslashes. Keys can be marked to refuse opens, and the enumeration of
// a key's subkeys can be made to fail at a given index.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quorven {

struct RegistryValue {
  uint32_t type = kRegSz;
  std::vector<uint8_t> data;  // the raw bytes, as RegQueryValueExA gives them
};

enum class KeyAccess {
  Open,      // any open succeeds
  ReadOnly,  // opens that ask for more than KEY_READ are refused
  Denied,    // every open is refused
};

class MemoryRegistry {
 public:
  MemoryRegistry();
  ~MemoryRegistry();
  MemoryRegistry(const MemoryRegistry&) = delete;
  MemoryRegistry& operator=(const MemoryRegistry&) = delete;

  // Full paths begin with the root's name: HKEY_LOCAL_MACHINE (HKLM),
  // HKEY_CURRENT_USER (HKCU) or HKEY_USERS (HKU), e.g.
  // "HKEY_CURRENT_USER\\Software\\Vendor". Missing keys on the way are made.
  void createKey(const std::string& fullPath);
  // Removes the key and everything below it; false when it did not exist.
  bool deleteKey(const std::string& fullPath);
  // An empty value name sets the key's default value.
  void setValue(const std::string& fullPath, const std::string& valueName,
                RegistryValue value);
  void setString(const std::string& fullPath, const std::string& valueName,
                 const std::string& text);  // REG_SZ with its terminator
  void setDword(const std::string& fullPath, const std::string& valueName,
                uint32_t number);
  bool deleteValue(const std::string& fullPath, const std::string& valueName);

  // Subkeys enumerate in case-insensitive name order, as on Windows and
  // Wine; false switches to the order in which keys were made (for tests
  // that need a particular order).
  void setSortedEnumeration(bool sorted);

  void setAccess(const std::string& fullPath, KeyAccess access);
  // Enumerating the subkeys of fullPath fails (ERROR_NO_MORE_ITEMS is not
  // used: any failure) at index and beyond.
  void failEnumerationAt(const std::string& fullPath, uint32_t index);

  // Loads a file as regedit writes it ("REGEDIT4" or "Windows Registry
  // Editor Version 5.00"; 8-bit or UTF-16LE with a BOM). Returns false and
  // sets *error to "FILE:LINE: what is wrong" for a bad file; keys read up to
  // then stay loaded.
  bool loadRegFile(const std::string& path, std::string* error);
  bool loadRegText(const std::string& text, const std::string& fileName,
                   std::string* error);

  // The Windows calls, with their results.
  long openKey(RegRoot root, const char* path, uint32_t access,
               RegHandle* key);
  long queryValue(RegHandle key, const char* name, uint32_t* type,
                  uint8_t* data, uint32_t* size);
  long enumKey(RegRoot root, uint32_t index, char* name, uint32_t* nameSize);
  void closeKey(RegHandle key);

  // Keys currently open (for tests that show every open key is closed).
  size_t openHandles() const;

 private:
  struct Key;
  std::unique_ptr<Key> roots_[3];
  std::vector<std::unique_ptr<struct OpenKey>> handles_;
};

}  // namespace quorven
