#include "nsis/installer_flags.h"

QUORVEN_BEGIN_NAMESPACE

bool installerIsSilent(InstallerMemory& memory, const ExtraParameters* extra) {
  if (!extra || !memory.isReadable(extra, sizeof *extra)) return false;
  const InstallerFlags* flags = extra->flags;
  if (!flags || !memory.isReadable(flags, sizeof *flags)) return false;
  return flags->pluginApiVersion >= kPluginApiVersion1 && flags->silent != 0;
}

QUORVEN_END_NAMESPACE
