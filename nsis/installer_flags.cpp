#include "nsis/installer_flags.h"

QUORVEN_BEGIN_NAMESPACE

InstallerState readInstallerState(InstallerMemory& memory,
                                  const ExtraParameters* extra) {
  InstallerState state = {false, 0};
  if (!extra || !memory.isReadable(extra, sizeof *extra)) return state;
  const InstallerFlags* flags = extra->flags;
  if (!flags || !memory.isReadable(flags, sizeof *flags) ||
      flags->pluginApiVersion < kPluginApiVersion1) {
    return state;
  }
  state.silent = flags->silent != 0;
  state.registryView = static_cast<uint32_t>(flags->alterRegView) &
                       (kKeyWow64View64 | kKeyWow64View32);
  return state;
}

QUORVEN_END_NAMESPACE
