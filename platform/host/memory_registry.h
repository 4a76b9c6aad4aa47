// An in-memory registry with the Windows rules that the checks rely on.
// Names are Windows-1252 text, as the ANSI calls see them. Key and value
// names compare without regard to case, by the Unicode case forms of their
// characters (é matches É, ÿ matches Ÿ); paths use backslashes. Keys can be
// marked to refuse opens, and the enumeration of a key's subkeys can be
// made to fail at a given index.
//
// Paths given to openKey, as RegOpenKeyExA takes them below a root:
// - "" (or null) opens the root itself; the handle is a new one and must
//   be closed like any other.
// - A leading backslash fails with ERROR_BAD_PATHNAME (161), a lone "\\"
//   too: Windows takes such a name as absolute, which a path below a root
//   is not.
// - Empty components, from a trailing backslash or from doubled ones in the
//   middle ("a\\\\b"), are skipped: "a\\", "a\\\\b" and "a\\b" name the same
//   keys as "a" and "a\\b", as on Windows.
// - A missing key fails with ERROR_FILE_NOT_FOUND (2), a refused one with
//   ERROR_ACCESS_DENIED (5). Only the mark of the key opened counts, not the
//   marks of the keys above it.
// Full paths (createKey and the other helpers, .reg files) begin with the
// root's name and follow the same rules for the rest.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"

QUORVEN_BEGIN_NAMESPACE

// Results of the Windows calls beyond those the checks name.
constexpr long kRegInvalidParameter = 87;
constexpr long kRegBadPathname = 161;
constexpr long kRegKeyDeleted = 1018;  // the handle's key was deleted

struct RegistryValue {
  uint32_t type = kRegSz;
  std::vector<uint8_t> data;  // the raw bytes, as RegQueryValueExA gives them
};

// The types whose data the ANSI calls convert as text.
inline bool isTextType(uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

enum class KeyAccess {
  Open,      // any open succeeds
  ReadOnly,  // opens that ask for more than KEY_READ are refused
  Denied,    // every open is refused
};

class MemoryRegistry final : public Registry {
 public:
  MemoryRegistry();
  ~MemoryRegistry();
  MemoryRegistry(const MemoryRegistry&) = delete;
  MemoryRegistry& operator=(const MemoryRegistry&) = delete;

  // Full paths begin with the root's name: HKEY_LOCAL_MACHINE (HKLM),
  // HKEY_CURRENT_USER (HKCU) or HKEY_USERS (HKU), e.g.
  // "HKEY_CURRENT_USER\\Software\\Vendor". Missing keys on the way are made.
  // The helpers that take a full path return false, changing nothing, for
  // a path that names no root.
  bool createKey(const std::string& fullPath);
  // Removes the key and everything below it; false when it did not exist
  // (or is a root, which cannot be removed). Open handles to removed keys
  // stay valid: queries through them fail with kRegKeyDeleted.
  bool deleteKey(const std::string& fullPath);
  // An empty value name sets the key's default value.
  bool setValue(const std::string& fullPath, const std::string& valueName,
                RegistryValue value);
  bool setString(const std::string& fullPath, const std::string& valueName,
                 const std::string& text);  // REG_SZ with its terminator
  bool setDword(const std::string& fullPath, const std::string& valueName,
                uint32_t number);
  bool deleteValue(const std::string& fullPath, const std::string& valueName);

  // Subkeys enumerate in the order of their names' upper-case forms in
  // UTF-16, as on Windows ('_' after the letters; Wine compares lower-case
  // forms and puts it before them); false switches to the order in which
  // keys were made (for tests that need a particular order).
  void setSortedEnumeration(bool sorted);

  // Marks belong to the key (made if missing) and go when it is removed.
  // ReadOnly refuses any open whose mask holds a right outside KEY_READ
  // (0x20019); the view flags KEY_WOW64_32KEY/64KEY are not rights.
  bool setAccess(const std::string& fullPath, KeyAccess access);
  // Enumerating the subkeys of fullPath fails with ERROR_ACCESS_DENIED at
  // index and beyond, whether or not a subkey is there.
  bool failEnumerationAt(const std::string& fullPath, uint32_t index);

  // Loads a file as regedit writes it ("REGEDIT4" or "Windows Registry
  // Editor Version 5.00"; 8-bit or UTF-16LE with a BOM, or UTF-8 with a
  // BOM). Returns false and sets *error to "FILE:LINE: what is wrong" for a
  // bad file; keys read up to then stay loaded.
  //
  // What is read: [ROOT\path] makes a key, [-ROOT\path] removes a key tree;
  // "name"=... or @=... set a value of the last key: "text" (REG_SZ with its
  // terminator; escapes \\ and \"), dword:1f, hex:01,02 (REG_BINARY),
  // hex(n):... (type n, bytes as written), and - removes the value. In a
  // version 5 file the bytes of hex(1), hex(2) and hex(7) are UTF-16LE and
  // are stored converted to the ANSI code page, as RegQueryValueExA gives
  // them; data of those types that do not end with a terminator get one,
  // as regedit adds it. A trailing backslash continues a line; lines
  // starting with ';' are comments. UTF-16 text is converted to the ANSI
  // code page (Windows-1252); characters outside it become '?'.
  bool loadRegFile(const std::string& path, std::string* error);
  bool loadRegText(const std::string& text, const std::string& fileName,
                   std::string* error);

  // The Windows calls, with their results. A null or unknown handle gives
  // ERROR_INVALID_HANDLE (6) and writes nothing. Any other queryValue sets
  // *type to REG_NONE and, without a data buffer, *size to 0 before it looks
  // for the value, so a missing one leaves them so. Text data that do not
  // end with a terminator get one after them where the buffer has room;
  // *size leaves it out.
  long openKey(RegRoot root, const Char* path, uint32_t access,
               RegHandle* key) override;
  long queryValue(RegHandle key, const Char* name, uint32_t* type,
                  uint8_t* data, uint32_t* size) override;
  long enumKey(RegRoot root, uint32_t index, Char* name,
               uint32_t* nameSize) override;
  void closeKey(RegHandle key) override;

  // Keys currently open (for tests that show every open key is closed).
  size_t openHandles() const;

 private:
  struct Key;
  using KeyPtr = std::shared_ptr<Key>;

  Key* findKey(const std::string& fullPath) const;
  Key* makeKey(const std::string& fullPath);

  KeyPtr roots_[3];
  bool sorted_ = true;
  // Handles are numbers, never addresses: a stale or made-up handle is
  // looked up and refused instead of followed. Each handle shares
  // ownership of its key, so removing the key leaves it valid.
  std::map<uintptr_t, KeyPtr> handles_;
  uintptr_t nextHandle_ = 0x1000;
};

QUORVEN_END_NAMESPACE
