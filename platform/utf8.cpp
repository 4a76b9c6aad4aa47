#include "platform/utf8.h"

QUORVEN_BEGIN_NAMESPACE

size_t decodeUtf8(const unsigned char* in, size_t size, uint16_t* out) {
  size_t count = 0;
  size_t i = 0;
  while (i < size) {
    uint32_t lead = in[i++];
    if (lead < 0x80) {
      out[count++] = static_cast<uint16_t>(lead);
      continue;
    }
    size_t more = lead >= 0xC2 && lead <= 0xDF   ? 1
                  : lead >= 0xE0 && lead <= 0xEF ? 2
                  : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                 : 0;
    if (more > size - i) {
      out[count++] = 0xFFFD;
      break;
    }
    uint32_t code = lead & (0x3Fu >> more);
    bool whole = more > 0;
    for (size_t k = 0; whole && k < more; ++k) {
      uint32_t next = in[i];
      if ((next & 0xC0) != 0x80) {
        whole = false;
        break;
      }
      code = code << 6 | (next & 0x3F);
      ++i;
      if (k == 0 && more == 2)
        whole = code >= 0x20 && (code < 0x360 || code > 0x37F);
      else if (k == 0 && more == 3)
        whole = code >= 0x10 && code <= 0x10F;
    }
    if (!whole) {
      out[count++] = 0xFFFD;
    } else if (code >= 0x10000) {
      code -= 0x10000;
      out[count++] = static_cast<uint16_t>(0xD800 | code >> 10);
      out[count++] = static_cast<uint16_t>(0xDC00 | (code & 0x3FF));
    } else {
      out[count++] = static_cast<uint16_t>(code);
    }
  }
  return count;
}

QUORVEN_END_NAMESPACE
