#include "platform/host/registry_handles.h"

#include <utility>

QUORVEN_BEGIN_NAMESPACE

RegHandle RegistryHandles::open(KeyPtr key) {
  const uintptr_t handle = next_;
  next_ += 4;
  keys_[handle] = std::move(key);
  return reinterpret_cast<RegHandle>(handle);
}

RegistryKey* RegistryHandles::find(RegHandle handle) const {
  if (!handle) return nullptr;
  auto found = keys_.find(reinterpret_cast<uintptr_t>(handle));
  return found == keys_.end() ? nullptr : found->second.get();
}

void RegistryHandles::close(RegHandle handle) {
  keys_.erase(reinterpret_cast<uintptr_t>(handle));
}

QUORVEN_END_NAMESPACE
