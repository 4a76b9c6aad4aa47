#include "checks/checks.h"

#include "checks/installed_software.h"
#include "checks/list_rules.h"
#include "checks/reset_offer.h"
#include "checks/uninstall_history.h"

namespace quorven {

namespace {

void runInstalledSoftware(const ProbeContext& context, CheckOutcome* outcome) {
  if (!probeInstalledSoftware(context, outcome))
    outcome->verdict = Verdict::NothingFound;
}

void runHistory(const ProbeContext& context, int32_t window,
                CheckOutcome* outcome) {
  if (probeInstalledSoftware(context, outcome)) return;
  outcome->verdict = Verdict::NothingFound;
  probeUninstallHistory(context, window, outcome);
}

void runLongHistory(const ProbeContext& context, CheckOutcome* outcome) {
  runHistory(context, kLongHistoryWindow, outcome);
}

void runShortHistory(const ProbeContext& context, CheckOutcome* outcome) {
  runHistory(context, kShortHistoryWindow, outcome);
}

}  // namespace

const CheckPlan kCheckPlans[4] = {
    {kInstallListName, runInstalledSoftware, false, false},
    {kInstallListName, runLongHistory, true, false},
    {kInstallListName, runShortHistory, true, false},
    {kResetListName, probeResetOffer, true, true},
};

}  // namespace quorven
