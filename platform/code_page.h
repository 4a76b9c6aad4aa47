// The ANSI code page: what the list reader and the byte rules of the ANSI
// texts need to know of it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

class CodePage {
 public:
  // True when c starts a double-byte character.
  virtual bool isLeadByte(unsigned char c) = 0;

  // Converts count UTF-16 code units. Writes at most outSize bytes, no
  // terminator, and returns how many were written: 0 when the whole text
  // does not fit. Three bytes a unit always fit.
  virtual size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                            size_t outSize) = 0;

 protected:
  ~CodePage() = default;
};

QUORVEN_END_NAMESPACE
