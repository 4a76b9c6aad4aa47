// What each export checks: its list, probe, fetch-failure outcome, result
// rule and diagnostics.
#pragma once

#include "plugin/check_run.h"

namespace quorven {

extern const CheckChoices kInstalledSoftwareCheck;  // QUORVEN
extern const CheckChoices kLongHistoryCheck;        // QUORVEN2
extern const CheckChoices kShortHistoryCheck;       // QUORVEN3
extern const CheckChoices kResetOfferCheck;         // QUORVEN4

}  // namespace quorven
