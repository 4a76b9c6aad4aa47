#include "platform/host/recorded_messages.h"

#include <unistd.h>

#include "platform/host/host_text.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

constexpr uint32_t kMessageStyle = 0x30;  // MB_OK | MB_ICONEXCLAMATION

std::string executablePath() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  return std::string(path, static_cast<size_t>(length));
}

}  // namespace

void RecordedMessages::showMessage(const Char* text) {
  // The caption is cut to 259 characters of the flavour.
  CoreString caption = coreText(executablePath());
  if (caption.size() > kTextLimit) caption.resize(kTextLimit);
  shown_.push_back(RecordedMessage{hostText(text), hostText(caption.c_str()),
                                   kMessageStyle});
}

QUORVEN_END_NAMESPACE
