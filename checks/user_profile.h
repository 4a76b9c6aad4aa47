// Which user hive under HKEY_USERS the uninstall history is read from.
#pragma once

#include "checks/check_run.h"
#include "platform/code_page.h"

QUORVEN_BEGIN_NAMESPACE

// Writes into profileKey (kTextSize) the last subkey of HKEY_USERS, in
// enumeration order, whose name holds "S-1-5-21-" and not "Classes"; the
// empty text when none does. The walk ends at the first failed enumeration.
void findUserProfileKey(const CheckServices& services, Char* profileKey);

// True when needle occurs in name starting at a character boundary of the
// ANSI code page.
bool containsText(CodePage& codePage, const Char* name, const Char* needle);

QUORVEN_END_NAMESPACE
