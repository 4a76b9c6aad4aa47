/*
 * Turns the arguments of `quorven run` into a RunCall and hands it to the core of the chosen
 * flavour, whose exit status it returns. runCommand first collects the option values as text, then
 * checks them one by one and returns at the first error, before a core is called. The flavour is
 * settled before --windows, whose check depends on it. The Windows rules, the default temporary
 * base and ScratchFolder serve runOnCore, which calls them once it has the RunCall.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "nsis/export_table.h"
#include "platform/host/calendar.h"
#include "tools/cli.h"
#include "tools/command_line.h"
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
  // Seven digits reach 9999999 at most, which fits an int, so stoi below cannot overflow; an empty
  // text would make it throw.
  if (text.empty() || text.size() > 7) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  int value = std::stoi(text);
  // Refuses "0" and "000" too: runOnCore takes one from the size for the terminator.
  if (value < 1) return false;
  *size = value;
  return true;
}

// --windows: 32 or 64. The 64-bit plug-in runs on 64-bit Windows only.
bool parseWindows(const std::string& value, const Flavour& flavour,
                  int* windows, std::string* error) {
  if (value != "32" && value != "64") {
    *error = "--windows '" + value + "': use 32 or 64";
    return false;
  }
  // Refused here because windowsOfRun answers 64 for such a flavour without looking at
  // call.windows.
  if (value == "32" && flavour.bits64) {
    *error = std::string("--windows 32: the ") + flavour.name +
             " plug-in runs on 64-bit Windows only";
    return false;
  }
  *windows = value == "32" ? 32 : 64;
  return true;
}

}  // namespace

int windowsOfRun(const RunCall& call, bool registryHasWow64Node) {
  if (call.flavour->bits64) return 64;
  if (call.windows) return call.windows;
  return registryHasWow64Node ? 64 : 32;
}

bool windowsAssumed(const RunCall& call, bool registryHasWow64Node) {
  // An x86 flavour with a --registry file that lacks the node gives true; adding --windows 32
  // gives false, though windowsOfRun answers 32 both times.
  return call.windows == 0 && !call.flavour->bits64 &&
         !call.registryFiles.empty() && !registryHasWow64Node;
}

ScratchFolder::~ScratchFolder() {
  // path_ stays empty until make succeeds, so a failed make removes nothing.
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
}

#if !defined(_WIN32)
std::string defaultTempBase() {
  const char* base = getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset.
  return base && *base ? base : "/tmp";
}

bool ScratchFolder::make(std::string base, std::string* error) {
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // Trailing slashes are gone by now: "/tmp//" gives "/tmp/quorven-run-XXXXXX", and "/" is dropped
  // so that the path does not start with two slashes.
  std::string pattern =
      (base == "/" ? std::string() : base) + "/quorven-run-XXXXXX";
  // mkdtemp writes the name it chose over the Xs, so it needs a writable copy that ends in a null.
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
  RunCall call;
  std::string today, stringSize, flavour, regView, windows, caCertFile;
  // These tell an option given with an empty value from one left out, so that the empty value is
  // still checked.
  bool todayGiven = false, stringSizeGiven = false, flavourGiven = false,
       regViewGiven = false, windowsGiven = false, caCertGiven = false;
  CommandLine line;
  line.repeatable("--registry", &call.registryFiles);
  line.option("--today", &today, &todayGiven);
  line.option("--temp", &call.tempBase, &call.tempGiven);
  line.option("--string-size", &stringSize, &stringSizeGiven);
  line.option("--flavour", &flavour, &flavourGiven);
  line.option("--reg-view", &regView, &regViewGiven);
  line.option("--windows", &windows, &windowsGiven);
  line.option("--cacert", &caCertFile, &caCertGiven);
  line.flag("--trace", &call.trace);
  line.flag("--json", &call.json);
  line.flag("--silent", &call.silent);
  std::string error;
  if (!line.parse(args, &error)) return usageError("run", error);
  // Help is answered before the positional arguments are counted, so it needs neither EXPORT nor
  // LIST.
  if (line.help()) {
    printRunHelp(stdout);
    return kExitOk;
  }
  const std::vector<std::string>& positional = line.positional();
  if (positional.size() != 2)
    return usageError("run", positional.size() < 2
                                 ? "run needs an EXPORT and a LIST"
                                 : "run takes one EXPORT and one LIST");

  call.exportName = positional[0];
  call.list = positional[1];
  // runOnCore uses the result of the same lookup without a null test, so an unknown name must stop
  // here.
  if (!findExport(call.exportName.c_str()))
    return usageError("run", "unknown export '" + call.exportName +
                                 "': use " + exportChoices());
  if (call.trace && call.json)
    return usageError("run", "choose --trace or --json, not both");
  if (todayGiven) {
    if (!isDateStamp(today)) {
      const std::string why = whyNoDay(today);
      return usageError("run", "--today '" + today + "' is not a date written "
                               "YYYYMMDD" + (why.empty() ? "" : ": " + why));
    }
    call.today = today;
  }
  if (stringSizeGiven && !parseStringSize(stringSize, &call.stringSize))
    return usageError("run", "--string-size '" + stringSize +
                                 "' is not a number from 1 to 9999999");
  if (flavourGiven) {
    call.flavour = findFlavour(flavour);
    // A null flavour must not go further: parseWindows, windowsOfRun and the choice of core below
    // all read through the pointer.
    if (!call.flavour)
      return usageError("run",
                        "--flavour '" + flavour + "': " + kFlavourChoices);
  }
  if (caCertGiven) {
    if (int status = checkCaCertFile("run", caCertFile)) return status;
    call.caCertFile = caCertFile;
  }
  if (regViewGiven) {
    if (regView != "32" && regView != "64")
      return usageError("run", "--reg-view '" + regView + "': use 32 or 64");
    call.regView = regView == "32" ? 32 : 64;
  }
  // Read once the flavour is known.
  if (windowsGiven && !parseWindows(windows, *call.flavour, &call.windows, &error))
    return usageError("run", error);
  return call.flavour->unicode ? unicode_core::runOnCore(call)
                               : ansi_core::runOnCore(call);
}

}  // namespace quorven::tool
