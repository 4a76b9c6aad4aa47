// The Win32 back end (platform/win32) for the platform contract test, in a
// Windows test program that tests/e2e/platform_contract.py runs under Wine.
// That runner serves one folder over HTTP, as the list server of the
// end-to-end tests serves lists, and names it and its address in the
// environment:
//   QUORVEN_CONTRACT_FOLDER  the folder, as a Windows path
//   QUORVEN_CONTRACT_URL     the address that serves its files, ending in "/"
// The registry the cases fill is the system's: regedit imports it, and the
// keys go again when the back end ends.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform_contract.h"

namespace quorven {
namespace {

std::string environment(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

// regedit /S on a .reg file; true when it ran and succeeded.
bool importReg(const std::string& path) {
  std::string command = "regedit.exe /S \"" + path + "\"";
  std::vector<char> line(command.begin(), command.end());
  line.push_back(0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return false;
  }
  DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 1;
  if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &code))
    code = 1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code == 0;
}

const char kRegHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

// The keys that a .reg text writes, as "[-KEY]" lines that remove them.
std::string removalOf(const std::string& regText) {
  std::string removal;
  size_t at = 0;
  while (at < regText.size()) {
    size_t end = regText.find('\n', at);
    if (end == std::string::npos) end = regText.size();
    std::string line = regText.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2 && line.front() == '[' && line.back() == ']')
      removal += "[-" + line.substr(1) + "\r\n";
    at = end + 1;
  }
  return removal;
}

class Win32BackEnd final : public BackEnd {
 public:
  explicit Win32BackEnd(const std::string& folder) : folder_(folder) {}
  ~Win32BackEnd() override {
    if (!removal_.empty()) removeKeys();
  }

  SystemServices services() override { return systemServices(); }

  // Removes what an earlier run may have left of the same keys first.
  bool loadRegistry(const std::string& regText) override {
    removal_ += removalOf(regText);
    return removeKeys() &&
           importReg(writeReg("contract.reg", regText));
  }

  std::string sourceOf(const std::string& name) override {
    return environment("QUORVEN_CONTRACT_URL") + name;
  }

 private:
  bool removeKeys() {
    return importReg(writeReg("removal.reg", kRegHeader + removal_));
  }
  std::string writeReg(const std::string& name, const std::string& text) {
    std::string path = folder_ + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string folder_;
  std::string removal_;
};

// The served folder itself: the server takes no subfolders. Each case
// finds it empty, as the fixture removes it after each.
std::string newServedFolder(std::string* why) {
  std::string folder = environment("QUORVEN_CONTRACT_FOLDER");
  if (folder.empty() || environment("QUORVEN_CONTRACT_URL").empty()) {
    *why = "QUORVEN_CONTRACT_FOLDER and QUORVEN_CONTRACT_URL are not set: "
           "run this program through tests/e2e/platform_contract.py";
    return std::string();
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (!std::filesystem::create_directories(folder, error)) {
    *why = "cannot make " + folder + ": " + error.message();
    return std::string();
  }
  return folder;
}

}  // namespace

BackEndFactory win32BackEnd() {
  return {"win32", newServedFolder, [](const std::string& folder) {
            return std::unique_ptr<BackEnd>(new Win32BackEnd(folder));
          }};
}

}  // namespace quorven
