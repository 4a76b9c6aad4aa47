// Is one of the products that the install-check list names installed?
#pragma once

namespace quorven {

// Walks the check entries CHECK1 .. CHECK<NUM> of the fetched list in order.
// The first entry whose registry value equals its REGVALUE sets resultFlag
// to 1 and resultText to its REGPATH, and the probe returns true. Returns
// false, touching nothing, when no entry matches.
bool probeInstalledSoftware();

}  // namespace quorven
