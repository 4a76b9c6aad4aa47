// The Windows calls in the flavour's character type: QUORVEN_API(CreateFile)
// is CreateFileW in the Unicode flavours and CreateFileA in the ANSI one,
// and the same for the structures that hold texts (URL_COMPONENTS).
#pragma once

#include "platform/text.h"

#if defined(QUORVEN_UNICODE)
#define QUORVEN_API(name) name##W
#else
#define QUORVEN_API(name) name##A
#endif
