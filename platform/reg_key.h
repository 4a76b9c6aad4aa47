// A registry key that closes itself. Opens ask for read access only.
#pragma once

#include "platform/registry.h"

QUORVEN_BEGIN_NAMESPACE

class RegKey {
 public:
  explicit RegKey(Registry& registry) : registry_(registry) {}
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

 private:
  Registry& registry_;
  RegHandle handle_ = nullptr;
};

QUORVEN_END_NAMESPACE
