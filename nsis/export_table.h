// The plug-in's exports: the name an installer calls each by and the check
// it runs. This table is their one list: the DLL defines its functions from
// it (plugin_entry.cpp), the tool takes `run EXPORT` by it, the unit tests
// name their calls by it, and the Python harnesses read its ENTRY lines
// (tests/export_table.py).
#pragma once

#include <stddef.h>
#include <string.h>

#include "checks/checks.h"

// ENTRY(name, kind): the export name and its CheckKind.
#define QUORVEN_EXPORT_TABLE(ENTRY) \
  ENTRY(QUORVEN, InstalledSoftware) \
  ENTRY(QUORVEN2, LongHistory)      \
  ENTRY(QUORVEN3, ShortHistory)     \
  ENTRY(QUORVEN4, ResetOffer)

QUORVEN_BEGIN_NAMESPACE

struct ExportName {
  const char* name;
  CheckKind kind;
};

#define QUORVEN_EXPORT_NAME(name, kind) {#name, CheckKind::kind},
constexpr ExportName kExportNames[] = {QUORVEN_EXPORT_TABLE(QUORVEN_EXPORT_NAME)};
#undef QUORVEN_EXPORT_NAME
constexpr size_t kExportCount = sizeof kExportNames / sizeof kExportNames[0];

// The export of name, exactly as written; null for none.
inline const ExportName* findExport(const char* name) {
  for (const ExportName& entry : kExportNames)
    if (strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

QUORVEN_END_NAMESPACE
