#include "platform/reg_key.h"

QUORVEN_BEGIN_NAMESPACE

long RegKey::open(RegRoot root, const Char* path) {
  close();
  RegHandle opened = nullptr;
  long result = registry_.openKey(root, path, kKeyRead | view_, &opened);
  if (result == kRegSuccess) handle_ = opened;
  return result;
}

void RegKey::close() {
  if (!handle_) return;
  registry_.closeKey(handle_);
  handle_ = nullptr;
}

long RegKey::readText(const Char* valueName, Char* buffer) const {
  const size_t bytes = kTextSize * sizeof(Char);
  memset(buffer, 0, bytes);
  if (!handle_) return kRegInvalidHandle;
  uint32_t type = 0;
  uint32_t size = bytes;
  long result = registry_.queryValue(handle_, valueName, &type,
                                     reinterpret_cast<uint8_t*>(buffer), &size);
  if (result == kRegSuccess && textLength(buffer, kTextSize) == kTextSize)
    result = kRegMoreData;
  if (result != kRegSuccess) memset(buffer, 0, bytes);
  return result;
}

QUORVEN_END_NAMESPACE
