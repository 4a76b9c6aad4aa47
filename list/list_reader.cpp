#include "list/list_reader.h"

#include <stdlib.h>
#include <string.h>

#include "platform/text.h"
#include "platform/utf8.h"
#include "list/stable_sort.h"

namespace quorven {

namespace {

constexpr size_t kValueLimit = kTextSize - 1;
constexpr uint32_t kNoSection = 0xFFFFFFFFu;
// Offsets are 32 bits wide, and a UTF-16 unit may take three bytes in ANSI.
constexpr size_t kLargestList = 0x10000000;

bool isBlank(uint32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x1A;
}

unsigned char foldCase(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

void trimText(const char** text, size_t* length) {
  const char* start = *text;
  const char* end = start + strlen(start);
  while (start < end && isBlank(static_cast<unsigned char>(*start))) ++start;
  while (end > start && isBlank(static_cast<unsigned char>(end[-1]))) --end;
  *text = start;
  *length = static_cast<size_t>(end - start);
}

bool grow(void** block, size_t* capacity, size_t needed, size_t itemSize) {
  if (needed <= *capacity) return true;
  size_t bigger = *capacity ? *capacity : 16;
  while (bigger < needed) bigger *= 2;
  void* moved = realloc(*block, bigger * itemSize);
  if (!moved) return false;
  *block = moved;
  *capacity = bigger;
  return true;
}

}  // namespace

// One pass over the lines. The file is first turned into units: UTF-16
// code units for a UTF-8 or UTF-16 file, ANSI characters (a byte, or a lead
// and a trail byte as lead << 8 | trail) otherwise; no unit of a double-byte
// character equals any ASCII character the rules look for.
class ListReader::Parser {
 public:
  Parser(ListReader& reader, CodePage& codePage, ListObserver* observer)
      : reader_(reader), codePage_(codePage), observer_(observer) {}
  ~Parser() { free(units_); }

  bool run(const unsigned char* data, size_t size);

 private:
  bool decode(const unsigned char* data, size_t size);
  bool handleLine(int line, size_t start, size_t end);
  bool startSection(int line, size_t start, size_t end);
  bool handleKey(int line, size_t start, size_t end);
  bool addKey(int line, const uint16_t* name, size_t nameLength,
              const uint16_t* value, size_t valueLength);

  bool append(const uint16_t* units, size_t count, uint32_t* offset,
              uint32_t* length);
  bool reachable(const uint16_t* name, size_t count);
  size_t wholeCharacters(const char* text, size_t length, size_t limit) const;
  size_t cutAtNul(size_t start, size_t end) const;
  bool addSection(uint32_t name, uint32_t length);
  bool indexSections();
  static int compareByName(const void* reader, uint32_t a, uint32_t b);

