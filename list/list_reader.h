// Reads a check list, an INI file, the way GetPrivateProfileStringA does.
// The file is parsed once; every read after that is a lookup. Its three
// parts: list_decoding.cpp (bytes to units and back to stored text),
// list_grammar.cpp (lines to sections and keys), list_index.cpp (lookups).
//
// Rules (each has a fixture in tests/unit/list_reader_test.cpp; Wine's
// GetPrivateProfileStringA agrees on all of them, see tests/wine/ini_diff.cpp):
//   Encoding: EF BB BF at the start means UTF-8; FF FE UTF-16LE; FE FF UTF-16BE; anything else is ANSI text.
//   UTF-16 and UTF-8 text is read as UTF-16 and each name and value is converted to the ANSI code page.
//   Characters that the code page lacks become what the conversion makes of them ('?' or a look-alike).
//   A UTF-16 file of odd length: the last byte is dropped (Wine pairs it with an undefined byte).
//   A malformed UTF-8 sequence is one U+FFFD up to the first byte that cannot continue it.
//   A UTF-8 sequence cut short by the end of the file turns the rest of the file into one U+FFFD.
//   In ANSI text a lead byte and the byte after it are one character, even when that byte is a line end.
//   Lines end at CR, at LF and at CR LF; CR LF is one line end.
//   Blanks are tab, LF, VT, FF, CR, space and 0x1A (^Z); U+00A0 and other Unicode spaces are not.
//   Every line is stripped of blanks at both ends; blank lines are skipped.
//   A line that starts with '[' and holds a ']' is a section header; the name lies up to the last ']'.
//   Text after that last ']' is ignored: "[a] note" is section "a", "[a]b]" is section "a]b".
//   A line that starts with '[' without any ']' is an ordinary line (a key line when it holds '=').
//   Section names are stripped of blanks inside the brackets: "[ a ]" is section "a".
//   Any other line is a key line: name up to the first '=', value after it, both stripped of blanks.
//   A name or value ends at its first NUL character (after the blanks are stripped).
//   A line without '=' is a key without a value: it reads as the empty text and hides later keys of its name.
//   ';' and '#' start no comment: ";x=1" is the key ";x", and "a=1 ;c" has the value "1 ;c".
//   Further '=' belong to the value: "a=b=c" has the value "b=c".
//   "=v" is a key with the empty name; reading the empty key name finds it.
//   Keys before the first section header belong to a section with the empty name.
//   A header whose name is empty ("[]", "[ ]") repeats that section, so its keys are never read.
//   Section and key names compare without regard to the case of A-Z; other letters must match exactly.
//   The section and key asked for are stripped of blanks too.
//   Only the first section of a name is searched; a later one of the same name is never read.
//   Of keys of the same name in that section the first wins.
//   A value that starts and ends with the same quote, ' or ", at least two characters long, loses both.
//   Quotes that do not pair up stay: "abc, "abc', a"b" and a lone " read as they stand.
//   A value keeps at most 259 characters; the quotes are taken off before that cut.
//   Wine's quirk, kept: a quoted value with 259 characters inside its quotes reads as 258 of them.
//   The 259 count characters as the file holds them (a double-byte character, a UTF-16 unit).
//   The converted value is then cut to the whole characters that fit in 259 bytes.
//   A UTF-8/UTF-16 name that converts to an ASCII stand-in (U+03A9 to 'O', '?') finds and hides nothing.
//   Not kept: Wine makes a lead byte with a line end, or one at the end, the default character; here the bytes stay.
//
// The observer is told, with line numbers from 1: every section header with the name as lookups
// compare it; every key line with its name and its value as a read returns it but before the 259
// cut (no cut, no quirk); every other non-blank line (one without '=', a '[' line without ']'),
// stripped of blanks. Headers and keys that no read can reach are reported all the same.
// Columns count from 1 in the units the line is read in, as the 259 count them (a UTF-16 unit,
// an ANSI character); a tab is one. A header's column is its '[', a key's its name's first
// character, a value's its first character after the blanks (its opening quote, if any; the
// end of the line for an empty value), another line's its first character that is no blank.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/code_page.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// The blanks of the rules above: what a line, a name and a value are
// stripped of, and what makes a line blank.
inline bool isListBlank(uint32_t unit) {
  return unit == ' ' || (unit >= 0x09 && unit <= 0x0D) || unit == 0x1A;
}

