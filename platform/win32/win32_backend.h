// The services of the Windows back end, one object of each, in read-only
// data: they hold no state, so nothing runs when the module is loaded or
// unloaded and the DLL needs no data section for them.
#pragma once

#include "platform/system.h"

namespace quorven {

Files& win32Files();
Registry& win32Registry();
Clock& win32Clock();
UserMessages& win32Messages();
CodePage& win32CodePage();
InstallerMemory& win32Memory();

}  // namespace quorven
