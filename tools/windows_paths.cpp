// Paths, texts and the run's own folder on Windows. Every name is handed to
// the system in UTF-16, so that names beyond the code page work.
#include <windows.h>

#include <random>
#include <string>

#include "tools/cli.h"
#include "tools/run_call.h"
#include "tools/windows.h"

namespace quorven::tool {

namespace {

// The system's words for error, without the line break it ends them with.
std::string systemMessage(DWORD error) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address here,
  // so LocalFree has to release it. If the call fails, the pointer stays null, which LocalFree
  // accepts.
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      length ? utf8Text(text, length) : "error " + std::to_string(error);
  LocalFree(text);
  // Drops the closing full stop and spaces too, so "Access is denied.\r\n" becomes "Access is
  // denied" and fits at the end of a longer message.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' ||
          message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace

std::wstring wideText(const std::string& utf8) {
  // The converter treats a length of 0 as an error, so empty text returns early.
  if (utf8.empty()) return std::wstring();
  // The first call only measures, the second fills. As the length is passed explicitly, no
  // terminator is counted in size.
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                       static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(size > 0 ? static_cast<size_t>(size) : 0, L'\0');
  if (size > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                        &wide[0], size);
  return wide;
}

std::string utf8Text(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text,
                                       static_cast<int>(length), nullptr, 0,
                                       nullptr, nullptr);
  std::string utf8(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0],
                        size, nullptr, nullptr);
  return utf8;
}

std::string defaultTempBase() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // A result above MAX_PATH is the size the buffer would have needed, and folder then holds no
  // usable path.
  if (length == 0 || length > MAX_PATH) return std::string();
  return utf8Text(folder, length);
}

// file:///C:/lists/instpage.ini, file://server/share/instpage.ini.
std::string fileUrl(const std::string& path) {
  const std::wstring wide = wideText(path);
  std::wstring full(32768, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), 32768, &full[0], nullptr);
  // A result of 32768 or more is a needed size, not a length; then, as on failure, the path is
  // used as given.
  std::string absolute =
      length > 0 && length < 32768 ? utf8Text(full.data(), length) : path;
  for (char& c : absolute)
    if (c == '\\') c = '/';
  const std::string encoded = percentEncoded(absolute, "/-._~:");
  // A share's path already starts with the two slashes that precede the host, while a drive's path
  // needs an empty host and so three.
  if (encoded.compare(0, 2, "//") == 0) return "file:" + encoded;
  return "file:///" + encoded;
}

// Sets path_ only on success; on failure it fills *error, which must not be null.
bool ScratchFolder::make(std::string base, std::string* error) {
  // A folder's own name, but a drive's root keeps its separator ("C:\\").
  while (base.size() > 1 && (base.back() == '\\' || base.back() == '/') &&
         base[base.size() - 2] != ':')
    base.pop_back();
  // Also guards the base.back() below, which needs at least one character.
  if (base.empty()) {
    *error = "cannot make a temporary directory: Windows names no "
             "temporary folder (set TMP, or give --temp)";
    return false;
  }
  static const char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  DWORD lastError = 0;
  std::string path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "quorven-run-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % 62];
    path = base + (base.back() == '\\' || base.back() == '/' ? "" : "\\") +
           name;
    // CreateDirectoryW fails on a name that exists, so success means the folder is new and this
    // run made it.
    if (CreateDirectoryW(wideText(path).c_str(), nullptr)) {
      path_ = path;
      return true;
    }
    lastError = GetLastError();
    // Only a name already taken is worth another draw; other errors, such as a missing base, would
    // just repeat.
    if (lastError != ERROR_ALREADY_EXISTS) break;
  }
  // The loop has run at least once, so path ends in six drawn letters, which the message shows as
  // XXXXXX.
  const size_t cut = path.size() - 6;  // the random letters
  *error = "cannot make a temporary directory " + path.substr(0, cut) +
           "XXXXXX: " + systemMessage(lastError);
  return false;
}

}  // namespace quorven::tool
