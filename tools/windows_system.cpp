/*
 * Gives a tool run on Windows its files and registry. Most file calls pass straight to the system
 * back end, while a download is split by its address: plain paths and file URLs are read from
 * disk, other URLs go to the downloader. Registry calls go through current(), which picks the
 * machine's registry or the loaded model each time. The view is chosen in setViews and applied
 * when a key is opened, so setViews has to run before the first open.
 */
#include "tools/windows_system.h"

#include <string.h>
#include <windows.h>

#include "platform/fetch_rules.h"
#include "platform/host/host_file_service.h"
#include "platform/host/host_files.h"
#include "platform/user_agent.h"
#include "platform/win32/win32_download.h"
#include "tools/cli.h"
#include "tools/windows.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

namespace {

// Also builds the success result of a disk read, with None as the reason; the second field is 0 in
// each case.
DownloadResult failure(DownloadFailure why) { return {why, 0}; }

// The core text of a UTF-8 text: UTF-16 in the Unicode flavours, the
// machine's ANSI code page in the ANSI one, converted as the system's A
// calls convert (a character the code page lacks becomes its best fit or
// '?').
CoreString systemText(const std::string& utf8) {
#if defined(QUORVEN_UNICODE)
  return coreText(utf8);
#else
  const std::wstring wide = wideText(utf8);
  // WideCharToMultiByte treats a zero length as an error, so empty text returns here.
  if (wide.empty()) return CoreString();
  // The first call only measures. The length is passed explicitly, so the size counts no
  // terminating null and matches the string's length.
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(),
                                       static_cast<int>(wide.size()), nullptr,
                                       0, nullptr, nullptr);
  std::string ansi(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                        &ansi[0], size, nullptr, nullptr);
  return ansi;
#endif
}

// The path of a file URL, decoded: file:///C:/lists/a.ini (or
// file://C:/lists/a.ini) is C:\lists\a.ini, file://server/share/a.ini is
// \\server\share\a.ini, and file://localhost/ names this machine. False
// for a URL that does not decode (a %00, or a % without two hex digits).
bool fileUrlPath(const std::string& url, std::string* path) {
  std::string rest = url.substr(urlSchemeLength(url.c_str()) + 3);
  if (equalsFoldedAscii(rest.c_str(), rest.size() < 10 ? rest.size() : 10,
                        "localhost/"))
    rest.erase(0, 9);
  // Slashes are turned after decoding, so a %2F becomes a backslash too.
  std::string decoded;
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '%') {
      auto hex = [](char h) {
        return h >= '0' && h <= '9'   ? h - '0'
               : h >= 'a' && h <= 'f' ? h - 'a' + 10
               : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                      : -1;
      };
      // Both digits must lie within the text: "%41" at the very end passes, "%4" does not.
      if (i + 2 >= rest.size()) return false;
      const int high = hex(rest[i + 1]), low = hex(rest[i + 2]);
      if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
      // For example, %20 gives 2 * 16 + 0 = 32, a space.
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    decoded += c == '/' ? '\\' : c;
  }
  // "\C:\..." is a drive's path; any other is a server's share.
  if (decoded.size() >= 3 && decoded[0] == '\\' && decoded[2] == ':') {
    decoded.erase(0, 1);
  } else if (!decoded.empty() && decoded[0] != '\\' &&
             !(decoded.size() >= 2 && decoded[1] == ':')) {
    // A server's share has lost its leading slashes with the scheme: server\share becomes
    // \\server\share. A path such as C:\a is left alone.
    decoded = "\\\\" + decoded;
  }
  *path = decoded;
  return !decoded.empty();
}

}  // namespace

CoreString pathText(const std::string& path) { return systemText(path); }

void WindowsFiles::setTempDir(const std::string& directory) {
  // The checks get a folder that ends in a separator, so a file name can be appended directly. An
  // empty folder stays empty, which makes tempPath return 0.
  std::string folder = directory;
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
    folder += '\\';
  tempDir_ = systemText(folder);
}

void WindowsFiles::setUserAgentFlavour(const std::string& flavour) {
  const CoreString agent =
      coreText(QUORVEN_USER_AGENT_PRODUCT " (" + flavour + ")");
  setDownloadUserAgent(agent.c_str());
}

size_t WindowsFiles::tempPath(Char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  // One place is kept for the terminating null: a folder of 10 characters needs a size of 11. If
  // it does not fit, the buffer holds an empty string.
  if (tempDir_.empty() || tempDir_.size() > size - 1) return 0;
  copyChars(buffer, tempDir_.c_str(), tempDir_.size() + 1);
  return tempDir_.size();
}

bool WindowsFiles::randomNumber(uint32_t* number) {
  return system_.randomNumber(number);
}

