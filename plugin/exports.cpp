#include "plugin/exports.h"

#include "platform/platform.h"
#include "plugin/check_run.h"
#include "probes/checks.h"
#include "probes/reset_offer.h"

namespace quorven {

bool installerIsSilent(const ExtraParameters* extra) {
  if (!extra || !platform().isReadable(extra, sizeof *extra)) return false;
  const InstallerFlags* flags = extra->flags;
  if (!flags || !platform().isReadable(flags, sizeof *flags)) return false;
  return flags->pluginApiVersion >= kPluginApiVersion1 && flags->silent != 0;
}

}  // namespace quorven

using quorven::ExtraParameters;
using quorven::StackEntry;

QUORVEN_EXPORT QUORVEN(void*, int32_t stringSize, void* variables,
                       StackEntry** stackTop, ExtraParameters*) {
  quorven::runExport(stringSize, variables, stackTop,
                     quorven::kInstalledSoftwareCheck);
}

QUORVEN_EXPORT QUORVEN2(void*, int32_t stringSize, void* variables,
                        StackEntry** stackTop, ExtraParameters*) {
  quorven::runExport(stringSize, variables, stackTop,
                     quorven::kLongHistoryCheck);
}

QUORVEN_EXPORT QUORVEN3(void*, int32_t stringSize, void* variables,
                        StackEntry** stackTop, ExtraParameters*) {
  quorven::runExport(stringSize, variables, stackTop,
                     quorven::kShortHistoryCheck);
}

QUORVEN_EXPORT QUORVEN4(void*, int32_t stringSize, void* variables,
                        StackEntry** stackTop, ExtraParameters* extra) {
  quorven::diagnosticsSilenced = quorven::installerIsSilent(extra);
  quorven::runExport(stringSize, variables, stackTop,
                     quorven::kResetOfferCheck);
}
