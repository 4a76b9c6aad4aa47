// One `quorven run` as the command line asks for it, before a core is
// chosen: the options are read once (run_command.cpp) and the run is made
// on the core of the flavour named (run_check.cpp, built for each core).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tools/flavours.h"

namespace quorven::tool {

struct RunCall {
  std::string exportName;  // one of the export table (nsis/export_table.h)
  const Flavour* flavour = &kFlavours[0];
  std::string list;      // as given on the command line
  int32_t stringSize = 1024;
  bool silent = false;
  std::vector<std::string> registryFiles;
  std::string today;     // as set, or empty for the real date
  std::string tempBase;  // the folder below which the run makes its own
  bool tempGiven = false;
  int regView = 0;       // SetRegView: 32, 64, or 0 for none
  // The Windows that the registry stands for: 32 or 64 (--windows, or the
  // machine's own where the registry is), or 0 to take it from the
  // registry model (windowsOfRun).
  int windows = 0;
  std::string caCertFile;  // --cacert: the CAs https trusts, or empty for
                           // the system's
  bool trace = false;
  bool json = false;
};

// The run's own folder, made afresh below base and removed with all that
// the run wrote into it: the check fetches into it and deletes its list
// there, so that a file of the user's in base is never touched.
class ScratchFolder {
 public:
  ScratchFolder() = default;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();
  bool make(std::string base, std::string* error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The folder below which a run makes its own unless --temp names one:
// $TMPDIR or /tmp, and GetTempPath's on Windows.
std::string defaultTempBase();
// What separates a folder from the names in it.
#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif
// The Windows, 32 or 64, that the run stands for: 64-bit for the 64-bit
// plug-in, which runs nowhere else; else the one asked for; else 64-bit
// for a registry that holds HKLM\SOFTWARE\WOW6432Node, 32-bit, the one
// Windows with a single registry view, for any other.
int windowsOfRun(const RunCall& call, bool registryHasWow64Node);
// True when the run takes the registry for 32-bit Windows only because it
// has a single view: call.windows not given, an x86 flavour, a registry
// loaded without WOW6432Node. The run says so, and how to ask for 64.
bool windowsAssumed(const RunCall& call, bool registryHasWow64Node);

// The run on each core; the exit status of `quorven run`.
namespace ansi_core {
int runOnCore(const RunCall& call);
}
namespace unicode_core {
int runOnCore(const RunCall& call);
}

}  // namespace quorven::tool
