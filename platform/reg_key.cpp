#include "platform/reg_key.h"

#include <string.h>

namespace quorven {

long RegKey::open(RegRoot root, const char* path) {
  close();
  RegHandle opened = nullptr;
  long result = platform().openKey(root, path, kKeyRead, &opened);
  if (result == kRegSuccess) handle_ = opened;
  return result;
}

void RegKey::close() {
  if (!handle_) return;
  platform().closeKey(handle_);
  handle_ = nullptr;
}

long RegKey::readText(const char* valueName, char* buffer) const {
  memset(buffer, 0, kTextSize);
  if (!handle_) return kRegInvalidHandle;
  uint32_t type = 0;
  uint32_t size = kTextSize;
  long result = platform().queryValue(handle_, valueName, &type,
                                      reinterpret_cast<uint8_t*>(buffer), &size);
  if (result == kRegSuccess && memchr(buffer, '\0', kTextSize) == nullptr) {
    result = kRegMoreData;
  }
  if (result != kRegSuccess) memset(buffer, 0, kTextSize);
  return result;
}

}  // namespace quorven
