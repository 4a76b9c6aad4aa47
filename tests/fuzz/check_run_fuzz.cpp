// A whole call of each export, QUORVEN to QUORVEN4, through the NSIS layer
// as an installer makes it, on a list and a registry from the input:
//
//   OPTIONS CODEPAGE LIST "\n--registry--\n" REG
//
// OPTIONS (one byte) picks the installer's flags (silent, SetRegView), the
// registry views of the machine, the string size and whether the installer
// passes its flags at all; CODEPAGE (one byte), in the ANSI core, whether
// the ANSI code page has lead bytes (odd) or is Windows-1252. The list is
// downloaded from a file as the host back end takes it; the registry is the
// .reg text, as far as it loads. After each call: the two entries below the
// URL are untouched, exactly the pushed results lie above them, every entry
// made is freed, no key is open and the temporary folder is empty.
//
// The calls run on both cores: this file is compiled once for each, into
// one program. On an input of ASCII alone both must pop the same strings
// and show the same message boxes, as every flavour of the DLL does.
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
#include "platform/host/host_system.h"
#include "platform/host/host_text.h"
#include "tests/unit/code_pages.h"

namespace quorven::fuzz {

// What the calls of the four exports gave, as host texts: the strings
// each popped, top first, then the message boxes shown.
struct CallsMade {
  std::vector<std::vector<std::string>> popped;
  std::vector<std::string> messages;
};
struct CallInput {
  uint8_t options;
  bool doubleByte;
  std::string listPath;
  std::string reg;
  std::string tempFolder;  // the same for both cores: boxes show it
};
namespace ansi_core {
CallsMade callEveryExport(const CallInput& input);
}
namespace unicode_core {
CallsMade callEveryExport(const CallInput& input);
}

}  // namespace quorven::fuzz

QUORVEN_BEGIN_NAMESPACE
namespace {

const int32_t kStringSizes[4] = {1024, 8192, 260, 16};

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

StackEntry* push(InstallerMemory& memory, int32_t stringSize, StackEntry* below,
                 const std::string& text) {
  auto* entry =
      static_cast<StackEntry*>(memory.allocEntry(entryBytes(stringSize)));
  FUZZ_CHECK(entry != nullptr);
  const CoreString core = coreText(text);
  size_t length = core.size() < static_cast<size_t>(stringSize) - 1
                      ? core.size()
                      : static_cast<size_t>(stringSize) - 1;
  copyChars(entry->text, core.c_str(), length);
  entry->next = below;
  return entry;
}

std::vector<std::string> callOnce(CheckKind check, uint8_t options,
                                  HostSystem& host, CodePage& codePage,
                                  ModuleState& module,
                                  const std::string& url) {
  const int32_t stringSize = kStringSizes[(options >> 5) & 3];
  HostInstallerMemory& memory = host.installerMemory();
  StackEntry* bottom = push(memory, stringSize, nullptr, "sentinel-bottom");
  StackEntry* sentinel = push(memory, stringSize, bottom, "sentinel-top");
  StackEntry* top = push(memory, stringSize, sentinel, url);

  InstallerFlags flags = {};
  flags.pluginApiVersion = kPluginApiVersion1;
  flags.silent = options & 1;
  flags.alterRegView = static_cast<int32_t>(((options >> 1) & 3) << 8);
  ExtraParameters extra = {&flags};
  const bool passesFlags = (options & 0x80) == 0;

  const ExportServices services =
      exportServices(host.services().with(codePage), nullptr);
  CallContext call = {stringSize, &top, nullptr};
  CheckOutcome outcome = callExport(check, call, passesFlags ? &extra : nullptr,
                                    services, module);

  std::vector<std::string> popped;
  while (top != sentinel) {
    FUZZ_CHECK(top != nullptr && top != bottom);
    StackEntry* next = top->next;
    const size_t length = textLength(top->text, stringSize);
    FUZZ_CHECK(length < static_cast<size_t>(stringSize));
    popped.push_back(hostText(top->text, length));
    memory.freeEntry(top);
    top = next;
  }
  const size_t results = popped.size();
  const bool offer = outcome.verdict == Verdict::OfferMade;
  FUZZ_CHECK(results == (check == CheckKind::ResetOffer && offer ? 2u : 1u));
  FUZZ_CHECK(sentinel->next == bottom && bottom->next == nullptr);
  FUZZ_CHECK(hostText(sentinel->text) == "sentinel-top");
  FUZZ_CHECK(hostText(bottom->text) == "sentinel-bottom");
  if (passesFlags) {
    FUZZ_CHECK(flags.execError ==
               (outcome.verdict == Verdict::ListNotFetched ? 1 : 0));
  }
  memory.freeEntry(sentinel);
  memory.freeEntry(bottom);
  FUZZ_CHECK(memory.entriesAllocated() == memory.entriesFreed());
  FUZZ_CHECK(host.registry().openHandles() == 0);
  FUZZ_CHECK(folderEmpty(host.files().tempDir()));
  return popped;
}

}  // namespace
QUORVEN_END_NAMESPACE

#if defined(QUORVEN_UNICODE)
namespace quorven::fuzz::unicode_core {
#else
namespace quorven::fuzz::ansi_core {
#endif

CallsMade callEveryExport(const CallInput& input) {
  HostSystem host;
  host.files().setTempDir(input.tempFolder);
  host.clock().setToday("20240615");
  host.registry().setViews(static_cast<RegistryViews>((input.options >> 3) % 3));
  host.registry().loadRegText(input.reg, "fuzz.reg", nullptr);
#if defined(QUORVEN_UNICODE)
  CodePage& codePage = host.codePage();
#else
  DoubleByteCodePage shiftJis(host.codePage());
  CodePage& codePage =
      input.doubleByte ? static_cast<CodePage&>(shiftJis) : host.codePage();
#endif
  ModuleState module = {};
  CallsMade calls;
  // The same names for the calls' folders in both cores, whose box 1 shows
  // them: one number a call.
  host.files().queueRandomNumbers({0x0f00d001, 0x0f00d002, 0x0f00d003,
                                   0x0f00d004});
  for (CheckKind check : {CheckKind::InstalledSoftware, CheckKind::LongHistory,
                          CheckKind::ShortHistory, CheckKind::ResetOffer}) {
    calls.popped.push_back(
        callOnce(check, input.options, host, codePage, module, input.listPath));
  }
  for (const RecordedMessage& message : host.messages().shown())
    calls.messages.push_back(message.text);
  return calls;
}

}  // namespace

#if !defined(QUORVEN_UNICODE)
namespace {

const char kSeparator[] = "\n--registry--\n";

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorven;
  if (size < 2) return 0;
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t split = input.find(kSeparator);
  fuzz::CallInput call = {data[0], (data[1] & 1) != 0,
                          workFolder() + "/list.ini", "",
                          workFolder() + "/temp"};
  if (split != std::string::npos)
    call.reg = input.substr(split + strlen(kSeparator));
  {
    std::ofstream out(call.listPath, std::ios::binary | std::ios::trunc);
    out << input.substr(0, split);
    FUZZ_CHECK(out.good());
  }
  const fuzz::CallsMade ansi = fuzz::ansi_core::callEveryExport(call);
  const fuzz::CallsMade unicode = fuzz::unicode_core::callEveryExport(call);
  bool ascii = true;
  for (size_t i = 2; i < size && ascii; ++i) ascii = data[i] < 0x80;
  if (ascii) {
    FUZZ_CHECK(ansi.popped == unicode.popped);
    FUZZ_CHECK(ansi.messages == unicode.messages);
  }
  return 0;
}

#endif
