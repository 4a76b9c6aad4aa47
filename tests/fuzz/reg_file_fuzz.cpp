// The .reg loader of the in-memory registry on any bytes; then every key
// below the roots is opened and its default value and a named one read,
// through the calls of the core's character type, and closed again; and
// the path of every key line is opened in each registry view.
#include <stddef.h>
#include <stdint.h>

#include <string.h>

#include <string>

#include "fuzz_check.h"
#include "platform/host/host_text.h"
#include "platform/host/memory_registry.h"

namespace quorven {
namespace {

// Enough to reach every key of a fuzz input's size.
constexpr uint32_t kMostSubkeys = 256;

void readValues(MemoryRegistry& registry, RegHandle key) {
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
}

void readKeysBelow(MemoryRegistry& registry, RegRoot root) {
  for (uint32_t index = 0; index < kMostSubkeys; ++index) {
    Char name[kTextSize];
    uint32_t nameSize = kTextSize;
    long result = registry.enumRootSubkey(root, index, name, &nameSize);
    if (result == kRegMoreData) continue;
    if (result != kRegSuccess) return;
    FUZZ_CHECK(nameSize < kTextSize && name[nameSize] == 0);
    RegHandle key = nullptr;
    if (registry.openKey(root, name, kKeyRead, &key) != kRegSuccess) continue;
    readValues(registry, key);
    registry.closeKey(key);
  }
}

// The part after "[ROOT\" of each line that starts so, with its root.
void openKeyLines(MemoryRegistry& registry, const std::string& bytes) {
  static const struct {
    const char* prefix;
    RegRoot root;
  } kRoots[] = {{"[HKEY_LOCAL_MACHINE\\", RegRoot::LocalMachine},
                {"[HKEY_CURRENT_USER\\", RegRoot::CurrentUser},
                {"[HKEY_USERS\\", RegRoot::Users}};
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    start = end + 1;
    for (const auto& root : kRoots) {
      const size_t prefix = strlen(root.prefix);
      if (line.compare(0, prefix, root.prefix) != 0) continue;
      const CoreString path = coreText(line.substr(prefix, line.find(']') - prefix));
      for (RegistryViews views : {RegistryViews::None, RegistryViews::Program32,
                                  RegistryViews::Program64}) {
        registry.setViews(views);
        for (uint32_t view : {0u, 0x100u, 0x200u}) {
          RegHandle key = nullptr;
          if (registry.openKey(root.root, path.c_str(), kKeyRead | view, &key) !=
              kRegSuccess) {
            FUZZ_CHECK(key == nullptr);
            continue;
          }
          readValues(registry, key);
          registry.closeKey(key);
        }
      }
    }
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
  openKeyLines(registry, std::string(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(registry.openHandles() == 0);
  return 0;
}
