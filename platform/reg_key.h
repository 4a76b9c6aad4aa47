// A registry key that closes itself. Opens ask for read access only, in
// the view given.
#pragma once

#include "platform/registry.h"

QUORVEN_BEGIN_NAMESPACE

class RegKey {
 public:
  // view: the bits of a registry view (kKeyWow64View64 or kKeyWow64View32)
  // that every open adds, or 0.
  RegKey(Registry& registry, uint32_t view)
      : registry_(registry), view_(view) {}
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() { close(); }

  // The result of the open; a failed open leaves no key.
  long open(RegRoot root, const Char* path);
  bool isOpen() const { return handle_ != nullptr; }
  void close();

  // Reads the value's data as text into buffer (kTextSize characters).
  // Whatever fails (no key, no value, data that do not end within the
  // buffer) leaves the empty text. Data of other types are taken by their
  // raw bytes. Returns the query's result: kRegInvalidHandle without a key,
  // kRegMoreData for data that do not end within the buffer.
  long readText(const Char* valueName, Char* buffer) const;

  // Names the subkey at index into buffer (kTextSize characters).
  long subkeyName(uint32_t index, Char* buffer) const {
    uint32_t size = kTextSize;
    return registry_.enumSubkey(handle_, index, buffer, &size);
  }

 private:
  Registry& registry_;
  uint32_t view_;
  RegHandle handle_ = nullptr;
};

QUORVEN_END_NAMESPACE
