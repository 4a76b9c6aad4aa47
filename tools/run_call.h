// One `quorven run` as the command line asks for it, before a core is
// chosen: the options are read once (run_command.cpp) and the run is made
// on the core of the flavour named (run_check.cpp, built for each core).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace quorven::tool {

// The NSIS flavours whose rules the tool runs, by the names of their
// Plugins folders. The two Unicode ones share the Unicode core; a 64-bit
// plug-in runs on 64-bit Windows only, and in its 64-bit registry view.
struct Flavour {
  const char* name;
  bool unicode;
  bool bits64;
};

extern const Flavour kFlavours[3];  // x86-ansi (the default) first

struct RunCall {
  std::string exportName;
  int exportNumber = 0;  // QUORVEN, QUORVEN2, QUORVEN3, QUORVEN4: 0 to 3
  const Flavour* flavour = &kFlavours[0];
  std::string list;      // as given on the command line
  int32_t stringSize = 1024;
  bool silent = false;
  std::vector<std::string> registryFiles;
  std::string today;     // as set, or empty for the real date
  std::string tempBase;  // the folder below which the run makes its own
  bool tempGiven = false;
  int regView = 0;       // SetRegView: 32, 64, or 0 for none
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

// The run on each core; the exit status of `quorven run`.
namespace ansi_core {
int runOnCore(const RunCall& call);
}
namespace unicode_core {
int runOnCore(const RunCall& call);
}

}  // namespace quorven::tool
