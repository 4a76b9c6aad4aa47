// Names as the list reader compares them (ListReader::foldName), each kept
// once with the line where it first stood: how the lint tells a repeated
// section or key from a first one in constant time per line. Built for
// each core: names are the core's text.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "list/list_reader.h"
#include "platform/host/host_text.h"
#include "tools/tool_core.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

class NameSet {
 public:
  // Names compare as reads of reader do, in the code page it parses in.
  explicit NameSet(const ListReader& reader) : reader_(&reader) {}
  // The line where name was first added; 0, after adding it with line (1
  // or more), when it was not there.
  int firstLine(const Char* name, size_t length, int line);
  // Forgets every name; a large table goes back to the system, so that
  // clearing costs no more than the names that were added.
  void clear();

 private:
  // The names lie in text_ one after the other, in the order of entries_:
  // a name ends where the next begins.
  struct Entry {
    uint32_t text;  // offset of the folded name in text_
    int32_t line;
  };
  size_t lengthOf(size_t index) const {
    return (index + 1 < entries_.size() ? entries_[index + 1].text
                                        : text_.size()) -
           entries_[index].text;
  }
  void grow();
  uint64_t hash(const Char* folded, size_t length) const;
  static uint8_t tagOf(uint64_t hash) {
    return static_cast<uint8_t>(hash >> 56 | 1);  // never 0
  }

  const ListReader* reader_;
  CoreString text_;
  std::vector<Entry> entries_;
  // Open addressing, at most three quarters full: an index of entries_,
  // and beside it a byte of the name's hash (0 for a free slot), so that a
  // probe seldom reads an entry that is not the name's.
  std::vector<uint32_t> slots_;
  std::vector<uint8_t> tags_;
  CoreString folded_;  // the name being looked up
};

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
