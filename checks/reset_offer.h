// Is the date stamp in the registry value that the reset list names older
// than the list's own? Then the list's offer URL goes back to the installer.
#pragma once

#include "checks/check_run.h"

QUORVEN_BEGIN_NAMESPACE

// Reads ResetInfo, reads the stored stamp, shows its progress, deletes the
// list, and makes the verdict: OfferMade (reporting the offer's url, split
// into the outcome's offer, whose two parts it shows last) or NoOffer.
void probeResetOffer(const ProbeContext& context, CheckOutcome* outcome);

QUORVEN_END_NAMESPACE
