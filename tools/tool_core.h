// The namespace of the tool's code that is built once for each core
// (cmake/Host.cmake): ansi_core for the x86-ansi flavour's, unicode_core for
// the Unicode flavours'. Code outside it is built once and picks a core by
// the flavour asked for.
#pragma once

#if defined(QUORVEN_UNICODE)
#define QUORVEN_TOOL_CORE unicode_core
#else
#define QUORVEN_TOOL_CORE ansi_core
#endif
