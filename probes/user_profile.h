// Which user hive under HKEY_USERS the uninstall history is read from.
#pragma once

namespace quorven {

// Writes into profileKey (260 bytes) the last subkey of HKEY_USERS, in
// enumeration order, whose name holds "S-1-5-21-" and not "Classes"; the
// empty text when none does. The walk ends at the first failed enumeration.
void findUserProfileKey(char* profileKey);

// True when needle occurs in name starting at a character boundary of the
// ANSI code page.
bool containsText(const char* name, const char* needle);

}  // namespace quorven
