// Rules that every probe applies to texts from the list or the registry.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace quorven {

// The uninstall key below a root, led by the backslash that joins it to a
// user hive's name. One text for both probes: the installed-software probe
// takes it from its second character.
inline constexpr char kHiveUninstallInfix[] =
    "\\SOFTWARE\\MicroSoft\\Windows\\CurrentVersion\\Uninstall\\";

// Decimal conversion as atoi does it: leading white space, one optional
// sign, digits up to the first other character; 0 without digits. Numbers
// beyond the 32-bit range give the nearest limit.
int32_t parseDecimal(const char* text);

// Only the exact text "HKLM" names the machine root; everything else,
// the empty text included, names the user root.
RegRoot selectRoot(const char* rootText);

}  // namespace quorven
