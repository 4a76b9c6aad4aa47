// Decoding: the bytes of a list file become units, and units become the
// stored text that reads return (ANSI or UTF-16, by the flavour).
#include <string.h>

#include "list/list_parser.h"

QUORVEN_BEGIN_NAMESPACE

bool grow(void** block, size_t* capacity, size_t needed, size_t itemSize) {
  if (needed <= *capacity) return true;
  size_t bigger = *capacity ? *capacity : 16;
  while (bigger < needed) bigger *= 2;
  void* moved = heap::resize(*block, bigger * itemSize);
  if (!moved) return false;
  *block = moved;
  *capacity = bigger;
  return true;
}

bool ListReader::Parser::decode(const unsigned char* data, size_t size) {
  size_t skip = 0;
  int order = 0;  // 1 little-endian, 2 big-endian UTF-16
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    skip = 3;
  } else if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    skip = 2;
    order = 1;
  } else if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
    skip = 2;
    order = 2;
  }
  wide_ = skip > 0;
  data += skip;
  size -= skip;
  units_ = static_cast<uint16_t*>(heap::allocate((size ? size : 1) * sizeof(uint16_t)));
  if (!units_) return false;
  if (skip == 3) {
    unitCount_ = codePage_.utf8ToWide(data, size, units_);
  } else if (order != 0) {
    for (size_t i = 0; i + 1 < size; i += 2) {
      units_[unitCount_++] = order == 1
          ? static_cast<uint16_t>(data[i] | data[i + 1] << 8)
          : static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
    }
    // An odd last byte is half a unit: dropped. (Wine pairs it with a byte
    // past the end of its buffer, whatever that holds.)
#if defined(QUORVEN_UNICODE)
  } else {
    wide_ = true;
    unitCount_ = codePage_.ansiToWide(reinterpret_cast<const char*>(data), size,
                                      units_);
  }
#else
  } else if (!doubleByte_) {
    for (size_t i = 0; i < size; ++i) units_[i] = data[i];
    unitCount_ = size;
  } else {
    const char* bytes = reinterpret_cast<const char*>(data);
    for (size_t i = 0; i < size; ++i) {
      uint16_t unit = data[i];
      if (characterWidth(bytes + i, bytes + size, reader_.leadByteTest()) == 2)
        unit = static_cast<uint16_t>(unit << 8 | data[++i]);
      units_[unitCount_++] = unit;
    }
  }
#endif
  return true;
}

// Appends units as stored text with a terminator.
bool ListReader::Parser::append(const uint16_t* units, size_t count,
                                uint32_t* offset, uint32_t* length) {
  size_t room = kUnicode ? count : wide_ ? 3 * count : 2 * count;
  if (!grow(reinterpret_cast<void**>(&reader_.text_), &reader_.textCapacity_,
            reader_.textSize_ + room + 1, sizeof(Char))) {
    return false;
  }
  Char* out = reader_.text_ + reader_.textSize_;
  size_t written = 0;
#if defined(QUORVEN_UNICODE)
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<Char>(units[i]);
  written = count;
#else
  if (wide_) {
    if (count) written = codePage_.wideToAnsi(units, count, out, room);
  } else if (!doubleByte_) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<Char>(units[i]);
    written = count;
  } else {
    for (size_t i = 0; i < count; ++i) {
      if (units[i] > 0xFF) out[written++] = static_cast<Char>(units[i] >> 8);
      out[written++] = static_cast<Char>(units[i]);
    }
  }
#endif
  out[written] = '\0';
  *offset = static_cast<uint32_t>(reader_.textSize_);
  *length = static_cast<uint32_t>(written);
  reader_.textSize_ += written + 1;
  return true;
}

// An ANSI text asked for is compared in UTF-16 after conversion from the
// code page. A name from a UTF-16 or UTF-8 file whose non-ASCII character
// the code page lacks comes out as '?' or an ASCII look-alike, which no
// text asked for converts back into: such a name matches nothing.
bool ListReader::Parser::reachable(const uint16_t* name, size_t count) {
#if defined(QUORVEN_UNICODE)
  // Names kept in UTF-16 reach whatever is asked in UTF-16.
  (void)name, (void)count;
  return true;
#else
  if (!wide_) return true;
  for (size_t i = 0; i < count; ++i) {
    if (name[i] < 0x80) continue;
    char bytes[8];
    size_t written = codePage_.wideToAnsi(name + i, 1, bytes, sizeof bytes);
    if (written == 0 || static_cast<unsigned char>(bytes[0]) < 0x80)
      return false;
  }
  return true;
#endif
}

size_t ListReader::Parser::wholeCharacters(const Char* text, size_t length,
                                           size_t limit) const {
  if (length <= limit) return length;
  // UTF-16 is cut by units, as the system's wide reader cuts it.
  if (kUnicode) return limit;
  const Char* end = text + length;
  size_t i = 0;
  while (i < length) {
    size_t step = characterWidth(text + i, end, reader_.leadByteTest());
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

QUORVEN_END_NAMESPACE
