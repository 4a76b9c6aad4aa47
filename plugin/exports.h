// The exported checks, with the NSIS plug-in calling frame.
#pragma once

#include <stdint.h>

#include "plugin/stack.h"

#if defined(_WIN32)
#define QUORVEN_EXPORT extern "C" __declspec(dllexport) void __cdecl
#else
#define QUORVEN_EXPORT extern "C" void
#endif

namespace quorven {

// The installer's state that NSIS 2.42 and later hand to plug-ins in the
// fifth argument. Only the fields up to the silent flag are declared.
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

constexpr int32_t kPluginApiVersion1 = 0x00010000;

// True when extra, as passed by the installer, says it runs silent. An
// installer older than 2.42 passes no fifth argument: whatever lies in its
// place must not be trusted.
bool installerIsSilent(const ExtraParameters* extra);

}  // namespace quorven

QUORVEN_EXPORT QUORVEN(void* parentWindow, int32_t stringSize, void* variables,
                       quorven::StackEntry** stackTop,
                       quorven::ExtraParameters* extra);
QUORVEN_EXPORT QUORVEN2(void* parentWindow, int32_t stringSize, void* variables,
                        quorven::StackEntry** stackTop,
                        quorven::ExtraParameters* extra);
QUORVEN_EXPORT QUORVEN3(void* parentWindow, int32_t stringSize, void* variables,
                        quorven::StackEntry** stackTop,
                        quorven::ExtraParameters* extra);
QUORVEN_EXPORT QUORVEN4(void* parentWindow, int32_t stringSize, void* variables,
                        quorven::StackEntry** stackTop,
                        quorven::ExtraParameters* extra);
