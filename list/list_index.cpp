// The index: the sections sorted by name once parsed, and the lookups.
#include <string.h>

#include "list/list_parser.h"
#include "list/stable_sort.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

uint32_t unitOf(Char c) {
  return kUnicode ? static_cast<uint32_t>(c)
                  : static_cast<unsigned char>(c);
}

void trimText(const Char** text, size_t* length) {
  const Char* start = *text;
  const Char* end = start + textLength(start);
  while (start < end && isListBlank(unitOf(*start))) ++start;
  while (end > start && isListBlank(unitOf(end[-1]))) --end;
  *text = start;
  *length = static_cast<size_t>(end - start);
}

}  // namespace

int ListReader::Parser::compareByName(const void* reader, uint32_t a,
                                      uint32_t b) {
  return static_cast<const ListReader*>(reader)->compareSections(a, b);
}

// Sorts the named sections by name, stable, so that the first of each name
// leads its run; drops the rest of every run (their keys stay unread) and
// keeps the order of the file in sections_. A merge sort: at most
// n log2 n name comparisons whatever the names.
bool ListReader::Parser::indexSections() {
  size_t count = reader_.sectionsUsed_ - 1;
  if (count == 0) return true;
  uint32_t* order = static_cast<uint32_t*>(heap::allocate(2 * count * sizeof(uint32_t)));
  if (!order) return false;
  reader_.byName_ = order;
  uint32_t* merged = order + count;
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i + 1);
  sortStable(order, merged, count, compareByName, &reader_);
  // merged[] by section: 1 for the first of its name, 0 for a repeat; then
  // the place of a first once the repeats are gone.
  for (size_t i = 0; i < count; ++i) {
    merged[order[i] - 1] =
        i == 0 || reader_.compareSections(order[i - 1], order[i]) != 0;
  }
  uint32_t kept = 0;
  for (size_t index = 1; index <= count; ++index) {
    if (!merged[index - 1]) continue;
    reader_.sections_[++kept] = reader_.sections_[index];
    merged[index - 1] = kept;
  }
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    if (merged[order[i] - 1]) order[used++] = merged[order[i] - 1];
  }
  reader_.sectionsUsed_ = kept + 1;
  return true;
}

void ListReader::clear() {
  heap::release(text_);
  heap::release(sections_);
  heap::release(keys_);
  heap::release(byName_);
  text_ = nullptr;
  textSize_ = textCapacity_ = 0;
  sections_ = nullptr;
  sectionsUsed_ = sectionCapacity_ = 0;
  keys_ = nullptr;
  keysUsed_ = keyCapacity_ = 0;
  byName_ = nullptr;
  memset(leadBytes_, 0, sizeof leadBytes_);
  doubleByte_ = false;
}

// Orders names by length, then byte by byte with A-Z folded onto a-z,
// the trail byte of a double-byte character as it stands: 0 exactly when
// a read takes one name for the other.
int ListReader::compareNames(const Char* a, size_t aLength, const Char* b,
                             size_t bLength) const {
  if (aLength != bLength) return aLength < bLength ? -1 : 1;
  size_t i = 0;
  // The same spelling is the usual case: skip equal words. A double-byte
  // code page goes byte by byte, so that no lead byte loses its trail.
  if (!doubleByte_) {
    const size_t step = sizeof(uint32_t) / sizeof(Char);
    for (; i + step <= aLength; i += step) {
      uint32_t x;
      uint32_t y;
      memcpy(&x, a + i, sizeof x);
      memcpy(&y, b + i, sizeof y);
      if (x != y) break;
    }
  }
  for (; i < aLength; ++i) {
    uint32_t x = unitOf(a[i]);
    uint32_t y = unitOf(b[i]);
    // The trail byte of a double-byte character is no letter.
    if (x == y && doubleByte_ &&
        characterWidth(a + i, a + aLength, leadByteTest()) == 2) {
      ++i;
      x = unitOf(a[i]);
      y = unitOf(b[i]);
    } else {
      x = foldAsciiCase(x);
      y = foldAsciiCase(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void ListReader::foldName(Char* name, size_t length) const {
  const Char* end = name + length;
  for (Char* p = name; p < end;) {
    size_t width = characterWidth(p, end, leadByteTest());
    if (width == 1) *p = foldAsciiCase(*p);
    p += width;
  }
}

int ListReader::compareSections(uint32_t a, uint32_t b) const {
  const Section& x = sections_[a];
  const Section& y = sections_[b];
  return compareNames(text_ + x.name, x.nameLength, text_ + y.name,
                      y.nameLength);
}

const ListReader::Section* ListReader::findSection(const Char* name,
                                                   size_t length) const {
  size_t low = 0;
  size_t high = sectionsUsed_ ? sectionsUsed_ - 1 : 0;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    const Section& section = sections_[byName_[middle]];
    int order =
        compareNames(text_ + section.name, section.nameLength, name, length);
    if (order == 0) return &section;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

void ListReader::read(const Char* section, const Char* key,
                      Char* buffer) const {
  buffer[0] = '\0';
  if (sectionsUsed_ == 0) return;
  size_t sectionLength = 0;
  size_t keyLength = 0;
  trimText(&section, &sectionLength);
  trimText(&key, &keyLength);
  const Section* found =
      sectionLength == 0 ? &sections_[0] : findSection(section, sectionLength);
  if (!found) return;
  // A scan of one section's keys: no names make it longer than the section,
  // and the checks read a few keys of each section.
  const Key* keys = keys_ + found->firstKey;
  for (uint32_t i = 0; i < found->keyCount; ++i) {
    if (compareNames(text_ + keys[i].name, keys[i].nameLength, key,
                     keyLength) == 0) {
      copyChars(buffer, text_ + keys[i].value, keys[i].valueLength + 1);
      return;
    }
  }
}

bool ListReader::hasSection(const Char* section) const {
  size_t length = 0;
  trimText(&section, &length);
  return length > 0 && findSection(section, length) != nullptr;
}

size_t ListReader::sectionCount() const {
  return sectionsUsed_ ? sectionsUsed_ - 1 : 0;
}

const Char* ListReader::sectionName(size_t index) const {
  if (index + 1 >= sectionsUsed_) return QUORVEN_TEXT("");
  return text_ + sections_[index + 1].name;
}

QUORVEN_END_NAMESPACE
