// Rules that every probe applies to texts from the list or the registry.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace quorven {

// Decimal conversion as atoi does it: leading white space, one optional
// sign, digits up to the first other character; 0 without digits. Numbers
// beyond the 32-bit range give the nearest limit.
int32_t parseDecimal(const char* text);

// Only the exact text "HKLM" names the machine root; everything else,
// the empty text included, names the user root.
RegRoot selectRoot(const char* rootText);

}  // namespace quorven
