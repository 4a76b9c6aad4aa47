// The .reg loader of the in-memory registry on any bytes; then every key
// below the roots is opened and its default value and a named one read,
// through the calls of the core's character type, and closed again.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz_check.h"
#include "platform/host/memory_registry.h"

namespace quorven {
namespace {

// Enough to reach every key of a fuzz input's size.
constexpr uint32_t kMostSubkeys = 256;

void readKeysBelow(MemoryRegistry& registry, RegRoot root) {
  for (uint32_t index = 0; index < kMostSubkeys; ++index) {
    Char name[kTextSize];
    uint32_t nameSize = kTextSize;
    long result = registry.enumKey(root, index, name, &nameSize);
    if (result == kRegMoreData) continue;
    if (result != kRegSuccess) return;
    FUZZ_CHECK(nameSize < kTextSize && name[nameSize] == 0);
    RegHandle key = nullptr;
    if (registry.openKey(root, name, kKeyRead, &key) != kRegSuccess) continue;
    for (const Char* valueName : {QUORVEN_TEXT(""), QUORVEN_TEXT("a")}) {
      uint32_t type = 0;
      uint32_t size = 0;
      registry.queryValue(key, valueName, &type, nullptr, &size);
      uint8_t small[4];
      uint32_t smallSize = sizeof small;
      registry.queryValue(key, valueName, &type, small, &smallSize);
      uint8_t data[1024];
      uint32_t dataSize = sizeof data;
      if (registry.queryValue(key, valueName, &type, data, &dataSize) ==
          kRegSuccess) {
        FUZZ_CHECK(dataSize <= sizeof data && dataSize == size);
      }
    }
    registry.closeKey(key);
  }
}

}  // namespace
}  // namespace quorven

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorven;
  MemoryRegistry registry;
  std::string error;
  bool loaded = registry.loadRegText(
      std::string(reinterpret_cast<const char*>(data), size), "fuzz.reg",
      &error);
  FUZZ_CHECK(loaded == error.empty());
  for (RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser, RegRoot::Users})
    readKeysBelow(registry, root);
  FUZZ_CHECK(registry.openHandles() == 0);
  return 0;
}
