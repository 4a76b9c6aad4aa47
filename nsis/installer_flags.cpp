#include "nsis/installer_flags.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// The installer's flags, or null when extra cannot be trusted.
InstallerFlags* trustedFlags(InstallerMemory& memory,
                             const ExtraParameters* extra) {
  if (!extra || !memory.isReadable(extra, sizeof *extra)) return nullptr;
  InstallerFlags* flags = extra->flags;
  if (!flags || !memory.isReadable(flags, sizeof *flags) ||
      flags->pluginApiVersion < kPluginApiVersion1) {
    return nullptr;
  }
  return flags;
}

}  // namespace

InstallerState readInstallerState(InstallerMemory& memory,
                                  const ExtraParameters* extra) {
  InstallerState state = {false, 0};
  const InstallerFlags* flags = trustedFlags(memory, extra);
  if (!flags) return state;
  state.silent = flags->silent != 0;
  state.registryView = static_cast<uint32_t>(flags->alterRegView) &
                       kKeyWow64Views;
  return state;
}

void setInstallerError(InstallerMemory& memory, const ExtraParameters* extra) {
  if (InstallerFlags* flags = trustedFlags(memory, extra)) flags->execError = 1;
}

QUORVEN_END_NAMESPACE
