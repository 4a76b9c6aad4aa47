#include "checks/checks.h"

#include "checks/installed_software.h"
#include "checks/list_rules.h"
#include "checks/reset_offer.h"
#include "checks/uninstall_history.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// The installed products, then, for the checks that read it, the history.
void runInstallCheck(const ProbeContext& context, CheckOutcome* outcome) {
  if (probeInstalledSoftware(context, outcome)) return;
  outcome->verdict = Verdict::NothingFound;
  int32_t window = context.plan.historyWindow;
  if (window != 0) probeUninstallHistory(context, window, outcome);
}

}  // namespace

const CheckPlan kCheckPlans[4] = {
    {kInstallListName, runInstallCheck, 0, false, false},
    {kInstallListName, runInstallCheck, kLongHistoryWindow, true, false},
    {kInstallListName, runInstallCheck, kShortHistoryWindow, true, false},
    {kResetListName, probeResetOffer, 0, true, true},
};

QUORVEN_END_NAMESPACE
