// A whole call of each export, QUORVEN to QUORVEN4, through the NSIS layer
// as an installer makes it, on a list and a registry from the input:
//
//   OPTIONS CODEPAGE LIST "\n--registry--\n" REG
//
// OPTIONS (one byte) picks the installer's flags (silent, SetRegView), the
// registry views of the machine, the string size and whether the installer
// passes its flags at all; CODEPAGE (one byte), in the ANSI core, whether
// the ANSI code page has lead bytes (odd) or is Windows-1252. The list is downloaded from a file as the host
// back end takes it; the registry is the .reg text, as far as it loads.
// After each call: the two entries below the URL are untouched, exactly
// the pushed results lie above them, every entry made is freed, no key is
// open and the temporary folder is empty.
#include <dirent.h>
#include <sys/stat.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "nsis/exports.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_text.h"
#include "tests/unit/code_pages.h"

namespace quorven {
namespace {

const char kSeparator[] = "\n--registry--\n";
const int32_t kStringSizes[4] = {1024, 8192, 260, 16};

// Made once: the list's file and the checks' temporary folder below it.
const std::string& workFolder() {
  static const std::string folder = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base && base[0] ? base : "/tmp") + "/quorven-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(&pattern[0]) != nullptr);
    FUZZ_CHECK(mkdir((pattern + "/temp").c_str(), 0700) == 0);
    return pattern;
  }();
  return folder;
}

bool folderEmpty(const std::string& path) {
  DIR* folder = opendir(path.c_str());
  FUZZ_CHECK(folder != nullptr);
  bool empty = true;
  while (dirent* entry = readdir(folder)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      empty = false;
  }
  closedir(folder);
  return empty;
}

StackEntry* push(HostPlatform& host, int32_t stringSize, StackEntry* below,
                 const std::string& text) {
  auto* entry =
      static_cast<StackEntry*>(host.allocEntry(entryBytes(stringSize)));
  FUZZ_CHECK(entry != nullptr);
  const CoreString core = coreText(text);
  size_t length = core.size() < static_cast<size_t>(stringSize) - 1
                      ? core.size()
                      : static_cast<size_t>(stringSize) - 1;
  copyChars(entry->text, core.c_str(), length);
  entry->next = below;
  return entry;
}

void callOnce(CheckKind check, uint8_t options, HostPlatform& host,
              CodePage& codePage, ModuleMemory& module,
              const std::string& url) {
  const int32_t stringSize = kStringSizes[(options >> 5) & 3];
  StackEntry* bottom = push(host, stringSize, nullptr, "sentinel-bottom");
  StackEntry* sentinel = push(host, stringSize, bottom, "sentinel-top");
  StackEntry* top = push(host, stringSize, sentinel, url);

  InstallerFlags flags = {};
  flags.pluginApiVersion = kPluginApiVersion1;
  flags.silent = options & 1;
  flags.alterRegView = static_cast<int32_t>(((options >> 1) & 3) << 8);
  ExtraParameters extra = {&flags};
  const bool passesFlags = (options & 0x80) == 0;

  SystemServices system = host.services();
  ExportServices services = {
      system.memory,
      {system.files, system.registry, system.clock, system.messages,
       codePage, nullptr}};
  CallContext call = {stringSize, &top, nullptr};
  CheckOutcome outcome = callExport(check, call, passesFlags ? &extra : nullptr,
                                    services, module);

  size_t results = 0;
  while (top != sentinel) {
    FUZZ_CHECK(top != nullptr && top != bottom);
    StackEntry* next = top->next;
    FUZZ_CHECK(textLength(top->text, stringSize) < static_cast<size_t>(stringSize));
    host.freeEntry(top);
    top = next;
    ++results;
  }
  const bool offer = outcome.verdict == Verdict::OfferMade;
  FUZZ_CHECK(results == (check == CheckKind::ResetOffer && offer ? 2u : 1u));
  FUZZ_CHECK(sentinel->next == bottom && bottom->next == nullptr);
  FUZZ_CHECK(hostText(sentinel->text) == "sentinel-top");
  FUZZ_CHECK(hostText(bottom->text) == "sentinel-bottom");
  if (passesFlags) {
    FUZZ_CHECK(flags.execError ==
               (outcome.verdict == Verdict::ListNotFetched ? 1 : 0));
  }
  host.freeEntry(sentinel);
  host.freeEntry(bottom);
  FUZZ_CHECK(host.entriesAllocated() == host.entriesFreed());
  FUZZ_CHECK(host.registry().openHandles() == 0);
  FUZZ_CHECK(folderEmpty(host.tempDir()));
}

}  // namespace
}  // namespace quorven

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorven;
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const bool doubleByte = data[1] & 1;
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t split = input.find(kSeparator);
  const std::string list = input.substr(0, split);
  const std::string reg =
      split == std::string::npos ? "" : input.substr(split + strlen(kSeparator));

  const std::string& folder = workFolder();
  const std::string listPath = folder + "/list.ini";
  {
    std::ofstream out(listPath, std::ios::binary | std::ios::trunc);
    out << list;
    FUZZ_CHECK(out.good());
  }
  HostPlatform host;
  host.setTempDir(folder + "/temp");
  host.setToday("20240615");
  host.registry().setViews(static_cast<RegistryViews>((options >> 3) % 3));
  host.registry().loadRegText(reg, "fuzz.reg", nullptr);
#if defined(QUORVEN_UNICODE)
  (void)doubleByte;
  CodePage& codePage = host;
#else
  DoubleByteCodePage shiftJis(host);
  CodePage& codePage = doubleByte ? static_cast<CodePage&>(shiftJis) : host;
#endif
  ModuleMemory module = {};
  for (CheckKind check : {CheckKind::InstalledSoftware, CheckKind::LongHistory,
                          CheckKind::ShortHistory, CheckKind::ResetOffer})
    callOnce(check, options, host, codePage, module, listPath);
  return 0;
}
