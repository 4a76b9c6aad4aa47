#include "platform/platform.h"

namespace quorven {

namespace {
Platform* replacementPlatform = nullptr;
}

Platform& platform() {
  return replacementPlatform ? *replacementPlatform : defaultPlatform();
}

void usePlatform(Platform* replacement) { replacementPlatform = replacement; }

}  // namespace quorven
