// The installer's state that NSIS 2.42 and later hand to plug-ins in the
// fifth argument. Only the fields up to the silent flag are declared.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/installer_memory.h"

QUORVEN_BEGIN_NAMESPACE

struct InstallerFlags {
  int32_t autoClose;
  int32_t allUserVar;
  int32_t execError;
  int32_t abort;
  int32_t execReboot;
  int32_t rebootCalled;
  int32_t currentInstallType;
  int32_t pluginApiVersion;  // 0x00010000 from NSIS 2.42 on
  int32_t silent;
};

struct ExtraParameters {
  InstallerFlags* flags;
  // Further members follow; they are not used.
};

// The installer's flags are ints, 4 bytes on 32 and 64 bits alike; only the
// pointer to them grows.
static_assert(offsetof(InstallerFlags, pluginApiVersion) == 28 &&
              offsetof(InstallerFlags, silent) == 32);

constexpr int32_t kPluginApiVersion1 = 0x00010000;

// True when extra, as passed by the installer, says it runs silent. An
// installer older than 2.42 passes no fifth argument: whatever lies in its
// place must not be trusted, so it is read only where memory says it can be.
bool installerIsSilent(InstallerMemory& memory, const ExtraParameters* extra);

QUORVEN_END_NAMESPACE
