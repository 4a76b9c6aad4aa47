// The local date.
#pragma once

#include <stddef.h>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

class Clock {
 public:
  // Today's local date formatted "%Y%m%d" into buffer (size characters);
  // the empty text when the date cannot be had.
  virtual void localDate(Char* buffer, size_t size) = 0;

 protected:
  ~Clock() = default;
};

QUORVEN_END_NAMESPACE
