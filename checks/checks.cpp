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
  if (window != kNoHistory) probeUninstallHistory(context, window, outcome);
}

}  // namespace

const CheckPlan kCheckPlans[4] = {
    {kInstallListName, runInstallCheck, kNoHistory, FetchFailureText::None,
     ProgressBoxes::Hidden},
    {kInstallListName, runInstallCheck, kLongHistoryWindow,
     FetchFailureText::NetworkError, ProgressBoxes::Hidden},
    {kInstallListName, runInstallCheck, kShortHistoryWindow,
     FetchFailureText::NetworkError, ProgressBoxes::Hidden},
    {kResetListName, probeResetOffer, kNoHistory,
     FetchFailureText::NetworkError, ProgressBoxes::Shown},
};

QUORVEN_END_NAMESPACE