// Told about every line of a list as it is parsed; lines and columns count
// from 1.
// Used by tools that report on lists; the checks pass none.
class ListObserver {
 public:
  virtual void onSection(int line, int column, const Char* name,
                         size_t length) = 0;
  virtual void onKey(int line, int column, const Char* name, size_t nameLength,
                     int valueColumn, const Char* value,
                     size_t valueLength) = 0;
  virtual void onOtherLine(int line, int column, const Char* text,
                           size_t length) = 0;

 protected:
  ~ListObserver() = default;
};

// Constant-initialised and trivially destructible, so that a reader costs
// nothing until it parses: call clear() to release what parse() took.
class ListReader {
 public:
  // Parses the raw bytes of a list file (any encoding the rules name). The
  // reader keeps what it needs; data may go away afterwards. False when
  // memory runs out; the reader is then empty.
  bool parse(const char* data, size_t size, CodePage& codePage,
             ListObserver* observer = nullptr);
  void clear();

  // The value of key in section, cut to 259 characters, into buffer
  // (kTextSize); the empty text when the section or the key is missing.
  void read(const Char* section, const Char* key, Char* buffer) const;

  // True when a read of section would find one. The keys before the first
  // header are not a section here: hasSection("") is false.
  bool hasSection(const Char* section) const;

  // The sections that reads can find (the first of each name), in the
  // order of the file, without the nameless one of the keys before the first
  // header. Names are zero-terminated; an index past the end gives "".
  size_t sectionCount() const;
  const Char* sectionName(size_t index) const;

  // Section and key names as reads compare them, in the code page the
  // list was parsed in (the rules above): 0 exactly when a read takes one
  // name for the other, else their order in the index.
  int compareNames(const Char* a, size_t aLength, const Char* b,
                   size_t bLength) const;
  // name (length units) as compareNames sees it: A-Z folded onto a-z, the
  // trail byte of a double-byte character as it stands. Two names compare
  // equal exactly when their folded forms are the same units.
  void foldName(Char* name, size_t length) const;

 private:
  // Offsets into text_, so that the text may move as it grows.
  struct Section {
    uint32_t name;
    uint32_t nameLength;
    uint32_t firstKey;
    uint32_t keyCount;
  };
  struct Key {
    uint32_t name;
    uint32_t nameLength;
    uint32_t value;  // as a read returns it: cut, zero-terminated
    uint32_t valueLength;
  };
  class Parser;
  friend class Parser;

  const Section* findSection(const Char* name, size_t length) const;
  int compareSections(uint32_t a, uint32_t b) const;
  bool isLeadByte(unsigned char c) const {
    return (leadBytes_[c >> 3] >> (c & 7)) & 1;
  }
  // The lead bytes of the code page the list is parsed in, for
  // characterWidth (platform/text.h).
  auto leadByteTest() const {
    return [this](unsigned char c) { return isLeadByte(c); };
  }

  // All names and values, each zero-terminated: ANSI text in the ANSI
  // flavour, UTF-16 in the Unicode ones.
  Char* text_ = nullptr;
  size_t textSize_ = 0;
  size_t textCapacity_ = 0;
  // sections_[0] holds the keys before the first header; then the first
  // section of every name, in file order (every named one while parsing).
  Section* sections_ = nullptr;
  size_t sectionsUsed_ = 0;
  size_t sectionCapacity_ = 0;
  Key* keys_ = nullptr;
  size_t keysUsed_ = 0;
  size_t keyCapacity_ = 0;
  // The indices of sections_ but 0, in the order of their case-folded
  // names, for a binary search: no names can make a lookup slower than
  // log2 n comparisons.
  uint32_t* byName_ = nullptr;
  // The ANSI code page's lead bytes, as the list was parsed.
  uint8_t leadBytes_[32] = {};
  bool doubleByte_ = false;
};

QUORVEN_END_NAMESPACE
