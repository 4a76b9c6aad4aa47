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
#include "tools/lint_lines.h"
#include "tools/lint_list.h"
#include "tools/run_call.h"
#include "tools/run_record.h"
#include "tools/run_report.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

namespace {

std::vector<CoreString> popAll(StackEntry** top, int32_t stringSize,
                               InstallerMemory& memory) {
  std::vector<CoreString> texts;
  while (*top) {
    StackEntry* entry = *top;
    *top = entry->next;
    texts.emplace_back(entry->text, textLength(entry->text, stringSize));
    memory.freeEntry(entry);
  }
  return texts;
}

// The host's files, keeping a copy of the list that a download fetched: the
// check deletes its file, and the run still tells what kind of list it was.
class ListKeeper final : public Files {
 public:
  explicit ListKeeper(Files& files) : files_(files) {}
  const std::string& kept() const { return kept_; }

  size_t tempPath(Char* buffer, size_t size) override {
    return files_.tempPath(buffer, size);
  }
  bool randomNumber(uint32_t* number) override {
    return files_.randomNumber(number);
  }
  FolderCreation createFolder(const Char* path) override {
    return files_.createFolder(path);
  }
  void removeFolder(const Char* path) override { files_.removeFolder(path); }
  DownloadResult download(const Char* url, const Char* path,
                          ListBody* body) override {
    const DownloadResult result = files_.download(url, path, body);
    if (result && body && body->data) kept_.assign(body->data, body->size);
    return result;
  }
  void deleteFile(const Char* path) override { files_.deleteFile(path); }

 private:
  Files& files_;
  std::string kept_;
};

// The message boxes as the check shows them, each text as the core's own
// before the host's records take it as host text.
class BoxKeeper final : public UserMessages {
 public:
  explicit BoxKeeper(UserMessages& messages) : messages_(messages) {}
  const std::vector<CoreString>& texts() const { return texts_; }
  void showMessage(const Char* text) override {
    texts_.push_back(text ? CoreString(text) : CoreString());
    messages_.showMessage(text);
  }

 private:
  UserMessages& messages_;
  std::vector<CoreString> texts_;
};

// The kind of list that data shows, by the lint's own reading of it.
ListKind kindOfList(const std::string& data, CodePage& codePage) {
  ListReader reader;
  LineCollector lines(reader);
  ListKind kind = ListKind::Unknown;
  if (reader.parse(data.data(), data.size(), codePage, &lines))
    kind = detectKind(lines, reader);
  reader.clear();
  return kind;
}

// Calls the check as an installer calls its export: the URL pushed on a
// stack of the installer's string size, the installer's flags passed as
// NSIS 2.42 and later pass them to every call (silent, SetRegView), and the
// module as it is after loading. False when the push finds no memory.
bool callCheck(ToolSystem& host, RunRecord* record) {
  ListKeeper files(host.files());
  BoxKeeper messages(host.messages());
  const SystemServices system = host.services().with(files).with(messages);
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
  const std::vector<RecordedMessage>& shown = host.messages().shown();
  for (size_t i = 0; i < shown.size() && i < messages.texts().size(); ++i)
    record->boxes.push_back(
        {messages.texts()[i], shown[i].caption, shown[i].style});
  if (record->fetch.fetched)
    record->listKind = kindOfList(files.kept(), system.codePage);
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

  if (record.windows && host.readsMachineRegistry())
    return usageError("run",
                      "--windows: this machine's registry is the Windows it "
                      "runs on; --windows is for one that --registry loads");
  // A 64-bit plug-in runs on 64-bit Windows; a 32-bit one on the Windows
  // asked for, or the one whose registry was exported.
  const bool wow64Node = host.registry().hasWow64Node();
  record.windowsBits = windowsOfRun(record, wow64Node);
  record.windowsAssumed = windowsAssumed(record, wow64Node);
  record.views = record.windowsBits == 32  ? RegistryViews::None
                 : record.flavour->bits64 ? RegistryViews::Program64
                                          : RegistryViews::Program32;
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
  if (!record.json && !record.trace)
    for (const RunNote& note : runNotes(record))
      fprintf(stderr, "quorven: note: %s\n", note.text.c_str());
  return kExitOk;
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
