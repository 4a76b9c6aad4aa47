#include "platform/host/memory_registry.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "platform/host/ansi_code_page.h"

QUORVEN_BEGIN_NAMESPACE

struct MemoryRegistry::Key {
  std::string name;
  std::vector<std::pair<std::string, RegistryValue>> values;
  std::vector<KeyPtr> subkeys;  // in the order they were made
  KeyAccess access = KeyAccess::Open;
  bool failsEnumeration = false;
  uint32_t failIndex = 0;
  bool deleted = false;
};

namespace {

// Windows compares names by the upper-case forms of their UTF-16
// characters; that decides the order too: '_' sorts after the letters, é
// (as É, U+00C9) after them, € (U+20AC) after ÿ (as Ÿ, U+0178).
uint16_t folded(char c) {
  uint16_t character = ansiToUtf16(static_cast<unsigned char>(c));
  if ((character >= 'a' && character <= 'z') ||
      (character >= 0xE0 && character <= 0xFE && character != 0xF7)) {
    return static_cast<uint16_t>(character - 0x20);
  }
  switch (character) {
    case 0x0153: return 0x0152;  // œ
    case 0x0161: return 0x0160;  // š
    case 0x017E: return 0x017D;  // ž
    case 0x00FF: return 0x0178;  // ÿ
  }
  return character;
}

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (folded(a[i]) != folded(b[i])) return false;
  }
  return true;
}

bool nameBefore(const std::string& a, const std::string& b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    uint16_t x = folded(a[i]);
    uint16_t y = folded(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The names of a path below a root; empty components are skipped.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Splits "ROOT\\rest" into the root's index and the rest; false when the
// text names no root.
bool splitFullPath(const std::string& fullPath, int* root, std::string* rest) {
  size_t end = fullPath.find('\\');
  std::string head = fullPath.substr(0, end);
  static const char* const kNames[3][2] = {
      {"HKEY_LOCAL_MACHINE", "HKLM"},
      {"HKEY_CURRENT_USER", "HKCU"},
      {"HKEY_USERS", "HKU"},
  };
  for (int i = 0; i < 3; ++i) {
    if (sameName(head, kNames[i][0]) || sameName(head, kNames[i][1])) {
      *root = i;
      *rest = end == std::string::npos ? std::string() : fullPath.substr(end + 1);
      return true;
    }
  }
  return false;
}

int rootIndex(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine: return 0;
    case RegRoot::CurrentUser: return 1;
    case RegRoot::Users: return 2;
  }
  return -1;
}

template <typename KeyT>
auto findSubkey(KeyT& key, const std::string& name) {
  return std::find_if(key.subkeys.begin(), key.subkeys.end(),
                      [&](const auto& subkey) { return sameName(subkey->name, name); });
}

// Handles to a removed key outlive it; the mark makes them fail cleanly.
template <typename KeyT>
void markTreeDeleted(KeyT& key) {
  key.deleted = true;
  for (auto& subkey : key.subkeys) markTreeDeleted(*subkey);
}

}  // namespace

MemoryRegistry::MemoryRegistry() {
  for (auto& root : roots_) root = std::make_shared<Key>();
}

MemoryRegistry::~MemoryRegistry() = default;

MemoryRegistry::Key* MemoryRegistry::findKey(const std::string& fullPath) const {
  int root = 0;
  std::string rest;
  if (!splitFullPath(fullPath, &root, &rest)) return nullptr;
  Key* key = roots_[root].get();
  for (const std::string& name : splitPath(rest)) {
    auto found = findSubkey(*key, name);
    if (found == key->subkeys.end()) return nullptr;
    key = found->get();
  }
  return key;
}

MemoryRegistry::Key* MemoryRegistry::makeKey(const std::string& fullPath) {
  int root = 0;
  std::string rest;
  if (!splitFullPath(fullPath, &root, &rest)) return nullptr;
  Key* key = roots_[root].get();
  for (const std::string& name : splitPath(rest)) {
    auto found = findSubkey(*key, name);
    if (found == key->subkeys.end()) {
      auto subkey = std::make_shared<Key>();
      subkey->name = name;
      key->subkeys.push_back(subkey);
      key = subkey.get();
    } else {
      key = found->get();
    }
  }
  return key;
}

bool MemoryRegistry::createKey(const std::string& fullPath) {
  return makeKey(fullPath) != nullptr;
}

bool MemoryRegistry::deleteKey(const std::string& fullPath) {
  int root = 0;
  std::string rest;
  if (!splitFullPath(fullPath, &root, &rest)) return false;
  std::vector<std::string> names = splitPath(rest);
  if (names.empty()) return false;
  Key* parent = roots_[root].get();
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    auto found = findSubkey(*parent, names[i]);
    if (found == parent->subkeys.end()) return false;
    parent = found->get();
  }
  auto found = findSubkey(*parent, names.back());
  if (found == parent->subkeys.end()) return false;
  markTreeDeleted(**found);
  parent->subkeys.erase(found);
  return true;
}

bool MemoryRegistry::setValue(const std::string& fullPath,
                              const std::string& valueName,
                              RegistryValue value) {
  Key* key = makeKey(fullPath);
  if (!key) return false;
  for (auto& entry : key->values) {
    if (sameName(entry.first, valueName)) {
      entry.second = std::move(value);
      return true;
    }
  }
  key->values.emplace_back(valueName, std::move(value));
  return true;
}

