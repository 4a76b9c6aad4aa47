// The lint's first look at a list: its lines as the reader meets them.
// LineCollector warns about what one line shows alone and keeps a few facts
// of the sections that the checks may read, for the rules of each kind of
// list (lint_list.h). Whatever its lines, a list costs it about constant
// time per line, and memory for the sections that a check may read, the
// key names of one section and a bounded number of warnings of each: a few
// times the list, as the reader takes. Built for each core.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "checks/list_rules.h"
#include "list/list_reader.h"
#include "platform/host/host_text.h"
#include "tools/lint_warnings.h"
#include "tools/name_set.h"
#include "tools/tool_core.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

// What a section is to the checks, by its name.
enum class SectionRole : uint8_t { Other, Entry, Counter, History, Reset };

// The first line of a key of one of the names that its section's checks
// read. Zero when its section has none.
struct KeyFact {
  int line;
  int column;
  int valueColumn;  // the column for a line without '='
  // As a read returns it, before the cut to 259; a list is far below 2 GiB.
  uint32_t valueLength : 31;
  uint32_t hasEquals : 1;  // 0: a line without '=', a key all the same
  Position at() const { return {line, column}; }
  // Where a warning about the value points: the key, when it has none.
  Position valueAt() const {
    return valueLength != 0 ? Position{line, valueColumn} : at();
  }
};
constexpr size_t kMostKeysRead = kResetKeyCount;
static_assert(kEntryKeyCount <= kMostKeysRead);

// A key that warns when its section is read: a repeat of the key on
// firstLine, or (firstLine 0) one that no check reads.
struct KeyNote {
  int line;
  int column;
  int firstLine;
  uint32_t name;  // in LineCollector::names, as written
  uint32_t nameLength;
  Position at() const { return {line, column}; }
};

// The first section of a name that a check may read.
struct SectionBlock {
  int line;
  int column;  // of its '['
  uint32_t name;  // in LineCollector::names, as written
  uint32_t nameLength;
  SectionRole role;
  KeyFact keysRead[kMostKeysRead];  // in the order of keysRead(role)
  // Its notes, notes[firstNote..): the repeats and the unread keys, at
  // most kShownWarningsPerCode of each, and how many more there were.
  uint32_t firstNote = 0;
  uint32_t repeats = 0;
  uint32_t unread = 0;
  uint32_t repeatsLeftOut = 0;
  uint32_t unreadLeftOut = 0;
  Position at() const { return {line, column}; }
};

// The names of the keys that the checks read in a section of role, in the
// order of the core's tables (kEntryKeys, kResetKeys), and how many.
const Char* const* keysRead(SectionRole role, size_t* count);

// Takes the lines of a list as the reader reports them. It warns about what
// each line shows by itself (repeated sections, sections that no check
// reads, keys before any section, lines that are not keys, directives) and
// keeps the first section of each name that a check may read, with its keys.
class LineCollector final : public ListObserver {
 public:
  // Names compare as reads of reader do: pass the collector to its parse.
  explicit LineCollector(const ListReader& reader)
      : reader_(reader), sectionNames_(reader), keyNames_(reader) {}

  void onSection(int line, int column, const Char* name,
                 size_t length) override;
  void onKey(int line, int column, const Char* name, size_t nameLength,
             int valueColumn, const Char* value, size_t valueLength) override;
  void onOtherLine(int line, int column, const Char* text,
                   size_t length) override;
  // After the last line: directives that no line followed.
  void finish();

  // Names as written, as host text.
  std::string name(const SectionBlock& block) const {
    return hostText(names.data() + block.name, block.nameLength);
  }
  std::string name(const KeyNote& note) const {
    return hostText(names.data() + note.name, note.nameLength);
  }
  // The key of knownName on key's line, as written.
  std::string name(const KeyFact& key, const Char* knownName) const;
  // The section's name as written, as the core's text.
  CoreString coreName(const SectionBlock& block) const {
    return names.substr(block.name, block.nameLength);
  }
  // The watched section of role (not Entry), or null.
  const SectionBlock* section(SectionRole role) const;

  WarningSink warnings;
  std::vector<SectionBlock> sections;  // in the order of the file
  std::vector<KeyNote> notes;
  CoreString names;
  // The keys of KeyFacts written otherwise than the rules name them
  // ("hkey"): their lines, in order, and where names holds them.
  std::vector<std::pair<int, uint32_t>> respelt;
  bool hasContent = false;     // a section, or a line that is no comment
  bool hasEntryName = false;   // a header named as a check entry, even a repeat

 private:
  bool sameName(const Char* name, size_t length, const Char* known) const;
  SectionRole roleOf(const Char* name, size_t length) const;
  void startContentLine(int line);
  void takeComment(Position at, const std::string& text);
  void takeKey(Position at, int valueColumn, const Char* name, size_t length,
               size_t valueLength, bool hasEquals);
  void note(SectionBlock& block, Position at, int firstLine, const Char* name,
            size_t length);

  const ListReader& reader_;
  NameSet sectionNames_;
  NameSet keyNames_;       // of the section that takes keys, when watched
  bool inSection_ = false;
  bool watching_ = false;  // the keys go to sections.back()
  // disable= directives that wait for the next line that is no comment.
  std::vector<std::pair<Position, std::string>> pending_;
  int special_[5] = {-1, -1, -1, -1, -1};  // by SectionRole
};

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
