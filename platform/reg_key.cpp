#include "platform/reg_key.h"

#include <string.h>

namespace quorven {

bool RegKey::open(RegRoot root, const char* path) {
  close();
  RegHandle opened = nullptr;
  if (platform().openKey(root, path, kKeyRead, &opened) != kRegSuccess) {
    return false;
  }
  handle_ = opened;
  return handle_ != nullptr;
}

void RegKey::close() {
  if (!handle_) return;
  platform().closeKey(handle_);
  handle_ = nullptr;
}

void RegKey::readText(const char* valueName, char* buffer) const {
  memset(buffer, 0, kTextSize);
  if (!handle_) return;
  uint32_t type = 0;
  uint32_t size = kTextSize;
  long result = platform().queryValue(handle_, valueName, &type,
                                      reinterpret_cast<uint8_t*>(buffer), &size);
  if (result != kRegSuccess || memchr(buffer, '\0', kTextSize) == nullptr) {
    memset(buffer, 0, kTextSize);
  }
}

}  // namespace quorven
