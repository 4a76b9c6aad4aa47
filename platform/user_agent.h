// The User-Agent of every download, "Quorven/VERSION (FLAVOUR)", so that a
// list's server can tell releases and flavours apart. The build passes
// VERSION (project()'s, which the version resource carries too) and FLAVOUR
// (x86-ansi, x86-unicode, amd64-unicode, or host for the tool).
#pragma once

#if !defined(QUORVEN_VERSION) || !defined(QUORVEN_FLAVOUR)
#error "the build defines QUORVEN_VERSION and QUORVEN_FLAVOUR"
#endif

#define QUORVEN_USER_AGENT_PRODUCT "Quorven/" QUORVEN_VERSION
#define QUORVEN_USER_AGENT QUORVEN_USER_AGENT_PRODUCT " (" QUORVEN_FLAVOUR ")"
