// The services of one `quorven run` on Windows. Lists are fetched by the
// DLL's own downloader (platform/win32/win32_download.h), which also says
// here why a download failed; a list on disk is read from its path.
// Without --registry the checks read this machine's registry, read only,
// in the view that the flavour and --reg-view choose; with it, the model
// that the files load, as on Linux. Message boxes are recorded, never
// shown; the date is the local one, or --today's; the ANSI code page is the
// machine's, as the installer has it here.
#pragma once

#include <string>

#include "platform/host/host_clock.h"
#include "platform/host/host_installer_memory.h"
#include "platform/host/host_text.h"
#include "platform/host/memory_registry.h"
#include "platform/host/recorded_messages.h"
#include "platform/system.h"
#include "platform/win32/win32_backend.h"
#include "tools/run_call.h"
#include "tools/tool_core.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

class WindowsFiles final : public Files {
 public:
  // The folder the checks take for the temporary directory, in UTF-8. The
  // ANSI flavour's checks get it in the machine's code page, as the
  // plug-in gets it from GetTempPathA: a name that lies beyond the code
  // page then fails each fetch, as it does in the installer.
  void setTempDir(const std::string& directory);
  void setUserAgentFlavour(const std::string& flavour);

  size_t tempPath(Char* buffer, size_t size) override;
  bool randomNumber(uint32_t* number) override;
  FolderCreation createFolder(const Char* path) override;
  void removeFolder(const Char* path) override;
  // http and https through WinINet, as the plug-in fetches; a file URL or
  // a plain path read from disk, as on Linux.
  DownloadResult download(const Char* url, const Char* path,
                          ListBody* body) override;
  void deleteFile(const Char* path) override;

 private:
  Win32Files system_;
  CoreString tempDir_;
};

// The machine's registry until a .reg file is loaded, then the model.
class ToolRegistry final : public Registry {
 public:
  // Loads into the model, which the run reads from then on.
  bool loadRegFile(const std::string& path, std::string* error);
  // For the machine's registry: true on 64-bit Windows, which has the
  // WOW6432Node; for the model, whether it holds one.
  bool hasWow64Node() const;
  // The views of the Windows that the run stands for. On the machine's
  // registry, an open that names no view takes the one of the plug-in's
  // own process: the 64-bit view for amd64-unicode, the 32-bit one for the
  // x86 flavours, as the DLL reads in each.
  void setViews(RegistryViews views);
  bool modelLoaded() const { return modelLoaded_; }

  long openKey(RegRoot root, const Char* path, uint32_t access,
               RegHandle* key) override;
  long queryValue(RegHandle key, const Char* name, uint32_t* type,
                  uint8_t* data, uint32_t* size) override;
  long enumRootSubkey(RegRoot root, uint32_t index, Char* name,
                      uint32_t* nameSize) override;
  long enumSubkey(RegHandle key, uint32_t index, Char* name,
                  uint32_t* nameSize) override;
  void closeKey(RegHandle key) override;

 private:
  Registry& current() {
    return modelLoaded_ ? static_cast<Registry&>(model_) : machine_;
  }
  MemoryRegistry model_;
  Win32Registry machine_;
  bool modelLoaded_ = false;
  uint32_t defaultView_ = 0;
};

// A path of the tool's (UTF-8) as the checks' files take it: UTF-16, or
// the machine's ANSI code page in the ANSI flavour.
CoreString pathText(const std::string& path);

class ToolSystem {
 public:
  ToolSystem() = default;
  ToolSystem(const ToolSystem&) = delete;
  ToolSystem& operator=(const ToolSystem&) = delete;

  SystemServices services() {
    return {files_, registry_, clock_, messages_, codePage_, memory_};
  }
  // The User-Agent of the flavour's plug-in. --cacert is refused on
  // Windows before a run starts: WinINet trusts the machine's store only.
  void setDownloads(const std::string& caCertFile, const std::string& flavour) {
    (void)caCertFile;
    files_.setUserAgentFlavour(flavour);
  }

  // True until --registry loads a file.
  bool readsMachineRegistry() const { return !registry_.modelLoaded(); }

  WindowsFiles& files() { return files_; }
  ToolRegistry& registry() { return registry_; }
  HostClock& clock() { return clock_; }
  RecordedMessages& messages() { return messages_; }

 private:
  WindowsFiles files_;
  ToolRegistry registry_;
  HostClock clock_;
  RecordedMessages messages_;
  Win32CodePage codePage_;
  HostInstallerMemory memory_;
};

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
