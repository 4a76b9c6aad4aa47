#include "platform/host/registry_tree.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <utility>

QUORVEN_BEGIN_NAMESPACE

void StoredValueDelete::operator()(StoredValue* value) const {
  value->~StoredValue();
  ::operator delete(value);
}

ValuePtr StoredValue::make(std::u16string_view name, uint32_t type,
                           const std::vector<uint8_t>& data) {
  const size_t nameBytes = name.size() * sizeof(char16_t);
  void* block = ::operator new(sizeof(StoredValue) + nameBytes + data.size());
  ValuePtr value(new (block) StoredValue(type, static_cast<uint32_t>(name.size()),
                                         static_cast<uint32_t>(data.size())));
  char* tail = reinterpret_cast<char*>(value.get() + 1);
  if (nameBytes) memcpy(tail, name.data(), nameBytes);
  if (!data.empty()) memcpy(tail + nameBytes, data.data(), data.size());
  return value;
}

std::u16string_view StoredValue::name() const {
  return std::u16string_view(reinterpret_cast<const char16_t*>(after()),
                             nameLength_);
}

const uint8_t* StoredValue::data() const {
  return reinterpret_cast<const uint8_t*>(after() +
                                          nameLength_ * sizeof(char16_t));
}

// The input sets the depth of a tree, so neither its removal nor its
// destruction recurses: each key hands its subkeys to one list, and a key
// is destroyed only once it has none. A subkey that an open handle still
// holds keeps its own subtree until the handle closes.
RegistryKey::~RegistryKey() {
  std::vector<KeyPtr> pending;
  auto takeSubkeys = [&pending](RegistryKey& key) {
    while (!key.subkeys.empty()) {
      pending.push_back(std::move(key.subkeys.extract(key.subkeys.begin()).value()));
    }
  };
  takeSubkeys(*this);
  while (!pending.empty()) {
    KeyPtr key = std::move(pending.back());
    pending.pop_back();
    if (key.use_count() == 1) takeSubkeys(*key);
  }
}

const StoredValue* RegistryKey::findValue(std::u16string_view valueName) const {
  auto found = values.find(valueName);
  return found == values.end() ? nullptr : found->get();
}

void RegistryKey::setValue(std::u16string_view valueName, uint32_t type,
                           const std::vector<uint8_t>& data) {
  removeValue(valueName);
  values.insert(StoredValue::make(valueName, type, data));
}

bool RegistryKey::removeValue(std::u16string_view valueName) {
  auto found = values.find(valueName);
  if (found == values.end()) return false;
  values.erase(found);
  return true;
}

namespace {

int rootIndex(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine: return 0;
    case RegRoot::CurrentUser: return 1;
    case RegRoot::Users: return 2;
  }
  return -1;
}

// Handles to a removed key outlive it; the mark makes them fail cleanly.
void markTreeDeleted(RegistryKey& top) {
  std::vector<RegistryKey*> pending = {&top};
  while (!pending.empty()) {
    RegistryKey* key = pending.back();
    pending.pop_back();
    key->deleted = true;
    for (const KeyPtr& subkey : key->subkeys) pending.push_back(subkey.get());
  }
}

}  // namespace

RegistryTree::RegistryTree() {
  for (auto& root : roots_) root = std::make_shared<RegistryKey>(u"", 0);
}

PathNames RegistryTree::pathNames(std::u16string_view path) {
  PathNames names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

bool RegistryTree::splitFullPath(std::u16string_view fullPath, RegRoot* root,
                                 PathNames* names) {
  static const struct {
    RegRoot root;
    const char16_t* name;
    const char16_t* shortName;
  } kRoots[] = {
      {RegRoot::LocalMachine, u"HKEY_LOCAL_MACHINE", u"HKLM"},
      {RegRoot::CurrentUser, u"HKEY_CURRENT_USER", u"HKCU"},
      {RegRoot::Users, u"HKEY_USERS", u"HKU"},
  };
  const size_t end = fullPath.find(u'\\');
  const std::u16string_view head = fullPath.substr(0, end);
  for (const auto& known : kRoots) {
    if (sameName(head, known.name) || sameName(head, known.shortName)) {
      *root = known.root;
      *names = end == std::u16string_view::npos
                   ? PathNames()
                   : pathNames(fullPath.substr(end + 1));
      return true;
    }
  }
  return false;
}

const KeyPtr* RegistryTree::walk(RegRoot root, const PathNames& names,
                                 Walk how) {
  const int index = rootIndex(root);
  if (index < 0) return nullptr;
  const KeyPtr* key = &roots_[index];
  for (std::u16string_view name : names) {
    RegistryKey& parent = **key;
    auto found = parent.subkeys.find(name);
    if (found == parent.subkeys.end()) {
      if (how == Walk::Find) return nullptr;
      found = parent.subkeys
                  .insert(std::make_shared<RegistryKey>(name, nextSerial_++))
                  .first;
      parent.order.reset();
    }
    key = &*found;
  }
  return key;
}

bool RegistryTree::remove(RegRoot root, const PathNames& names) {
  if (names.empty()) return false;
  const PathNames above(names.begin(), names.end() - 1);
  const KeyPtr* parent = walk(root, above, Walk::Find);
  if (!parent) return false;
  auto& subkeys = (*parent)->subkeys;
  auto found = subkeys.find(names.back());
  if (found == subkeys.end()) return false;
  markTreeDeleted(**found);
  subkeys.erase(found);
  (*parent)->order.reset();
  return true;
}

RegistryKey* RegistryTree::find(std::u16string_view fullPath) {
  RegRoot root;
  PathNames names;
  if (!splitFullPath(fullPath, &root, &names)) return nullptr;
  const KeyPtr* key = walk(root, names, Walk::Find);
  return key ? key->get() : nullptr;
}

RegistryKey* RegistryTree::make(std::u16string_view fullPath) {
  RegRoot root;
  PathNames names;
  if (!splitFullPath(fullPath, &root, &names)) return nullptr;
  return walk(root, names, Walk::Create)->get();
}

bool RegistryTree::remove(std::u16string_view fullPath) {
  RegRoot root;
  PathNames names;
  return splitFullPath(fullPath, &root, &names) && remove(root, names);
}

const RegistryKey* RegistryTree::subkeyAt(const RegistryKey& key,
                                          uint32_t index, bool sorted) {
  if (index >= key.subkeys.size()) return nullptr;
  if (!key.order || key.order->sorted != sorted) {
    auto order = std::make_unique<RegistryKey::Order>();
    order->sorted = sorted;
    order->keys.reserve(key.subkeys.size());
    for (const KeyPtr& each : key.subkeys) order->keys.push_back(each.get());
    if (!sorted) {
      std::sort(order->keys.begin(), order->keys.end(),
                [](const RegistryKey* a, const RegistryKey* b) {
                  return a->serial < b->serial;
                });
    }
    key.order = std::move(order);
  }
  return key.order->keys[index];
}

QUORVEN_END_NAMESPACE
