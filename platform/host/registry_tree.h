// The keys and values of the in-memory registry, and the one walk along a
// path that finding, making and removing keys share. Names are UTF-16 and
// compare as Windows compares them (registry_names.h); a key's subkeys and
// values are looked up by name in logarithmic time, never by a scan.
//
// The tree is held compactly, since a .reg file of hundreds of megabytes
// becomes one: a value is one allocation (its name and data after a small
// header), a key keeps its name once, and the order of enumeration is made
// only for keys that are enumerated.
#pragma once

#include <stdint.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/registry_names.h"
#include "platform/registry.h"

QUORVEN_BEGIN_NAMESPACE

// Results of the Windows calls beyond those the checks name.
constexpr long kRegInvalidParameter = 87;
constexpr long kRegBadPathname = 161;
constexpr long kRegKeyDeleted = 1018;  // the handle's key was deleted

enum class KeyAccess {
  Open,      // any open succeeds
  ReadOnly,  // opens that ask for more than KEY_READ are refused
  Denied,    // every open is refused
};

class StoredValue;
struct StoredValueDelete {
  void operator()(StoredValue* value) const;
};
using ValuePtr = std::unique_ptr<StoredValue, StoredValueDelete>;

// A value: its name, type and data (text data as UTF-16LE) in one block.
class StoredValue {
 public:
  static ValuePtr make(std::u16string_view name, uint32_t type,
                       const std::vector<uint8_t>& data);
  std::u16string_view name() const;
  uint32_t type() const { return type_; }
  const uint8_t* data() const;
  size_t size() const { return size_; }

 private:
  StoredValue(uint32_t type, uint32_t nameLength, uint32_t size)
      : type_(type), nameLength_(nameLength), size_(size) {}
  const char* after() const { return reinterpret_cast<const char*>(this + 1); }

  uint32_t type_;
  uint32_t nameLength_;  // UTF-16 units
  uint32_t size_;        // bytes of data
};

struct RegistryKey;
// Keys are shared: an open handle keeps its key, removed or not.
using KeyPtr = std::shared_ptr<RegistryKey>;

// Orders keys and values by their names, and finds them by a name alone.
struct ByName {
  using is_transparent = void;
  static std::u16string_view nameOf(std::u16string_view name) { return name; }
  static std::u16string_view nameOf(const ValuePtr& value) {
    return value->name();
  }
  static std::u16string_view nameOf(const KeyPtr& key);
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return compareNames(nameOf(a), nameOf(b)) < 0;
  }
};

struct RegistryKey {
  RegistryKey(std::u16string_view keyName, uint64_t madeAt)
      : name(keyName), serial(madeAt) {}
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  const StoredValue* findValue(std::u16string_view valueName) const;
  // Sets the value, replacing one of the same name (whatever its case).
  void setValue(std::u16string_view valueName, uint32_t type,
                const std::vector<uint8_t>& data);
  bool removeValue(std::u16string_view valueName);

  const std::u16string name;
  const uint64_t serial;  // when it was made, for the order of making
  std::set<ValuePtr, ByName> values;
  std::set<KeyPtr, ByName> subkeys;
  KeyAccess access = KeyAccess::Open;
  bool failsEnumeration = false;
  bool deleted = false;  // removed while a handle held it
  uint32_t failIndex = 0;
  // The subkeys in the order of enumeration, made by the first enumeration
  // after a change so that a walk over every index is linear, and dropped
  // by the next change.
  struct Order {
    bool sorted;
    std::vector<const RegistryKey*> keys;
  };
  mutable std::unique_ptr<Order> order;
};

inline std::u16string_view ByName::nameOf(const KeyPtr& key) {
  return key->name;
}

// The names of a path: views into the text they came from.
using PathNames = std::vector<std::u16string_view>;

class RegistryTree {
 public:
  RegistryTree();

  // The names of a path below a root; empty components (a trailing or a
  // doubled backslash) are skipped.
  static PathNames pathNames(std::u16string_view path);
  // "ROOT\\rest": the root (HKEY_LOCAL_MACHINE or HKLM, HKEY_CURRENT_USER or
  // HKCU, HKEY_USERS or HKU, in any case) and the names of the rest; false
  // when the text names no root.
  static bool splitFullPath(std::u16string_view fullPath, RegRoot* root,
                            PathNames* names);

  enum class Walk { Find, Create };
  // The one walk of the tree: the key that names lead to from the root's
  // key, or null when one on the way is missing (Walk::Find). Walk::Create
  // makes the missing ones.
  const KeyPtr* walk(RegRoot root, const PathNames& names, Walk how);
  // Removes the key that names lead to and everything below it, marking
  // them deleted for the handles that still hold them; false when it does
  // not exist or is the root.
  bool remove(RegRoot root, const PathNames& names);

  // The walk that finds, for a tree that it leaves as it is.
  const KeyPtr* find(RegRoot root, const PathNames& names) const {
    return const_cast<RegistryTree*>(this)->walk(root, names, Walk::Find);
  }

  // The same by full paths; null or false for a path that names no root.
  RegistryKey* find(std::u16string_view fullPath);
  RegistryKey* make(std::u16string_view fullPath);
  bool remove(std::u16string_view fullPath);

  // The subkey at index, in the order of the names' folded forms (sorted)
  // or of their making; null past the last one.
  static const RegistryKey* subkeyAt(const RegistryKey& key, uint32_t index,
                                     bool sorted);

 private:
  KeyPtr roots_[3];
  uint64_t nextSerial_ = 0;
};

QUORVEN_END_NAMESPACE
