// The CodePage of the host back end: Windows-1252, a single-byte code page;
// UTF-8 by the decoder that models the system's (platform/utf8.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/code_page.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

class HostCodePage final : public CodePage {
 public:
  size_t utf8ToWide(const unsigned char* utf8, size_t size,
                    uint16_t* out) override;
#if defined(QUORVEN_UNICODE)
  size_t ansiToWide(const char* ansi, size_t size, uint16_t* out) override;
#else
  bool isLeadByte(unsigned char c) override;
  size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                    size_t outSize) override;
#endif
};

QUORVEN_END_NAMESPACE
