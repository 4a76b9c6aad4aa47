// The registry views of 64-bit Windows (WOW64) in the in-memory registry.
#pragma once

#include <stdint.h>

#include "platform/host/registry_tree.h"
#include "platform/registry.h"

QUORVEN_BEGIN_NAMESPACE

// The views by the program that opens keys. A 32-bit program's opens of
// HKLM\Software go to HKLM\Software\WOW6432Node unless they ask for the
// 64-bit view (kKeyWow64View64); a 64-bit program's go there when they ask
// for the 32-bit view (kKeyWow64View32); asking for both fails with
// ERROR_INVALID_PARAMETER. The redirection applies to HKLM\Software as a
// whole (Windows shares a few of its subkeys, parts of Classes among them,
// between the views), never to a path that names WOW6432Node itself.
// None is 32-bit Windows, which has one view and ignores the bits (the
// end-to-end tests' Wine prefix is one).
enum class RegistryViews { None, Program32, Program64 };

// The names of a path below root as an open with access reaches them in
// views: kRegSuccess, or kRegInvalidParameter when access asks for both
// views.
long redirectToView(RegistryViews views, RegRoot root, uint32_t access,
                    PathNames* names);

// The rights an access mask asks for: the view bits are none.
inline uint32_t accessRights(uint32_t access) {
  return access & ~kKeyWow64Views;
}

QUORVEN_END_NAMESPACE
