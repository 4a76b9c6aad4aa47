// The grammar: lines become sections and keys, by the rules in
// list_reader.h.
#include "list/list_parser.h"

QUORVEN_BEGIN_NAMESPACE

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

bool ListReader::Parser::run(const unsigned char* data, size_t size) {
#if !defined(QUORVEN_UNICODE)
  // Lead bytes matter only where text stays in the code page.
  for (unsigned c = 0x80; c < 0x100; ++c) {
    if (codePage_.isLeadByte(static_cast<unsigned char>(c))) {
      reader_.leadBytes_[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
      reader_.doubleByte_ = doubleByte_ = true;
    }
  }
#endif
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
    lineStart_ = start;
    if (!handleLine(++line, start, end)) return false;
  }
  return indexSections();
}

bool ListReader::Parser::handleLine(int line, size_t start, size_t end) {
  while (start < end && isListBlank(units_[start])) ++start;
  while (end > start && isListBlank(units_[end - 1])) --end;
  if (start == end) return true;
  if (units_[start] == '[') {
    for (size_t close = end; close > start + 1; --close) {
      if (units_[close - 1] == ']') return startSection(line, start, close - 1);
    }
  }
  return handleKey(line, start, end);
}

bool ListReader::Parser::startSection(int line, size_t open, size_t end) {
  size_t start = open + 1;
  while (start < end && isListBlank(units_[start])) ++start;
  while (end > start && isListBlank(units_[end - 1])) --end;
  end = cutAtNul(start, end);
  uint32_t name = 0;
  uint32_t length = 0;
  if (!append(units_ + start, end - start, &name, &length)) return false;
  QUORVEN_TELL_OBSERVER(
      onSection(line, column(open), reader_.text_ + name, length));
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
      QUORVEN_TELL_OBSERVER(
          onOtherLine(line, column(start), reader_.text_ + text, length));
      reader_.textSize_ = text;
    }
    return addKey(line, units_ + start, cutAtNul(start, end) - start, nullptr, 0);
  }
  size_t nameEnd = equals;
  while (nameEnd > start && isListBlank(units_[nameEnd - 1])) --nameEnd;
  size_t value = equals + 1;
  while (value < end && isListBlank(units_[value])) ++value;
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
    QUORVEN_TELL_OBSERVER(onKey(line, column(name - units_),
                                reader_.text_ + nameText, nameTextLength,
                                column(value - units_), reader_.text_ + text,
                                length));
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

QUORVEN_END_NAMESPACE
