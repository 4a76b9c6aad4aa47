#include "platform/host/host_clock.h"

#include <time.h>

#include "platform/host/calendar.h"
#include "platform/host/host_text.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// Copies text into buffer, cut to size - 1 characters.
void copyCut(const CoreString& text, Char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  size_t length = text.size() < size - 1 ? text.size() : size - 1;
  copyChars(buffer, text.data(), length);
  buffer[length] = 0;
}

}  // namespace

void HostClock::setToday(const std::string& stamp) {
  todaySet_ = true;
  today_ = isDateStamp(stamp) ? stamp : std::string();
}

void HostClock::clearToday() {
  todaySet_ = false;
  today_.clear();
}

void HostClock::localDate(Char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  // A date cut to fit would be another number: none at all, as on Windows.
  if (size < 9) return;
  if (todaySet_) {
    copyCut(coreText(today_), buffer, size);
    return;
  }
  time_t now = time(nullptr);
  struct tm local;
#if defined(_WIN32)
  // The Windows build of the tool: the C library's own thread-safe call.
  if (now == static_cast<time_t>(-1) || localtime_s(&local, &now) != 0) return;
#else
  if (now == static_cast<time_t>(-1) || !localtime_r(&now, &local)) return;
#endif
  char stamp[32];
  if (strftime(stamp, sizeof stamp, "%Y%m%d", &local) == 0) return;
  copyCut(coreText(stamp), buffer, size);
}

QUORVEN_END_NAMESPACE