  ListReader& reader_;
  CodePage& codePage_;
  ListObserver* observer_;
  uint16_t* units_ = nullptr;
  size_t unitCount_ = 0;
  bool wide_ = false;
  bool doubleByte_ = false;  // the code page has lead bytes
  uint32_t current_ = 0;  // section that takes keys, or kNoSection
};

bool ListReader::Parser::run(const unsigned char* data, size_t size) {
  for (unsigned c = 0x80; c < 0x100; ++c) {
    if (codePage_.isLeadByte(static_cast<unsigned char>(c))) {
      reader_.leadBytes_[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
      reader_.doubleByte_ = doubleByte_ = true;
    }
  }
  if (size > kLargestList || !decode(data, size)) return false;
  // The keys before the first header: the nameless section.
  uint32_t name = 0;
  uint32_t length = 0;
  if (!append(nullptr, 0, &name, &length) || !addSection(name, 0))
    return false;
  current_ = 0;
  int line = 0;
  size_t i = 0;
  while (i < unitCount_) {
    size_t start = i;
    while (i < unitCount_ && units_[i] != '\n' && units_[i] != '\r') ++i;
    size_t end = i;
    if (i < unitCount_) {
      i += units_[i] == '\r' && i + 1 < unitCount_ && units_[i + 1] == '\n'
               ? 2
               : 1;
    }
    if (!handleLine(++line, start, end)) return false;
  }
  return indexSections();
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
  units_ = static_cast<uint16_t*>(malloc((size ? size : 1) * sizeof(uint16_t)));
  if (!units_) return false;
  if (skip == 3) {
    unitCount_ = decodeUtf8(data, size, units_);
  } else if (order != 0) {
    for (size_t i = 0; i + 1 < size; i += 2) {
      units_[unitCount_++] = order == 1
          ? static_cast<uint16_t>(data[i] | data[i + 1] << 8)
          : static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
    }
    // An odd last byte is half a unit: dropped. (Wine pairs it with a byte
    // past the end of its buffer, whatever that holds.)
  } else if (!doubleByte_) {
    for (size_t i = 0; i < size; ++i) units_[i] = data[i];
    unitCount_ = size;
  } else {
    for (size_t i = 0; i < size; ++i) {
      uint16_t unit = data[i];
      if (unit >= 0x80 && reader_.isLeadByte(data[i]) && i + 1 < size)
        unit = static_cast<uint16_t>(unit << 8 | data[++i]);
      units_[unitCount_++] = unit;
    }
  }
  return true;
}

bool ListReader::Parser::handleLine(int line, size_t start, size_t end) {
  while (start < end && isBlank(units_[start])) ++start;
  while (end > start && isBlank(units_[end - 1])) --end;
  if (start == end) return true;
  if (units_[start] == '[') {
    for (size_t close = end; close > start + 1; --close) {
      if (units_[close - 1] == ']') return startSection(line, start + 1, close - 1);
    }
  }
  return handleKey(line, start, end);
}

bool ListReader::Parser::startSection(int line, size_t start, size_t end) {
  while (start < end && isBlank(units_[start])) ++start;
  while (end > start && isBlank(units_[end - 1])) --end;
  end = cutAtNul(start, end);
  uint32_t name = 0;
  uint32_t length = 0;
  if (!append(units_ + start, end - start, &name, &length)) return false;
  if (observer_) observer_->onSection(line, reader_.text_ + name, length);
  // A nameless header repeats the section of the keys before the first
  // header. A repeat of another name is dropped once all are known
  // (indexSections), so that no header costs a search here.
  current_ = kNoSection;
  if (length > 0 && reachable(units_ + start, end - start))
    return addSection(name, length);
  reader_.textSize_ = name;
  return true;
}

bool ListReader::Parser::handleKey(int line, size_t start, size_t end) {
  size_t equals = start;
  while (equals < end && units_[equals] != '=') ++equals;
  if (equals == end) {
    // No value: the key reads as the empty text and hides later ones.
    if (observer_) {
      uint32_t text = 0;
      uint32_t length = 0;
      if (!append(units_ + start, end - start, &text, &length)) return false;
      observer_->onOtherLine(line, reader_.text_ + text, length);
      reader_.textSize_ = text;
    }
    return addKey(line, units_ + start, cutAtNul(start, end) - start, nullptr, 0);
  }
  size_t nameEnd = equals;
  while (nameEnd > start && isBlank(units_[nameEnd - 1])) --nameEnd;
  size_t value = equals + 1;
  while (value < end && isBlank(units_[value])) ++value;
  nameEnd = cutAtNul(start, nameEnd);
  end = cutAtNul(value, end);
  return addKey(line, units_ + start, nameEnd - start, units_ + value, end - value);
}

bool ListReader::Parser::addKey(int line, const uint16_t* name,
                                size_t nameLength, const uint16_t* value,
                                size_t valueLength) {
  bool stored = current_ != kNoSection;
  bool reported = observer_ && value;
  if (!stored && !reported) return true;
  uint32_t nameText = 0;
  uint32_t nameTextLength = 0;
  if (!append(name, nameLength, &nameText, &nameTextLength)) return false;
  // One pair of quotes comes off. The read takes at most 259 characters of
  // what follows the opening quote, and drops the closing one only when it
  // had room for it: with 259 characters inside, the last of them goes.
  bool quoted = valueLength >= 2 && (value[0] == '"' || value[0] == '\'') &&
                value[valueLength - 1] == value[0];
  if (reported) {
    uint32_t text = 0;
    uint32_t length = 0;
    if (!append(quoted ? value + 1 : value, quoted ? valueLength - 2 : valueLength,
                &text, &length)) {
      return false;
    }
    observer_->onKey(line, reader_.text_ + nameText, nameTextLength,
                     reader_.text_ + text, length);
    reader_.textSize_ = text;
  }
  if (!stored || !reachable(name, nameLength)) {
    reader_.textSize_ = nameText;
    return true;
  }
  const uint16_t* kept = value;
  size_t keptLength = valueLength < kValueLimit ? valueLength : kValueLimit;
  if (quoted) {
    size_t inner = valueLength - 1;  // closing quote included
    ++kept;
    keptLength = inner <= kValueLimit       ? inner - 1
                 : inner == kValueLimit + 1 ? kValueLimit - 1
                                            : kValueLimit;
  }
  uint32_t text = 0;
  uint32_t length = 0;
  if (!append(kept, keptLength, &text, &length)) return false;
  size_t cut = wholeCharacters(reader_.text_ + text, length, kValueLimit);
  reader_.text_[text + cut] = '\0';
  reader_.textSize_ = text + cut + 1;
  if (!grow(reinterpret_cast<void**>(&reader_.keys_), &reader_.keyCapacity_,
            reader_.keysUsed_ + 1, sizeof(Key))) {
    return false;
  }
  reader_.keys_[reader_.keysUsed_++] =
      Key{nameText, nameTextLength, text, static_cast<uint32_t>(cut)};
  reader_.sections_[current_].keyCount++;
  return true;
}

// Appends units as ANSI text with a terminator.
bool ListReader::Parser::append(const uint16_t* units, size_t count,
                                uint32_t* offset, uint32_t* length) {
  size_t room = wide_ ? 3 * count : 2 * count;
  if (!grow(reinterpret_cast<void**>(&reader_.text_), &reader_.textCapacity_,
            reader_.textSize_ + room + 1, 1)) {
    return false;
  }
  char* out = reader_.text_ + reader_.textSize_;
  size_t written = 0;
  if (wide_) {
    if (count) written = codePage_.wideToAnsi(units, count, out, room);
  } else if (!doubleByte_) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(units[i]);
    written = count;
  } else {
    for (size_t i = 0; i < count; ++i) {
      if (units[i] > 0xFF) out[written++] = static_cast<char>(units[i] >> 8);
      out[written++] = static_cast<char>(units[i]);
    }
  }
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
  if (!wide_) return true;
  for (size_t i = 0; i < count; ++i) {
    if (name[i] < 0x80) continue;
    char bytes[8];
    size_t written = codePage_.wideToAnsi(name + i, 1, bytes, sizeof bytes);
    if (written == 0 || static_cast<unsigned char>(bytes[0]) < 0x80)
      return false;
  }
  return true;
}

size_t ListReader::Parser::wholeCharacters(const char* text, size_t length,
                                           size_t limit) const {
  if (length <= limit) return length;
  size_t i = 0;
  while (i < length) {
    size_t step =
        reader_.isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length
            ? 2
            : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

size_t ListReader::Parser::cutAtNul(size_t start, size_t end) const {
  for (size_t i = start; i < end; ++i) {
    if (units_[i] == 0) return i;
  }
  return end;
}

bool ListReader::Parser::addSection(uint32_t name, uint32_t length) {
  if (!grow(reinterpret_cast<void**>(&reader_.sections_),
            &reader_.sectionCapacity_, reader_.sectionsUsed_ + 1,
            sizeof(Section))) {
    return false;
  }
  current_ = static_cast<uint32_t>(reader_.sectionsUsed_++);
  reader_.sections_[current_] =
      Section{name, length, static_cast<uint32_t>(reader_.keysUsed_), 0};
  return true;
}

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
  uint32_t* order = static_cast<uint32_t*>(malloc(2 * count * sizeof(uint32_t)));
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

bool ListReader::parse(const char* data, size_t size, CodePage& codePage,
                       ListObserver* observer) {
  clear();
  bool parsed;
  {
    Parser parser(*this, codePage, observer);
    parsed = parser.run(reinterpret_cast<const unsigned char*>(data), size);
  }
  if (!parsed) clear();
  return parsed;
}

void ListReader::clear() {
  free(text_);
  free(sections_);
  free(keys_);
  free(byName_);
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
int ListReader::compareNames(const char* a, size_t aLength, const char* b,
                             size_t bLength) const {
  if (aLength != bLength) return aLength < bLength ? -1 : 1;
  size_t i = 0;
  // The same spelling is the usual case: skip equal words. A double-byte
  // code page goes byte by byte, so that no lead byte loses its trail.
  if (!doubleByte_) {
    for (; i + 4 <= aLength; i += 4) {
      uint32_t x;
      uint32_t y;
      memcpy(&x, a + i, 4);
      memcpy(&y, b + i, 4);
      if (x != y) break;
    }
  }
  for (; i < aLength; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // The trail byte of a double-byte character is no letter.
    if (x == y && x >= 0x80 && isLeadByte(x) && i + 1 < aLength) {
      ++i;
      x = static_cast<unsigned char>(a[i]);
      y = static_cast<unsigned char>(b[i]);
    } else {
      x = foldCase(x);
      y = foldCase(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int ListReader::compareSections(uint32_t a, uint32_t b) const {
  const Section& x = sections_[a];
  const Section& y = sections_[b];
  return compareNames(text_ + x.name, x.nameLength, text_ + y.name,
                      y.nameLength);
}

const ListReader::Section* ListReader::findSection(const char* name,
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
      memcpy(buffer, text_ + keys[i].value, keys[i].valueLength + 1);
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
  if (index + 1 >= sectionsUsed_) return "";
  return text_ + sections_[index + 1].name;
}

}  // namespace quorven
