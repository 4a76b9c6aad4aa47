// Reads a check list, an INI file, the way GetPrivateProfileStringA does.
// The file is parsed once; every read after that is a lookup.
//
// Rules (each has a fixture in tests/unit/list_reader_test.cpp):
//   (to be written with the reader, one rule per line)
#pragma once

#include <stddef.h>

namespace quorven {

// Told about every line of a list as it is parsed; line numbers count from 1.
// Used by tools that report on lists; the checks pass none.
class ListObserver {
 public:
  virtual void onSection(int line, const char* name, size_t length) = 0;
  virtual void onKey(int line, const char* name, size_t nameLength,
                     const char* value, size_t valueLength) = 0;
  virtual void onOtherLine(int line, const char* text, size_t length) = 0;

 protected:
  ~ListObserver() = default;
};

// Constant-initialised and trivially destructible, so that a module-wide
// reader runs no code when the module is loaded or unloaded: call clear()
// to release what parse() took.
class ListReader {
 public:
  // Parses the raw bytes of a list file (any encoding the rules name). The
  // reader keeps what it needs; data may go away afterwards. False when
  // memory runs out; the reader is then empty.
  bool parse(const char* data, size_t size, ListObserver* observer = nullptr);
  void clear();

  // The value of key in section, cut to 259 characters, into buffer
  // (260 bytes); the empty text when the section or the key is missing.
  void read(const char* section, const char* key, char* buffer) const;

  // True when a read of section would find one.
  bool hasSection(const char* section) const;

  // The sections that reads can find (the first of each name), in the
  // order of the file. Names are zero-terminated.
  size_t sectionCount() const;
  const char* sectionName(size_t index) const;

 private:
  // Representation chosen by the implementation; members must keep the
  // class constant-initialisable (default member initialisers only).
};

}  // namespace quorven
