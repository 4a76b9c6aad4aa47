#include "platform/host/recorded_messages.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/host/host_text.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

constexpr uint32_t kMessageStyle = 0x30;  // MB_OK | MB_ICONEXCLAMATION

#if defined(_WIN32)
// The Windows build of the tool: its own path, in UTF-8.
std::string executablePath() {
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  if (length == 0 || length >= 32768) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), &text[0],
                        size, nullptr, nullptr);
  return text;
}
#else
std::string executablePath() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  return std::string(path, static_cast<size_t>(length));
}
#endif

}  // namespace

void RecordedMessages::showMessage(const Char* text) {
  // The caption is cut to 259 characters of the flavour.
  CoreString caption = coreText(executablePath());
  if (caption.size() > kTextLimit) caption.resize(kTextLimit);
  shown_.push_back(RecordedMessage{hostText(text), hostText(caption.c_str()),
                                   kMessageStyle});
}

QUORVEN_END_NAMESPACE
