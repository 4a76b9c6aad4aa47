// The exported checks, with the NSIS plug-in calling frame: the only layer
// that touches the installer's stack and state.
#pragma once

#include <stdint.h>

#include "checks/check_run.h"
#include "checks/checks.h"
#include "nsis/export_table.h"
#include "nsis/installer_flags.h"
#include "nsis/stack.h"
#include "platform/installer_memory.h"
#include "platform/system.h"

#if defined(_WIN32)
#define QUORVEN_EXPORT extern "C" __declspec(dllexport) void __cdecl
#else
#define QUORVEN_EXPORT extern "C" void
#endif

QUORVEN_BEGIN_NAMESPACE

// What a call of an export needs beyond its arguments: the memory that the
// installer and the module hand to each other, and the checks' services.
struct ExportServices {
  InstallerMemory& memory;
  CheckServices checks;
};

// A call's services from the system's, the checks reporting to events.
inline ExportServices exportServices(const SystemServices& system,
                                     CheckEvents* events) {
  return {system.memory, checkServices(system, events)};
}

// What the module keeps from one call to the next.
struct ModuleState {
  // The text that the last check reported (Verdict and CheckOutcome::text).
  // It outlives the call because the tenth box of QUORVEN4 shows what an
  // earlier call of any export left there; nothing else reads it.
  Char lastReportedText[kTextSize];
};

// The whole call: pops the URL, runs the check, pushes what its outcome
// calls for and remembers what it reported. Returns the outcome (for tools
// that explain it).
CheckOutcome callExport(CheckKind which, const CallContext& call,
                        const ExtraParameters* extra,
                        const ExportServices& services, ModuleState& module);

QUORVEN_END_NAMESPACE

// The exports, as NSIS calls a plug-in's function: one for each entry of
// the export table.
#define QUORVEN_DECLARE_EXPORT(name, kind)                                \
  QUORVEN_EXPORT name(void* parentWindow, int32_t stringSize,             \
                      void* variables, quorven::StackEntry** stackTop,    \
                      quorven::ExtraParameters* extra);
QUORVEN_EXPORT_TABLE(QUORVEN_DECLARE_EXPORT)
#undef QUORVEN_DECLARE_EXPORT
