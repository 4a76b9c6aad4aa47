#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "nsis/export_table.h"
#include "platform/host/calendar.h"
#include "tools/cli.h"
#include "tools/run_call.h"

namespace quorven::tool {

namespace {

// "QUORVEN, QUORVEN2, QUORVEN3 or QUORVEN4".
std::string exportChoices() {
  std::string choices;
  for (size_t i = 0; i < kExportCount; ++i)
    choices += std::string(i == 0                 ? ""
                           : i + 1 < kExportCount ? ", "
                                                  : " or ") +
               kExportNames[i].name;
  return choices;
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

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
}

#if !defined(_WIN32)
std::string defaultTempBase() {
  const char* base = getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

bool ScratchFolder::make(std::string base, std::string* error) {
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
#endif

int runCommand(const std::vector<std::string>& args) {
  // Asked for before the arguments are read, so that an error in them
  // comes as a document too.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--json") reportErrorsAsJson(true);
  }
  ParsedArgs parsed;
  std::string error;
  if (!parseArgs(args,
                 {"--registry", "--today", "--temp", "--string-size",
                  "--flavour", "--reg-view", "--cacert"},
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

  RunCall call;
  call.exportName = parsed.positional[0];
  call.list = parsed.positional[1];
  if (!findExport(call.exportName.c_str()))
    return usageError("run", "unknown export '" + call.exportName +
                                 "': use " + exportChoices());

  call.trace = parsed.has("--trace");
  call.json = parsed.has("--json");
  if (call.trace && call.json)
    return usageError("run", "choose --trace or --json, not both");
  call.silent = parsed.has("--silent");
  call.tempGiven = parsed.has("--temp");
  for (const auto& [name, value] : parsed.options) {
    if (name == "--registry") {
      call.registryFiles.push_back(value);
    } else if (name == "--today") {
      if (!isDateStamp(value))
        return usageError(
            "run", "--today '" + value + "' is not a date written YYYYMMDD");
      call.today = value;
    } else if (name == "--temp") {
      call.tempBase = value;
    } else if (name == "--string-size") {
      if (!parseStringSize(value, &call.stringSize))
        return usageError("run", "--string-size '" + value +
                                     "' is not a number from 1 to 9999999");
    } else if (name == "--flavour") {
      call.flavour = findFlavour(value);
      if (!call.flavour)
        return usageError("run",
                          "--flavour '" + value + "': " + kFlavourChoices);
    } else if (name == "--cacert") {
      if (kCaCertRefused) return usageError("run", kCaCertRefused);
      std::string why;
      if (!readInputFile(value, nullptr, &why))
        return usageError("run", "--cacert '" + value + "': " + why);
      call.caCertFile = value;
    } else if (name == "--reg-view") {
      if (value != "32" && value != "64")
        return usageError("run", "--reg-view '" + value + "': use 32 or 64");
      call.regView = value == "32" ? 32 : 64;
    }
  }
  return call.flavour->unicode ? unicode_core::runOnCore(call)
                               : ansi_core::runOnCore(call);
}

}  // namespace quorven::tool
