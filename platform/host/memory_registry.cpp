#include "platform/host/memory_registry.h"

#include <string.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/host/ansi_code_page.h"

QUORVEN_BEGIN_NAMESPACE

// Names are looked up by their folded forms (folded() below), so a lookup
// costs the name's length and the logarithm of the count, never a scan; the
// subkeys' map is also the order of enumeration.
struct MemoryRegistry::Key {
  ~Key();
  std::u16string name;
  uint64_t serial = 0;  // when it was made, for the order of making
  std::unordered_map<std::u16string, RegistryValue> values;  // by folded name
  std::map<std::u16string, KeyPtr> subkeys;  // by folded name
  KeyAccess access = KeyAccess::Open;
  bool failsEnumeration = false;
  uint32_t failIndex = 0;
  bool deleted = false;
  // The subkeys in the order enumKey gives them, made on the first
  // enumeration after a change, so a walk over every index is linear.
  mutable std::vector<const Key*> order;
  mutable bool orderValid = false;
  mutable bool orderSorted = false;
};

// The input sets the depth of a tree, so neither its removal nor its
// destruction recurses: each key hands its subkeys to one list, and a key
// is destroyed only once it has none. A subkey that an open handle still
// holds keeps its own subtree until the handle closes.
MemoryRegistry::Key::~Key() {
  std::vector<KeyPtr> pending;
  for (auto& entry : subkeys) pending.push_back(std::move(entry.second));
  subkeys.clear();
  while (!pending.empty()) {
    KeyPtr key = std::move(pending.back());
    pending.pop_back();
    if (key.use_count() != 1) continue;
    for (auto& entry : key->subkeys) pending.push_back(std::move(entry.second));
    key->subkeys.clear();
  }
}

namespace {

// Windows compares names by the upper-case forms of their UTF-16
// characters; that decides the order too: '_' sorts after the letters, é
// (as É, U+00C9) after them, € (U+20AC) after ÿ (as Ÿ, U+0178). The case
// pairs of Latin-1, Latin Extended-A, Greek, Cyrillic and the full-width
// Latin letters are known here; ß, µ and ƒ keep their forms.
char16_t folded(char16_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
      (c >= 0x03B1 && c <= 0x03CB && c != 0x03C2) || (c >= 0x0430 && c <= 0x044F) ||
      (c >= 0xFF41 && c <= 0xFF5A)) {
    return static_cast<char16_t>(c - 0x20);
  }
  if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
  // Latin Extended-A: capital and small letters alternate, the capital on
  // the even code point up to U+0137 and from U+014A, on the odd one from
  // U+0139 to U+0148 and from U+0179; ı, ĸ, ŉ and ſ have no pair here.
  if ((c >= 0x0101 && c <= 0x012F) || (c >= 0x0133 && c <= 0x0137) ||
      (c >= 0x014B && c <= 0x0177)) {
    return c % 2 ? static_cast<char16_t>(c - 1) : c;
  }
  if ((c >= 0x013A && c <= 0x0148) || (c >= 0x017A && c <= 0x017E)) {
    return c % 2 ? c : static_cast<char16_t>(c - 1);
  }
  switch (c) {
    case 0x00FF: return 0x0178;  // ÿ
    case 0x03C2: return 0x03A3;  // final sigma
    case 0x03AC: return 0x0386;  // ά
    case 0x03AD: return 0x0388;  // έ
    case 0x03AE: return 0x0389;  // ή
    case 0x03AF: return 0x038A;  // ί
    case 0x03CC: return 0x038C;  // ό
    case 0x03CD: return 0x038E;  // ύ
    case 0x03CE: return 0x038F;  // ώ
  }
  return c;
}

// The form a name is looked up and ordered by: two names are the same when
// their folded forms are equal, and enumerate in the order of those forms.
std::u16string foldedName(const std::u16string& name) {
  std::u16string form(name);
  for (char16_t& c : form) c = folded(c);
  return form;
}

bool sameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (folded(a[i]) != folded(b[i])) return false;
  }
  return true;
}

// A host text (a helper's argument) in UTF-16.
std::u16string wideOf(const std::string& text) {
#if defined(QUORVEN_UNICODE)
  return utf8ToUtf16(text);
#else
  std::u16string wide;
  for (char c : text) wide += static_cast<char16_t>(ansiToUtf16(static_cast<unsigned char>(c)));
  return wide;
#endif
}

