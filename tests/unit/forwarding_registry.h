// A registry that hands every call to another; tests override the calls
// they count or change.
#pragma once

#include "platform/registry.h"

namespace quorven {

// Result codes, handles and sizes come back just as target_ gives them, so a key opened through
// the forwarder is target_'s own handle and must be closed by it. An override that only counts or
// records can call the base version for the real answer.
class ForwardingRegistry : public Registry {
 public:
  explicit ForwardingRegistry(Registry& target) : target_(target) {}
  long openKey(RegRoot root, const Char* path, uint32_t access,
               RegHandle* key) override {
    return target_.openKey(root, path, access, key);
  }
  long queryValue(RegHandle key, const Char* name, uint32_t* type,
                  uint8_t* data, uint32_t* size) override {
    return target_.queryValue(key, name, type, data, size);
  }
  long enumRootSubkey(RegRoot root, uint32_t index, Char* name,
                      uint32_t* nameSize) override {
    return target_.enumRootSubkey(root, index, name, nameSize);
  }
  long enumSubkey(RegHandle key, uint32_t index, Char* name,
                  uint32_t* nameSize) override {
    return target_.enumSubkey(key, index, name, nameSize);
  }
  void closeKey(RegHandle key) override { target_.closeKey(key); }

 protected:
  ~ForwardingRegistry() = default;
  // Not owned: the registry must outlive every forwarder that refers to it.
  Registry& target_;
};

}  // namespace quorven