FolderCreation WindowsFiles::createFolder(const Char* path) {
  return system_.createFolder(path);
}

void WindowsFiles::removeFolder(const Char* path) {
  system_.removeFolder(path);
}

void WindowsFiles::deleteFile(const Char* path) { system_.deleteFile(path); }

DownloadResult WindowsFiles::download(const Char* url, const Char* path,
                                      ListBody* body) {
  if (!url || !url[0]) return failure(DownloadFailure::NotAUrl);
  if (!path || !path[0]) return failure(DownloadFailure::NotWritten);
  const std::string address = hostText(url);
  std::string local;
  if (!looksLikeUrl(address)) {
    local = address;
  } else if (equalsFoldedAscii(address.c_str(),
                               urlSchemeLength(address.c_str()), "file")) {
    if (!fileUrlPath(address, &local)) return failure(DownloadFailure::NotAUrl);
  } else {
    return downloadWithReason(url, path, body);
  }
  // A list on disk, as the host back end reads one.
  std::string bytes;
  switch (readRegularFile(local, &bytes, kMaxListBytes)) {
    case FileRead::Done:
      break;
    case FileRead::TooLarge:
      return failure(DownloadFailure::TooLarge);
    default:
      return failure(DownloadFailure::Unreadable);
  }
  // The body is filled only after the file is written, so a failure leaves the caller's body
  // untouched.
  ListBody read;
  // The extra byte holds the terminating null that c_str() supplies; size does not count it.
  read.data = static_cast<char*>(heap::allocate(bytes.size() + 1));
  if (!read.data) return failure(DownloadFailure::Other);
  memcpy(read.data, bytes.c_str(), bytes.size() + 1);
  read.size = bytes.size();
  if (!writeNewFile(path, read)) return failure(DownloadFailure::NotWritten);
  body->data = read.data;
  body->size = read.size;
  // The block now belongs to the caller's body, so the local one must let go of it.
  read.data = nullptr;
  return failure(DownloadFailure::None);
}

bool ToolRegistry::loadRegFile(const std::string& path, std::string* error) {
  // Set before the outcome is known, so a failed load also switches reads to the model. Load
  // before opening keys: a handle from the machine's registry would otherwise be passed to the
  // model.
  modelLoaded_ = true;
  return model_.loadRegFile(path, error);
}

bool ToolRegistry::hasWow64Node() const {
  if (modelLoaded_) return model_.hasWow64Node();
  // A 64-bit process runs only on 64-bit Windows. A 32-bit one has to ask whether it runs under
  // WOW64, and a failed call counts as no.
  if (sizeof(void*) == 8) return true;
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

void ToolRegistry::setViews(RegistryViews views) {
  model_.setViews(views);
  const bool process64 = sizeof(void*) == 8;
  // A flag is needed only where the wanted view differs from the process's own: Program64 in a
  // 32-bit process gets the 64-bit flag, in a 64-bit process 0.
  defaultView_ = views == RegistryViews::Program64 && !process64 ? kKeyWow64View64
                 : views == RegistryViews::Program32 && process64 ? kKeyWow64View32
                                                                  : 0;
}

long ToolRegistry::openKey(RegRoot root, const Char* path, uint32_t access,
                           RegHandle* key) {
  // A view named by the caller wins. The model gets the access unchanged, since setViews has
  // already told it the views.
  if (!modelLoaded_ && (access & kKeyWow64Views) == 0) access |= defaultView_;
  return current().openKey(root, path, access, key);
}

long ToolRegistry::queryValue(RegHandle key, const Char* name, uint32_t* type,
                              uint8_t* data, uint32_t* size) {
  return current().queryValue(key, name, type, data, size);
}

long ToolRegistry::enumRootSubkey(RegRoot root, uint32_t index, Char* name,
                                  uint32_t* nameSize) {
  return current().enumRootSubkey(root, index, name, nameSize);
}

long ToolRegistry::enumSubkey(RegHandle key, uint32_t index, Char* name,
                              uint32_t* nameSize) {
  return current().enumSubkey(key, index, name, nameSize);
}

void ToolRegistry::closeKey(RegHandle key) { current().closeKey(key); }

}  // namespace quorven::tool::QUORVEN_TOOL_CORE

QUORVEN_BEGIN_NAMESPACE

// The reports show the paths that the checks composed as Windows has them.
std::string hostPath(const char* windowsPath) {
  // A null path becomes an empty string, as std::string cannot be built from null.
  return windowsPath ? windowsPath : "";
}
#if defined(QUORVEN_UNICODE)
std::string hostPath(const Char* windowsPath) { return hostText(windowsPath); }
#endif

QUORVEN_END_NAMESPACE
