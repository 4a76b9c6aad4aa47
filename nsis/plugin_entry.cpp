// The plug-in's entry points, on the build's own services. A file of their
// own, so that a host program that holds the cores of two flavours (the
// tool) links neither's unless it calls them.
#include "nsis/exports.h"

#include "platform/system.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// The module's only state beyond a call. Zero at load, like every
// module-wide variable here, so that loading runs none of our code.
ModuleState moduleState;

void runFrom(CheckKind which, int32_t stringSize, void* variables,
             StackEntry** stackTop, const ExtraParameters* extra) {
  const ExportServices services = exportServices(systemServices(), nullptr);
  CallContext call = {stringSize, stackTop, variables};
  callExport(which, call, extra, services, moduleState);
}

}  // namespace

QUORVEN_END_NAMESPACE

using quorven::CheckKind;
using quorven::ExtraParameters;
using quorven::StackEntry;

// One function for each entry of the export table (nsis/export_table.h).
#define QUORVEN_DEFINE_EXPORT(name, kind)                                   \
  QUORVEN_EXPORT name(void*, int32_t stringSize, void* variables,           \
                      StackEntry** stackTop, ExtraParameters* extra) {      \
    quorven::runFrom(CheckKind::kind, stringSize, variables, stackTop,      \
                     extra);                                                \
  }
QUORVEN_EXPORT_TABLE(QUORVEN_DEFINE_EXPORT)
#undef QUORVEN_DEFINE_EXPORT
