#include "platform/host/memory_registry.h"

#include <string.h>

#include <algorithm>
#include <utility>

QUORVEN_BEGIN_NAMESPACE

MemoryRegistry::MemoryRegistry() = default;
MemoryRegistry::~MemoryRegistry() = default;

bool MemoryRegistry::createKey(const std::string& fullPath) {
  return tree_.make(wideOfHostText(fullPath)) != nullptr;
}

bool MemoryRegistry::deleteKey(const std::string& fullPath) {
  return tree_.remove(wideOfHostText(fullPath));
}

bool MemoryRegistry::setValue(const std::string& fullPath,
                              const std::string& valueName,
                              RegistryValue value) {
#if !defined(QUORVEN_UNICODE)
  // RegSetValueExA converts text data from the ANSI code page.
  if (isTextType(value.type)) {
    const std::u16string text = wideOfHostText(
        std::string(value.data.begin(), value.data.end()));
    value.data.clear();
    appendUtf16le(text, &value.data);
  }
#endif
  RegistryKey* key = tree_.make(wideOfHostText(fullPath));
  if (!key) return false;
  key->setValue(wideOfHostText(valueName), value.type, value.data);
  return true;
}

bool MemoryRegistry::setString(const std::string& fullPath,
                               const std::string& valueName,
                               const std::string& text) {
  RegistryKey* key = tree_.make(wideOfHostText(fullPath));
  if (!key) return false;
  std::vector<uint8_t> data;
  appendUtf16le(wideOfHostText(text) + u'\0', &data);
  key->setValue(wideOfHostText(valueName), kRegSz, data);
  return true;
}

bool MemoryRegistry::setDword(const std::string& fullPath,
                              const std::string& valueName, uint32_t number) {
  RegistryKey* key = tree_.make(wideOfHostText(fullPath));
  if (!key) return false;
  std::vector<uint8_t> data;
  for (int shift = 0; shift < 32; shift += 8) {
    data.push_back(static_cast<uint8_t>(number >> shift));
  }
  key->setValue(wideOfHostText(valueName), kRegDword, data);
  return true;
}

bool MemoryRegistry::deleteValue(const std::string& fullPath,
                                 const std::string& valueName) {
  RegistryKey* key = tree_.find(wideOfHostText(fullPath));
  return key && key->removeValue(wideOfHostText(valueName));
}

void MemoryRegistry::setSortedEnumeration(bool sorted) { sorted_ = sorted; }

bool MemoryRegistry::hasWow64Node() const {
  return tree_.find(RegRoot::LocalMachine, {u"Software", u"WOW6432Node"}) !=
         nullptr;
}

bool MemoryRegistry::setAccess(const std::string& fullPath, KeyAccess access) {
  RegistryKey* key = tree_.make(wideOfHostText(fullPath));
  if (!key) return false;
  key->access = access;
  return true;
}

bool MemoryRegistry::failEnumerationAt(const std::string& fullPath,
                                       uint32_t index) {
  RegistryKey* key = tree_.make(wideOfHostText(fullPath));
  if (!key) return false;
  key->failsEnumeration = true;
  key->failIndex = index;
  return true;
}

long MemoryRegistry::openKey(RegRoot root, const Char* path, uint32_t access,
                             RegHandle* key) {
  if (!key) return kRegInvalidParameter;
  *key = nullptr;
  if (!tree_.find(root, {})) return kRegInvalidHandle;
  const std::u16string subPath = wideOfCallText(path);
  // A leading backslash makes the name absolute, a lone one too.
  if (!subPath.empty() && subPath[0] == u'\\') return kRegBadPathname;

  PathNames names = RegistryTree::pathNames(subPath);
  const long viewed = redirectToView(views_, root, access, &names);
  if (viewed != kRegSuccess) return viewed;
  const KeyPtr* found = tree_.find(root, names);
  if (!found) return kRegFileNotFound;

  const KeyAccess marked = (*found)->access;
  if (marked == KeyAccess::Denied) return kRegAccessDenied;
  if (marked == KeyAccess::ReadOnly && (accessRights(access) & ~kKeyRead) != 0) {
    return kRegAccessDenied;
  }
  *key = handles_.open(*found);
  return kRegSuccess;
}

long MemoryRegistry::queryValue(RegHandle key, const Char* name,
                                uint32_t* type, uint8_t* data,
                                uint32_t* size) {
  if (data && !size) return kRegInvalidParameter;
  const RegistryKey* opened = handles_.find(key);
  if (!opened) return kRegInvalidHandle;
  // Set before the value is looked for, so a failed query leaves them so
  // too (Windows leaves the type undefined, Wine sets REG_NONE).
  if (type) *type = kRegNone;
  if (!data && size) *size = 0;
  if (opened->deleted) return kRegKeyDeleted;

  const StoredValue* value = opened->findValue(wideOfCallText(name));
  if (!value) return kRegFileNotFound;

  if (type) *type = value->type();
  if (!size) return kRegSuccess;
  const bool text = isTextType(value->type());
#if defined(QUORVEN_UNICODE)
  const uint8_t* bytes = value->data();
  const size_t length = value->size();
  const size_t terminator = 2;
#else
  const std::vector<uint8_t> converted =
      text ? ansiBytes(value->data(), value->size()) : std::vector<uint8_t>();
  const uint8_t* bytes = text ? converted.data() : value->data();
  const size_t length = text ? converted.size() : value->size();
  const size_t terminator = 1;
#endif
  if (data && length > *size) {
    *size = static_cast<uint32_t>(length);
    return kRegMoreData;
  }
  if (data && length > 0) {
    memcpy(data, bytes, length);
    // The last character: a byte in the A calls, a unit in the W calls.
    const bool ended =
        length >= terminator && std::all_of(bytes + length - terminator,
                                            bytes + length,
                                            [](uint8_t byte) { return byte == 0; });
    if (text && !ended && length + terminator <= *size) {
      memset(data + length, 0, terminator);
    }
  }
  *size = static_cast<uint32_t>(length);
  return kRegSuccess;
}

long MemoryRegistry::enumRootSubkey(RegRoot root, uint32_t index, Char* name,
                                    uint32_t* nameSize) {
  const KeyPtr* key = tree_.find(root, {});
  if (!key) return kRegInvalidHandle;
  return enumerate(**key, index, name, nameSize);
}

long MemoryRegistry::enumSubkey(RegHandle key, uint32_t index, Char* name,
                                uint32_t* nameSize) {
  const RegistryKey* opened = handles_.find(key);
  if (!opened) return kRegInvalidHandle;
  if (opened->deleted) return kRegKeyDeleted;
  return enumerate(*opened, index, name, nameSize);
}

long MemoryRegistry::enumerate(const RegistryKey& key, uint32_t index,
                               Char* name, uint32_t* nameSize) const {
  if (!name || !nameSize) return kRegInvalidParameter;
  if (key.failsEnumeration && index >= key.failIndex) return kRegAccessDenied;
  const RegistryKey* subkey = RegistryTree::subkeyAt(key, index, sorted_);
  if (!subkey) return kRegNoMoreItems;
  const std::basic_string<Char> text = callTextOfWide(subkey->name);
  if (text.size() + 1 > *nameSize) return kRegMoreData;
  copyChars(name, text.data(), text.size());
  name[text.size()] = 0;
  *nameSize = static_cast<uint32_t>(text.size());
  return kRegSuccess;
}

void MemoryRegistry::closeKey(RegHandle key) { handles_.close(key); }

size_t MemoryRegistry::openHandles() const { return handles_.count(); }

QUORVEN_END_NAMESPACE
