// The parser of the list reader, shared by its files: decoding (bytes to
// units and back to stored text), grammar (lines to sections and keys) and
// index (lookups). Not for use outside list/.
#pragma once

#include <stdint.h>
#include "list/list_reader.h"
#include "platform/heap.h"

QUORVEN_BEGIN_NAMESPACE

constexpr size_t kValueLimit = kTextLimit;
constexpr uint32_t kNoSection = 0xFFFFFFFFu;
// Offsets are 32 bits wide, and a UTF-16 unit may take three bytes in ANSI.
constexpr size_t kLargestList = 0x10000000;

// Tells the observer, if any, of a line (whose number only the observer
// takes); the DLL has none, and there the call compiles to nothing.
#if defined(QUORVEN_WITHOUT_EVENTS)
#define QUORVEN_TELL_OBSERVER(call) \
  do {                              \
    (void)line;                     \
  } while (0)
#else
#define QUORVEN_TELL_OBSERVER(call)   \
  do {                                \
    if (observer_) observer_->call;   \
  } while (0)
#endif

// Makes room for needed items of itemSize in a block that doubles as it
// grows; false when memory runs out.
bool grow(void** block, size_t* capacity, size_t needed, size_t itemSize);

// One pass over the lines. The file is first turned into units: UTF-16
// code units for a UTF-8 or UTF-16 file, and in the Unicode flavours for an
// ANSI file too, converted from the code page as a whole, as the system's
// wide INI reader does; in the ANSI flavour, ANSI characters (a byte, or a
// lead and a trail byte as lead << 8 | trail), so that no unit of a
// double-byte character equals any ASCII character the rules look for.
class ListReader::Parser {
 public:
#if defined(QUORVEN_WITHOUT_EVENTS)
  Parser(ListReader& reader, CodePage& codePage, ListObserver*)
      : reader_(reader), codePage_(codePage) {}
#else
  Parser(ListReader& reader, CodePage& codePage, ListObserver* observer)
      : reader_(reader), codePage_(codePage), observer_(observer) {}
#endif
  ~Parser() { heap::release(units_); }

  bool run(const unsigned char* data, size_t size);

 private:
  bool decode(const unsigned char* data, size_t size);
  bool handleLine(int line, size_t start, size_t end);
  // open is the header's '['; the name lies after it, up to end.
  bool startSection(int line, size_t open, size_t end);
  bool handleKey(int line, size_t start, size_t end);
  bool addKey(int line, const uint16_t* name, size_t nameLength,
              const uint16_t* value, size_t valueLength);

  bool append(const uint16_t* units, size_t count, uint32_t* offset,
              uint32_t* length);
  bool reachable(const uint16_t* name, size_t count);
  size_t wholeCharacters(const Char* text, size_t length, size_t limit) const;
  size_t cutAtNul(size_t start, size_t end) const;
  bool addSection(uint32_t name, uint32_t length);
  // The column of units_[at] in the line being read, for the observer.
  int column(size_t at) const { return static_cast<int>(at - lineStart_) + 1; }
  bool indexSections();
  static int compareByName(const void* reader, uint32_t a, uint32_t b);

  ListReader& reader_;
  CodePage& codePage_;
#if defined(QUORVEN_WITHOUT_EVENTS)
  // The DLL reports nothing: what only the tools use compiles away.
  static constexpr ListObserver* observer_ = nullptr;
#else
  ListObserver* observer_;
#endif
  uint16_t* units_ = nullptr;
  size_t unitCount_ = 0;
  bool wide_ = false;
  bool doubleByte_ = false;  // the code page has lead bytes
  uint32_t current_ = 0;  // section that takes keys, or kNoSection
  size_t lineStart_ = 0;  // where the line being read begins in units_
};

QUORVEN_END_NAMESPACE
