#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "nsis/exports.h"
#include "platform/host/calendar.h"
#include "platform/host/host_platform.h"
#include "tools/cli.h"
#include "tools/run_record.h"
#include "tools/run_report.h"

namespace quorven::tool {

namespace {

struct ExportName {
  const char* name;
  CheckKind kind;
};

const ExportName kExports[] = {
    {"QUORVEN", CheckKind::InstalledSoftware},
    {"QUORVEN2", CheckKind::LongHistory},
    {"QUORVEN3", CheckKind::ShortHistory},
    {"QUORVEN4", CheckKind::ResetOffer},
};

// The run's own folder, made afresh below base and removed with all that
// the run wrote into it: the check fetches into it and deletes its list
// there, so that a file of the user's in base is never touched.
class ScratchFolder {
 public:
  ~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  bool make(std::string base, std::string* error) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern =
        (base == "/" ? std::string() : base) + "/quorven-run-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
      *error = "cannot make a temporary directory " + pattern + ": " +
               strerror(errno);
      return false;
    }
    path_ = buffer.data();
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> popAll(StackEntry** top, int32_t stringSize,
                                InstallerMemory& memory) {
  std::vector<std::string> texts;
  while (*top) {
    StackEntry* entry = *top;
    *top = entry->next;
    texts.emplace_back(entry->text, textLength(entry->text, stringSize));
    memory.freeEntry(entry);
  }
  return texts;
}

// Calls the check as an installer calls its export: the URL pushed on a
// stack of the installer's string size, the installer's flags passed where
// the export reads them (QUORVEN4 alone, as in nsis/exports.cpp), and the
// module as it is after loading. False when the push finds no memory.
bool callCheck(HostPlatform& host, RunRecord* record) {
  const SystemServices system = host.services();
  EventRecorder recorder(record);
  const ExportServices services = {
      system.memory,
      {system.files, system.registry, system.clock, system.messages,
       system.codePage, &recorder}};
  InstallerFlags flags = {};
  flags.pluginApiVersion = kPluginApiVersion1;
  flags.silent = record->silent ? 1 : 0;
  ExtraParameters extra = {&flags};
  StackEntry* top = nullptr;
  const CallContext call = {record->stringSize, &top, nullptr};
  pushString(call, system.memory, record->url.c_str());
  if (!top) return false;
  ModuleMemory module = {};
  record->outcome =
      callExport(record->kind, call,
                 record->kind == CheckKind::ResetOffer ? &extra : nullptr,
                 services, module);
  record->pops = popAll(&top, record->stringSize, system.memory);
  record->boxes = host.messages();
  return true;
}

bool parseStringSize(const std::string& text, int32_t* size) {
  if (text.empty() || text.size() > 7) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  int value = std::stoi(text);
  if (value < 1) return false;
  *size = value;
  return true;
}

}  // namespace

int runCommand(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string error;
  if (!parseArgs(args, {"--registry", "--today", "--temp", "--string-size"},
                 {"--trace", "--json", "--silent"}, &parsed, &error))
    return usageError("run", error);
  if (parsed.help) {
    printRunHelp(stdout);
    return kExitOk;
  }
  if (parsed.positional.size() != 2)
    return usageError("run", parsed.positional.size() < 2
                                 ? "run needs an EXPORT and a LIST"
                                 : "run takes one EXPORT and one LIST");

  RunRecord record;
  record.exportName = parsed.positional[0];
  record.list = parsed.positional[1];
  const ExportName* chosen = nullptr;
  for (const ExportName& candidate : kExports)
    if (record.exportName == candidate.name) chosen = &candidate;
  if (!chosen)
    return usageError("run", "unknown export '" + record.exportName +
                                 "': use QUORVEN, QUORVEN2, QUORVEN3 or "
                                 "QUORVEN4");
  record.kind = chosen->kind;

  bool trace = parsed.has("--trace");
  bool json = parsed.has("--json");
  if (trace && json)
    return usageError("run", "choose --trace or --json, not both");
  record.silent = parsed.has("--silent");
  std::string tempBase;  // the folder below which the run makes its own
  for (const auto& [name, value] : parsed.options) {
    if (name == "--registry") {
      record.registryFiles.push_back(value);
    } else if (name == "--today") {
      if (!isDateStamp(value))
        return usageError(
            "run", "--today '" + value + "' is not a date written YYYYMMDD");
      record.today = value;
    } else if (name == "--temp") {
      tempBase = value;
    } else if (name == "--string-size") {
      if (!parseStringSize(value, &record.stringSize))
        return usageError("run", "--string-size '" + value +
                                     "' is not a number from 1 to 9999999");
    }
  }

  HostPlatform& host = hostPlatform();
  for (const std::string& file : record.registryFiles) {
    std::string loadError;
    if (!host.registry().loadRegFile(file, &loadError)) {
      reportFileError(file, loadError.empty() ? "cannot load" : loadError);
      return kExitUsage;
    }
  }

  if (looksLikeUrl(record.list)) {
    std::string scheme = urlScheme(record.list);
    if (scheme != "http" && scheme != "https" && scheme != "file")
      return usageError("run", "'" + record.list +
                                   "': only http, https and file URLs, or a "
                                   "path, can be fetched");
    record.url = record.list;
  } else {
    std::string data;
    if (!readInputFile(record.list, &data, &error)) {
      reportError(record.list + ": " + error);
      return kExitUsage;
    }
    record.url = fileUrl(record.list);
  }

  if (parsed.has("--temp")) {
    std::error_code code;
    if (!std::filesystem::is_directory(tempBase, code)) {
      reportError("--temp " + tempBase + ": not a directory");
      return kExitUsage;
    }
  } else {
    const char* base = getenv("TMPDIR");
    tempBase = base && *base ? base : "/tmp";
  }
  ScratchFolder scratch;
  if (!scratch.make(tempBase, &error)) {
    reportError(error);
    return kExitUsage;
  }
  record.tempDir = scratch.path() + "/";
  host.setTempDir(record.tempDir);
  if (!record.today.empty()) host.setToday(record.today);

  record.urlCut =
      record.url.size() > static_cast<size_t>(record.stringSize) - 1;
  std::string pushed = record.url.substr(0, record.stringSize - 1);
  record.urlTooLong = pushed.size() >= kTextSize;
  if (record.urlCut)
    fprintf(stderr,
            "quorven: warning: the URL has more than %d characters: the "
            "installer pushes it cut\n",
            record.stringSize - 1);
  if (record.urlTooLong)
    fprintf(stderr,
            "quorven: warning: the URL has more than 259 characters: the "
            "plug-in downloads nothing\n");

  if (!callCheck(host, &record)) {
    reportError("out of memory");
    return kExitUsage;
  }

  if (json) {
    fputs(runJson(record).c_str(), stdout);
  } else if (trace) {
    printTrace(record, stdout);
  } else {
    printResult(record, stdout);
  }
  if (!record.fetch.fetched && !json && !trace)
    fprintf(stderr, "quorven: note: the list %s was not fetched\n",
            record.url.c_str());
  return kExitOk;
}

}  // namespace quorven::tool
