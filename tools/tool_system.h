// The services of one `quorven run`, one of each, on the system the tool
// is built for: the host back end on Linux; on Windows the machine's own
// registry and WinINet downloads (tools/windows_system.h). Built for each
// core, as the run is.
#pragma once

#include "tools/run_call.h"
#include "tools/tool_core.h"

#if defined(_WIN32)
#include "tools/windows_system.h"
#else
#include "platform/host/host_system.h"
#include "platform/host/host_text.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

class ToolSystem : public HostSystem {
 public:
  // Downloads as the call asks: the CAs of --cacert, and the User-Agent of
  // the flavour's plug-in.
  void setDownloads(const std::string& caCertFile, const std::string& flavour) {
    files().setCaCertFile(caCertFile);
    files().setUserAgentFlavour(flavour);
  }
  // Linux has no registry of its own: the model, loaded or empty.
  bool readsMachineRegistry() const { return false; }
};

// A path of the tool's (UTF-8) as the checks' files take it.
inline CoreString pathText(const std::string& path) { return coreText(path); }

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
#endif
