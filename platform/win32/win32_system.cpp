#include "platform/win32/win32_backend.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// Stateless, and constant-initialised: nothing runs for them when the
// module is loaded or unloaded.
Win32Files files;
Win32Registry registry;
Win32Clock clock;
Win32Messages messages;
Win32CodePage codePage;
Win32Memory memory;

const SystemServices kServices = {files,    registry, clock,
                                  messages, codePage, memory};

}  // namespace

const SystemServices& systemServices() { return kServices; }

QUORVEN_END_NAMESPACE
