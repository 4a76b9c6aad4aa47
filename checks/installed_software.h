// Is one of the products that the install-check list names installed?
#pragma once

#include "checks/check_run.h"

QUORVEN_BEGIN_NAMESPACE

// Walks the check entries CHECK1 .. CHECK<NUM> of the fetched list in order.
// The first entry whose registry value equals its REGVALUE makes the
// verdict ProductFound, reporting its REGPATH, and the probe returns true.
// Returns false, touching nothing, when no entry matches.
bool probeInstalledSoftware(const ProbeContext& context,
                            CheckOutcome* outcome);

QUORVEN_END_NAMESPACE
