// The Clock of the host back end: the local date, or one that a test or a
// tool run sets.
#pragma once

#include <stddef.h>

#include <string>

#include "platform/clock.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

class HostClock final : public Clock {
 public:
  // "YYYYMMDD" (eight digits naming a calendar date) to fix today's date,
  // any other text to make it unknown (localDate then gives the empty
  // text); clearToday() returns to the real local date.
  void setToday(const std::string& stamp);
  void clearToday();

  void localDate(Char* buffer, size_t size) override;

 private:
  bool todaySet_ = false;
  std::string today_;
};

QUORVEN_END_NAMESPACE