bool MemoryRegistry::setString(const std::string& fullPath,
                               const std::string& valueName,
                               const std::string& text) {
  RegistryValue value;
  value.type = kRegSz;
  value.data.assign(text.begin(), text.end());
  value.data.push_back(0);
  return setValue(fullPath, valueName, std::move(value));
}

bool MemoryRegistry::setDword(const std::string& fullPath,
                              const std::string& valueName, uint32_t number) {
  RegistryValue value;
  value.type = kRegDword;
  for (int shift = 0; shift < 32; shift += 8) {
    value.data.push_back(static_cast<uint8_t>(number >> shift));
  }
  return setValue(fullPath, valueName, std::move(value));
}

bool MemoryRegistry::deleteValue(const std::string& fullPath,
                                 const std::string& valueName) {
  Key* key = findKey(fullPath);
  if (!key) return false;
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    if (sameName(it->first, valueName)) {
      key->values.erase(it);
      return true;
    }
  }
  return false;
}

void MemoryRegistry::setSortedEnumeration(bool sorted) { sorted_ = sorted; }

bool MemoryRegistry::setAccess(const std::string& fullPath, KeyAccess access) {
  Key* key = makeKey(fullPath);
  if (!key) return false;
  key->access = access;
  return true;
}

bool MemoryRegistry::failEnumerationAt(const std::string& fullPath,
                                       uint32_t index) {
  Key* key = makeKey(fullPath);
  if (!key) return false;
  key->failsEnumeration = true;
  key->failIndex = index;
  return true;
}

long MemoryRegistry::openKey(RegRoot root, const char* path, uint32_t access,
                             RegHandle* key) {
  if (!key) return kRegInvalidParameter;
  *key = nullptr;
  int index = rootIndex(root);
  if (index < 0) return kRegInvalidHandle;
  std::string subPath = path ? path : "";
  // A leading backslash makes the name absolute, a lone one too.
  if (!subPath.empty() && subPath[0] == '\\') return kRegBadPathname;

  KeyPtr found = roots_[index];
  for (const std::string& name : splitPath(subPath)) {
    auto subkey = findSubkey(*found, name);
    if (subkey == found->subkeys.end()) return kRegFileNotFound;
    found = *subkey;
  }

  constexpr uint32_t kViewFlags = 0x0100 | 0x0200;  // KEY_WOW64_64KEY, _32KEY
  uint32_t rights = access & ~kViewFlags;
  if (found->access == KeyAccess::Denied) return kRegAccessDenied;
  if (found->access == KeyAccess::ReadOnly && (rights & ~kKeyRead) != 0) {
    return kRegAccessDenied;
  }

  uintptr_t handle = nextHandle_;
  nextHandle_ += 4;
  handles_[handle] = found;
  *key = reinterpret_cast<RegHandle>(handle);
  return kRegSuccess;
}

long MemoryRegistry::queryValue(RegHandle key, const char* name,
                                uint32_t* type, uint8_t* data,
                                uint32_t* size) {
  if (data && !size) return kRegInvalidParameter;
  auto handle = handles_.find(reinterpret_cast<uintptr_t>(key));
  if (!key || handle == handles_.end()) return kRegInvalidHandle;
  // Set before the value is looked for, so a failed query leaves them so
  // too (Windows leaves the type undefined, Wine sets REG_NONE).
  if (type) *type = kRegNone;
  if (!data && size) *size = 0;
  const Key& opened = *handle->second;
  if (opened.deleted) return kRegKeyDeleted;

  std::string valueName = name ? name : "";
  const RegistryValue* value = nullptr;
  for (const auto& entry : opened.values) {
    if (sameName(entry.first, valueName)) {
      value = &entry.second;
      break;
    }
  }
  if (!value) return kRegFileNotFound;

  if (type) *type = value->type;
  if (!size) return kRegSuccess;
  uint32_t length = static_cast<uint32_t>(value->data.size());
  if (data && length > *size) {
    *size = length;
    return kRegMoreData;
  }
  if (data && length > 0) {
    memcpy(data, value->data.data(), length);
    if (isTextType(value->type) && length < *size && value->data.back() != 0) {
      data[length] = 0;
    }
  }
  *size = length;
  return kRegSuccess;
}

long MemoryRegistry::enumKey(RegRoot root, uint32_t index, char* name,
                             uint32_t* nameSize) {
  int rootNumber = rootIndex(root);
  if (rootNumber < 0) return kRegInvalidHandle;
  if (!name || !nameSize) return kRegInvalidParameter;
  const Key& key = *roots_[rootNumber];
  if (key.failsEnumeration && index >= key.failIndex) return kRegAccessDenied;
  if (index >= key.subkeys.size()) return kRegNoMoreItems;

  const Key* subkey = key.subkeys[index].get();
  if (sorted_) {
    std::vector<const Key*> order;
    for (const auto& each : key.subkeys) order.push_back(each.get());
    std::sort(order.begin(), order.end(), [](const Key* a, const Key* b) {
      return nameBefore(a->name, b->name);
    });
    subkey = order[index];
  }
  const std::string& text = subkey->name;
  if (text.size() + 1 > *nameSize) return kRegMoreData;
  memcpy(name, text.c_str(), text.size() + 1);
  *nameSize = static_cast<uint32_t>(text.size());
  return kRegSuccess;
}

void MemoryRegistry::closeKey(RegHandle key) {
  handles_.erase(reinterpret_cast<uintptr_t>(key));
}

size_t MemoryRegistry::openHandles() const { return handles_.size(); }

QUORVEN_END_NAMESPACE
