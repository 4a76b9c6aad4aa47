// The run of a check on the core this file is built for (cmake/Host.cmake
// builds it once for each): the registry loaded, the list fetched as the
// plug-in fetches it, the check called as an installer calls its export.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "nsis/exports.h"
#include "tools/tool_system.h"
#include "platform/host/host_text.h"
#include "tools/cli.h"
#include "tools/run_call.h"
#include "tools/run_record.h"
#include "tools/run_report.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

namespace {

std::vector<std::string> popAll(StackEntry** top, int32_t stringSize,
                                InstallerMemory& memory) {
  std::vector<std::string> texts;
  while (*top) {
    StackEntry* entry = *top;
    *top = entry->next;
    texts.push_back(hostText(entry->text, textLength(entry->text, stringSize)));
    memory.freeEntry(entry);
  }
  return texts;
}

// Calls the check as an installer calls its export: the URL pushed on a
// stack of the installer's string size, the installer's flags passed as
// NSIS 2.42 and later pass them to every call (silent, SetRegView), and the
// module as it is after loading. False when the push finds no memory.
bool callCheck(ToolSystem& host, RunRecord* record) {
  const SystemServices system = host.services();
  EventRecorder recorder(record);
  const ExportServices services = exportServices(system, &recorder);
  InstallerFlags flags = {};
  flags.pluginApiVersion = kPluginApiVersion1;
  flags.silent = record->silent ? 1 : 0;
  flags.alterRegView = record->regView == 64   ? kKeyWow64View64
                       : record->regView == 32 ? kKeyWow64View32
                                               : 0;
  ExtraParameters extra = {&flags};
  StackEntry* top = nullptr;
  const CallContext call = {record->stringSize, &top, nullptr};
  pushString(call, system.memory, coreText(record->url).c_str());
  if (!top) return false;
  ModuleState module = {};
  record->outcome =
      callExport(record->kind, call, &extra, services, module);
  record->pops = popAll(&top, record->stringSize, system.memory);
  record->boxes = host.messages().shown();
  return true;
}

}  // namespace

int runOnCore(const RunCall& call) {
  RunRecord record;
  static_cast<RunCall&>(record) = call;
  record.kind = findExport(call.exportName.c_str())->kind;
  std::string error;

  ToolSystem host;
  host.setDownloads(call.caCertFile, call.flavour->name);
  for (const std::string& file : record.registryFiles) {
    // Opened first for the tool's own words on a file that is none; the
    // load then reads it a piece at a time.
    if (!readInputFile(file, nullptr, &error)) {
      reportError(file + ": " + error, file);
      return kExitUsage;
    }
    std::string loadError;
    if (!host.registry().loadRegFile(file, &loadError)) {
      reportFileError(file, loadError.empty() ? "cannot load" : loadError);
      return kExitUsage;
    }
  }

  // A 64-bit plug-in runs on 64-bit Windows; a 32-bit one on the Windows
  // whose registry was exported: 64-bit when it holds WOW6432Node.
  record.views = record.flavour->bits64 ? RegistryViews::Program64
                 : host.registry().hasWow64Node() ? RegistryViews::Program32
                                                  : RegistryViews::None;
  host.registry().setViews(record.views);
  if (record.views == RegistryViews::Program32)
    record.machineView = record.regView == 64 ? 64 : 32;
  else if (record.views == RegistryViews::Program64)
    record.machineView = record.regView == 32 ? 32 : 64;

  if (looksLikeUrl(record.list)) {
    if (!isFetchableUrl(record.list))
      return usageError("run", "'" + record.list +
                                   "': only http, https and file URLs, or a "
                                   "path, can be fetched");
    record.url = record.list;
  } else {
    // Only opened here: the check reads it, within the plug-in's limit, and
    // says so in its fetch when it is larger.
    if (!readInputFile(record.list, nullptr, &error)) {
      reportError(record.list + ": " + error, record.list);
      return kExitUsage;
    }
    record.url = fileUrl(record.list);
  }

  std::string tempBase = record.tempBase;
  if (record.tempGiven) {
    std::error_code code;
    if (!std::filesystem::is_directory(std::filesystem::u8path(tempBase),
                                       code)) {
      reportError("--temp " + tempBase + ": not a directory", tempBase);
      return kExitUsage;
    }
  } else {
    tempBase = defaultTempBase();
  }
  ScratchFolder scratch;
  if (!scratch.make(tempBase, &error)) {
    reportError(error);
    return kExitUsage;
  }
  record.tempDir = scratch.path() + kPathSeparator;
  host.files().setTempDir(record.tempDir);
  if (!record.today.empty()) host.clock().setToday(record.today);

  // Characters of the flavour: bytes in ANSI, UTF-16 units in Unicode.
  const size_t urlLength = coreText(record.url).size();
  const size_t pushedLength =
      std::min(urlLength, static_cast<size_t>(record.stringSize) - 1);
  record.urlCut = urlLength > static_cast<size_t>(record.stringSize) - 1;
  record.urlTooLong = pushedLength >= kTextSize;
  if (record.urlCut)
    fprintf(stderr,
            "quorven: warning: the URL has more than %d characters: the "
            "installer pushes it cut\n",
            record.stringSize - 1);
  if (record.urlTooLong)
    fprintf(stderr,
            "quorven: warning: the URL has more than %zu characters: the "
            "plug-in downloads nothing\n",
            kTextLimit);

  if (!callCheck(host, &record)) {
    reportError("out of memory");
    return kExitUsage;
  }

  if (record.json) {
    fputs(runJson(record).c_str(), stdout);
  } else if (record.trace) {
    printTrace(record, stdout);
  } else {
    printResult(record, stdout);
  }
  if (!record.fetch.fetched && !record.json && !record.trace)
    fprintf(stderr, "quorven: note: the list %s was not fetched\n",
            record.url.c_str());
  return kExitOk;
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
