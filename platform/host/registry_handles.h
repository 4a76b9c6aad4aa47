// The handles of the in-memory registry's open keys.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>

#include "platform/host/registry_tree.h"
#include "platform/registry.h"

QUORVEN_BEGIN_NAMESPACE

// Handles are numbers, never addresses: a stale or made-up handle is
// looked up and refused instead of followed. Each handle shares ownership
// of its key, so removing the key leaves the handle valid.
class RegistryHandles {
 public:
  RegHandle open(KeyPtr key);
  // The key of a handle that open gave and close has not closed; null for
  // any other, null included.
  RegistryKey* find(RegHandle handle) const;
  void close(RegHandle handle);
  size_t count() const { return keys_.size(); }

 private:
  std::map<uintptr_t, KeyPtr> keys_;
  uintptr_t next_ = 0x1000;
};

QUORVEN_END_NAMESPACE
