// The installer's state that NSIS 2.42 and later hand to plug-ins in the
// fifth argument. Only the fields up to the registry view are declared.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/installer_memory.h"
#include "platform/registry.h"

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
  int32_t instdirError;
  int32_t rtl;
  int32_t errorLevel;
  int32_t alterRegView;  // SetRegView: kKeyWow64View64, kKeyWow64View32 or 0
};

// The installer's flags are ints, 4 bytes on 32 and 64 bits alike; only the
// pointer to them grows.
static_assert(offsetof(InstallerFlags, pluginApiVersion) == 28 &&
                  offsetof(InstallerFlags, silent) == 32 &&
                  offsetof(InstallerFlags, alterRegView) == 48,
              "the installer's flags as NSIS lays them out");

struct ExtraParameters {
  InstallerFlags* flags;
  // Further members follow; they are not used.
};

constexpr int32_t kPluginApiVersion1 = 0x00010000;

// What the installer's flags say, read from extra as the installer passed
// it. An installer older than 2.42 passes no fifth argument: whatever lies
// in its place must not be trusted, so it is read only where memory says it
// can be, and only when it carries the plug-in API version.
struct InstallerState {
  bool silent;
  uint32_t registryView;  // the view bits to add to every registry open
};
InstallerState readInstallerState(InstallerMemory& memory,
                                  const ExtraParameters* extra);

// Sets the installer's error flag (what IfErrors tests), under the same
// guards.
void setInstallerError(InstallerMemory& memory, const ExtraParameters* extra);

QUORVEN_END_NAMESPACE
