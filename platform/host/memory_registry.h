// An in-memory registry with the Windows rules that the checks rely on.
// As on Windows it is Unicode inside: names and the data of REG_SZ,
// REG_EXPAND_SZ and REG_MULTI_SZ are kept in UTF-16. Each flavour sees it
// through the calls it makes: the ANSI flavour through the A calls, which
// take and give names and that text data in the ANSI code page
// (Windows-1252, where a character it lacks becomes '?'); the Unicode
// flavours through the W calls, which take and give UTF-16 (text data as
// UTF-16LE bytes, sizes in bytes). Key and value names compare without
// regard to case, by the upper-case forms of their characters in UTF-16
// (é matches É, ÿ matches Ÿ, γ matches Γ; CJK has no case); paths use
// backslashes. Keys can be marked to refuse opens, and the enumeration of
// a key's subkeys can be made to fail at a given index.
//
// The helpers below that make and mark keys take host texts
// (platform/host/host_text.h): Windows-1252 bytes in the ANSI flavour,
// UTF-8 in the Unicode flavours.
//
// Paths given to openKey, as RegOpenKeyEx takes them below a root:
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
//
// The model by its parts: registry_names.* (how names compare, the
// conversions of texts), registry_tree.* (keys, values and the one walk
// along a path), registry_views.* (WOW64), registry_handles.* (the open
// keys), reg_file.cpp (the .reg reader); this class puts them behind the
// Windows calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/registry_handles.h"
#include "platform/host/registry_tree.h"
#include "platform/host/registry_views.h"
#include "platform/registry.h"

QUORVEN_BEGIN_NAMESPACE

// A value as the flavour's RegSetValueEx takes it: the data of the text
// types in the ANSI code page (ANSI flavour) or as UTF-16LE (Unicode).
struct RegistryValue {
  uint32_t type = kRegSz;
  std::vector<uint8_t> data;
};

// The types whose data are kept as UTF-16 and that the A calls convert.
inline bool isTextType(uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// The largest .reg file that loadRegFile reads: 512 MiB. The model takes a
// few times a file in memory (its texts in UTF-16, a block for each value,
// a node for each key), so a larger one is refused before it is read.
constexpr size_t kRegFileMostBytes = size_t{512} << 20;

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
  // REG_SZ with its terminator.
  bool setString(const std::string& fullPath, const std::string& valueName,
                 const std::string& text);
  bool setDword(const std::string& fullPath, const std::string& valueName,
                uint32_t number);
  bool deleteValue(const std::string& fullPath, const std::string& valueName);

  // Subkeys enumerate in the order of their names' upper-case forms in
  // UTF-16, as on Windows ('_' after the letters; Wine compares lower-case
  // forms and puts it before them); false switches to the order in which
  // keys were made (for tests that need a particular order).
  void setSortedEnumeration(bool sorted);

  // None until set.
  void setViews(RegistryViews views) { views_ = views; }
  RegistryViews views() const { return views_; }
  // True when HKLM\Software\WOW6432Node exists, as it does in the
  // registry of every 64-bit Windows and of no 32-bit one.
  bool hasWow64Node() const;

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
  // hex(n):... (type n, bytes as written), and - removes the value. The
  // bytes of hex(1), hex(2) and hex(7) are UTF-16LE in a version 5 file and
  // ANSI text in a REGEDIT4 file, as regedit imports them; data of those
  // types that do not end with a terminator get one, as regedit adds it. A
  // trailing backslash continues a line; lines starting with ';' are
  // comments. The text of the file is kept as Unicode: an 8-bit file is
  // read in the ANSI code page (Windows-1252). The messages are host texts.
  //
  // loadRegFile reads the file a piece at a time, never whole, and refuses
  // a file of more than kRegFileMostBytes before it reads a byte ("FILE: it
  // has more than ... bytes"); an unreadable file gives "FILE: cannot read
  // the file".
  bool loadRegFile(const std::string& path, std::string* error);
  bool loadRegText(const std::string& text, const std::string& fileName,
                   std::string* error);

  // The Windows calls, with their results. A null or unknown handle gives
  // ERROR_INVALID_HANDLE (6) and writes nothing. Any other queryValue sets
  // *type to REG_NONE and, without a data buffer, *size to 0 before it looks
  // for the value, so a missing one leaves them so. Text data that do not
  // end with a terminator get one after them where the buffer has room for
  // it (a byte in the A calls, two in the W calls); *size leaves it out.
  // The A calls in the ANSI flavour, the W calls in the Unicode flavours:
  // enumRootSubkey and enumSubkey count characters, queryValue bytes; the A
  // calls count those of the converted text.
  long openKey(RegRoot root, const Char* path, uint32_t access,
               RegHandle* key) override;
  long queryValue(RegHandle key, const Char* name, uint32_t* type,
                  uint8_t* data, uint32_t* size) override;
  long enumRootSubkey(RegRoot root, uint32_t index, Char* name,
                      uint32_t* nameSize) override;
  // Through a handle to a removed key: kRegKeyDeleted.
  long enumSubkey(RegHandle key, uint32_t index, Char* name,
                  uint32_t* nameSize) override;
  void closeKey(RegHandle key) override;

  // Keys currently open (for tests that show every open key is closed).
  size_t openHandles() const;

 private:
  class RegTextReader;  // reg_file.cpp

  long enumerate(const RegistryKey& key, uint32_t index, Char* name,
                 uint32_t* nameSize) const;

  RegistryTree tree_;
  RegistryHandles handles_;
  bool sorted_ = true;
  RegistryViews views_ = RegistryViews::None;
};

QUORVEN_END_NAMESPACE