// A name given to one of the calls, in UTF-16; null is the empty name.
std::u16string wideOf(const Char* text) {
  if (!text) return std::u16string();
#if defined(QUORVEN_UNICODE)
  return std::u16string(text, text + textLength(text));
#else
  return wideOf(std::string(text));
#endif
}

std::vector<uint8_t> utf16leBytes(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

#if !defined(QUORVEN_UNICODE)
// Text data as the A calls see them: converted to the ANSI code page. A
// dangling odd byte is half a character and is dropped.
std::vector<uint8_t> ansiBytes(const std::vector<uint8_t>& wide) {
  std::vector<uint16_t> units(wide.size() / 2);
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<uint16_t>(wide[2 * i] | wide[2 * i + 1] << 8);
  }
  std::string ansi = utf16ToAnsi(units.data(), units.size());
  return std::vector<uint8_t>(ansi.begin(), ansi.end());
}
#endif

// The names of a path below a root; empty components are skipped.
std::vector<std::u16string> splitPath(const std::u16string& path) {
  std::vector<std::u16string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Splits "ROOT\\rest" into the root's index and the rest; false when the
// text names no root.
bool splitFullPath(const std::u16string& fullPath, int* root,
                   std::u16string* rest) {
  size_t end = fullPath.find(u'\\');
  std::u16string head = fullPath.substr(0, end);
  static const char16_t* const kNames[3][2] = {
      {u"HKEY_LOCAL_MACHINE", u"HKLM"},
      {u"HKEY_CURRENT_USER", u"HKCU"},
      {u"HKEY_USERS", u"HKU"},
  };
  for (int i = 0; i < 3; ++i) {
    if (sameName(head, kNames[i][0]) || sameName(head, kNames[i][1])) {
      *root = i;
      *rest = end == std::u16string::npos ? std::u16string()
                                          : fullPath.substr(end + 1);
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
auto findSubkey(KeyT& key, const std::u16string& name) {
  return key.subkeys.find(foldedName(name));
}

// Handles to a removed key outlive it; the mark makes them fail cleanly.
template <typename KeyT>
void markTreeDeleted(KeyT& top) {
  std::vector<KeyT*> pending = {&top};
  while (!pending.empty()) {
    KeyT* key = pending.back();
    pending.pop_back();
    key->deleted = true;
    for (auto& entry : key->subkeys) pending.push_back(entry.second.get());
  }
}

}  // namespace

MemoryRegistry::MemoryRegistry() {
  for (auto& root : roots_) root = std::make_shared<Key>();
}

MemoryRegistry::~MemoryRegistry() = default;

MemoryRegistry::Key* MemoryRegistry::findKey(
    const std::u16string& fullPath) const {
  int root = 0;
  std::u16string rest;
  if (!splitFullPath(fullPath, &root, &rest)) return nullptr;
  Key* key = roots_[root].get();
  for (const std::u16string& name : splitPath(rest)) {
    auto found = findSubkey(*key, name);
    if (found == key->subkeys.end()) return nullptr;
    key = found->second.get();
  }
  return key;
}

MemoryRegistry::Key* MemoryRegistry::makeKey(const std::u16string& fullPath) {
  int root = 0;
  std::u16string rest;
  if (!splitFullPath(fullPath, &root, &rest)) return nullptr;
  Key* key = roots_[root].get();
  for (const std::u16string& name : splitPath(rest)) {
    auto found = findSubkey(*key, name);
    if (found == key->subkeys.end()) {
      auto subkey = std::make_shared<Key>();
      subkey->name = name;
      subkey->serial = nextSerial_++;
      key->subkeys.emplace(foldedName(name), subkey);
      key->orderValid = false;
      key = subkey.get();
    } else {
      key = found->second.get();
    }
  }
  return key;
}

bool MemoryRegistry::removeKey(const std::u16string& fullPath) {
  int root = 0;
  std::u16string rest;
  if (!splitFullPath(fullPath, &root, &rest)) return false;
  std::vector<std::u16string> names = splitPath(rest);
  if (names.empty()) return false;
  Key* parent = roots_[root].get();
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    auto found = findSubkey(*parent, names[i]);
    if (found == parent->subkeys.end()) return false;
    parent = found->second.get();
  }
  auto found = findSubkey(*parent, names.back());
  if (found == parent->subkeys.end()) return false;
  markTreeDeleted(*found->second);
  parent->subkeys.erase(found);
  parent->orderValid = false;
  return true;
}

bool MemoryRegistry::storeValue(const std::u16string& fullPath,
                                const std::u16string& valueName,
                                RegistryValue value) {
  Key* key = makeKey(fullPath);
  if (!key) return false;
  key->values[foldedName(valueName)] = std::move(value);
  return true;
}

bool MemoryRegistry::removeValue(const std::u16string& fullPath,
                                 const std::u16string& valueName) {
  Key* key = findKey(fullPath);
  if (!key) return false;
  return key->values.erase(foldedName(valueName)) > 0;
}

bool MemoryRegistry::createKey(const std::string& fullPath) {
  return makeKey(wideOf(fullPath)) != nullptr;
}

bool MemoryRegistry::deleteKey(const std::string& fullPath) {
  return removeKey(wideOf(fullPath));
}

bool MemoryRegistry::setValue(const std::string& fullPath,
                              const std::string& valueName,
                              RegistryValue value) {
#if !defined(QUORVEN_UNICODE)
  // RegSetValueExA converts text data from the ANSI code page.
  if (isTextType(value.type)) {
    value.data = utf16leBytes(
        wideOf(std::string(value.data.begin(), value.data.end())));
  }
#endif
  return storeValue(wideOf(fullPath), wideOf(valueName), std::move(value));
}

bool MemoryRegistry::setString(const std::string& fullPath,
                               const std::string& valueName,
                               const std::string& text) {
  RegistryValue value;
  value.type = kRegSz;
  value.data = utf16leBytes(wideOf(text) + u'\0');
  return storeValue(wideOf(fullPath), wideOf(valueName), std::move(value));
}

bool MemoryRegistry::setDword(const std::string& fullPath,
                              const std::string& valueName, uint32_t number) {
  RegistryValue value;
  value.type = kRegDword;
  for (int shift = 0; shift < 32; shift += 8) {
    value.data.push_back(static_cast<uint8_t>(number >> shift));
  }
  return storeValue(wideOf(fullPath), wideOf(valueName), std::move(value));
}

bool MemoryRegistry::deleteValue(const std::string& fullPath,
                                 const std::string& valueName) {
  return removeValue(wideOf(fullPath), wideOf(valueName));
}

void MemoryRegistry::setSortedEnumeration(bool sorted) { sorted_ = sorted; }

bool MemoryRegistry::hasWow64Node() const {
  return findKey(u"HKEY_LOCAL_MACHINE\\Software\\WOW6432Node") != nullptr;
}

bool MemoryRegistry::setAccess(const std::string& fullPath, KeyAccess access) {
  Key* key = makeKey(wideOf(fullPath));
  if (!key) return false;
  key->access = access;
  return true;
}

bool MemoryRegistry::failEnumerationAt(const std::string& fullPath,
                                       uint32_t index) {
  Key* key = makeKey(wideOf(fullPath));
  if (!key) return false;
  key->failsEnumeration = true;
  key->failIndex = index;
  return true;
}

long MemoryRegistry::openKey(RegRoot root, const Char* path, uint32_t access,
                             RegHandle* key) {
  if (!key) return kRegInvalidParameter;
  *key = nullptr;
  int index = rootIndex(root);
  if (index < 0) return kRegInvalidHandle;
  std::u16string subPath = wideOf(path);
  // A leading backslash makes the name absolute, a lone one too.
  if (!subPath.empty() && subPath[0] == u'\\') return kRegBadPathname;

  constexpr uint32_t kViewFlags = 0x0100 | 0x0200;  // KEY_WOW64_64KEY, _32KEY
  std::vector<std::u16string> names = splitPath(subPath);
  if (views_ != RegistryViews::None) {
    const uint32_t view = access & kViewFlags;
    if (view == kViewFlags) return kRegInvalidParameter;
    const bool view32 =
        view == 0x0200 || (view == 0 && views_ == RegistryViews::Program32);
    if (view32 && root == RegRoot::LocalMachine && !names.empty() &&
        sameName(names[0], u"Software") &&
        !(names.size() > 1 && sameName(names[1], u"WOW6432Node"))) {
      names.insert(names.begin() + 1, u"WOW6432Node");
    }
  }

  KeyPtr found = roots_[index];
  for (const std::u16string& name : names) {
    auto subkey = findSubkey(*found, name);
    if (subkey == found->subkeys.end()) return kRegFileNotFound;
    found = subkey->second;
  }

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

long MemoryRegistry::queryValue(RegHandle key, const Char* name,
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

  std::u16string valueName = wideOf(name);
  auto entry = opened.values.find(foldedName(valueName));
  if (entry == opened.values.end()) return kRegFileNotFound;
  const RegistryValue* value = &entry->second;

  if (type) *type = value->type;
  if (!size) return kRegSuccess;
  const bool text = isTextType(value->type);
#if defined(QUORVEN_UNICODE)
  const std::vector<uint8_t>& bytes = value->data;
  const size_t terminator = 2;
#else
  const std::vector<uint8_t> converted =
      text ? ansiBytes(value->data) : std::vector<uint8_t>();
  const std::vector<uint8_t>& bytes = text ? converted : value->data;
  const size_t terminator = 1;
#endif
  uint32_t length = static_cast<uint32_t>(bytes.size());
  if (data && length > *size) {
    *size = length;
    return kRegMoreData;
  }
  if (data && length > 0) {
    memcpy(data, bytes.data(), length);
    // The last character: a byte in the A calls, a unit in the W calls.
    bool ended = length >= terminator &&
                 std::all_of(bytes.end() - terminator, bytes.end(),
                             [](uint8_t byte) { return byte == 0; });
    if (text && !ended && length + terminator <= *size) {
      memset(data + length, 0, terminator);
    }
  }
  *size = length;
  return kRegSuccess;
}

long MemoryRegistry::enumKey(RegRoot root, uint32_t index, Char* name,
                             uint32_t* nameSize) {
  int rootNumber = rootIndex(root);
  if (rootNumber < 0) return kRegInvalidHandle;
  return enumerate(*roots_[rootNumber], index, name, nameSize);
}

long MemoryRegistry::enumSubkey(RegHandle key, uint32_t index, Char* name,
                                uint32_t* nameSize) {
  auto handle = handles_.find(reinterpret_cast<uintptr_t>(key));
  if (!key || handle == handles_.end()) return kRegInvalidHandle;
  if (handle->second->deleted) return kRegKeyDeleted;
  return enumerate(*handle->second, index, name, nameSize);
}

long MemoryRegistry::enumerate(const Key& key, uint32_t index, Char* name,
                               uint32_t* nameSize) const {
  if (!name || !nameSize) return kRegInvalidParameter;
  if (key.failsEnumeration && index >= key.failIndex) return kRegAccessDenied;
  if (index >= key.subkeys.size()) return kRegNoMoreItems;

  if (!key.orderValid || key.orderSorted != sorted_) {
    key.order.clear();
    for (const auto& each : key.subkeys) key.order.push_back(each.second.get());
    if (!sorted_) {
      std::sort(key.order.begin(), key.order.end(),
                [](const Key* a, const Key* b) { return a->serial < b->serial; });
    }
    key.orderValid = true;
    key.orderSorted = sorted_;
  }
  const Key* subkey = key.order[index];
#if defined(QUORVEN_UNICODE)
  const std::u16string& text = subkey->name;
#else
  const std::string text = utf16ToAnsi(
      reinterpret_cast<const uint16_t*>(subkey->name.data()), subkey->name.size());
#endif
  if (text.size() + 1 > *nameSize) return kRegMoreData;
  copyChars(name, reinterpret_cast<const Char*>(text.data()), text.size());
  name[text.size()] = 0;
  *nameSize = static_cast<uint32_t>(text.size());
  return kRegSuccess;
}

void MemoryRegistry::closeKey(RegHandle key) {
  handles_.erase(reinterpret_cast<uintptr_t>(key));
}

size_t MemoryRegistry::openHandles() const { return handles_.size(); }

QUORVEN_END_NAMESPACE
