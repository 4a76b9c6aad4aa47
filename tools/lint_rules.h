// The rules of `quorven lint`: what in a check list will not read the way
// its author most likely meant. They see a list twice: line by line as the
// reader meets it (LineCollector, which warns about what one line shows
// alone and keeps a few facts of the sections that the checks may read),
// and as the checks read it (ListReader). Whatever its lines, a list costs
// them about constant time per line, and memory for the sections that a
// check may read, the key names of one section and a bounded number of
// warnings of each: a few times the list, as the reader takes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "list/list_reader.h"
#include "tools/name_set.h"

namespace quorven::tool {

enum class ListKind { Unknown, Install, Reset };

// Each rule of the lint, with the code that its warnings carry and what it
// finds. kLintRules holds them all, in this order.
enum class Rule {
  EmptyList,
  BadDirective,
  RootNotWritten,
  ValueCut,
  RepeatedKey,
  RepeatedSection,
  SectionNotRead,
  KeyNotRead,
  NotAKey,
  NoCounter,
  NumNotDigits,
  EntryNotRead,
  EntryMissing,
  EmptyRegValue,
  NoRegPath,
  NoRegName,
  LongRegPath,
  NoResetSection,
  ResetKeyMissing,
  LongResetName,
  BadDate,
  BadUrl,
};
constexpr size_t kRuleCount = static_cast<size_t>(Rule::BadUrl) + 1;

// The version of `quorven lint --format json`'s document: it grows when a
// member changes its meaning or goes away, not when one is added.
constexpr int kLintJsonFormat = 1;

// The warnings of one code that a list shows, the first by line; the others
// are counted, and one line tells how many were left out. A list of a
// million repeated keys gives a page to read, not a million lines.
constexpr size_t kShownWarningsPerCode = 100;

struct LintRule {
  Rule rule;
  const char* code;     // "Q003", as warnings and directives name the rule
  const char* summary;  // what the rule finds, for the table in the docs
};

extern const LintRule kLintRules[];
extern const size_t kLintRuleCount;

const LintRule& lintRule(Rule rule);
// The rule of code (as written: "Q003"), or nullptr.
const LintRule* findLintRule(const std::string& code);

struct Warning {
  int line;
  Rule rule;
  std::string text;
};

// What the lint found in one list.
struct LintResult {
  std::vector<Warning> warnings;  // those shown, in line order
  size_t count = 0;               // every warning, shown or left out
  // The codes that had warnings left out, in the order of the rules, and
  // how many.
  std::vector<std::pair<Rule, size_t>> leftOut;
};

// Warnings of one line in the order the rules ran in: the rules of the
// list's kind, those of every list, those of the lint directives.
enum class Stage : uint8_t { KindRules, CommonRules, Directives };

// The warnings of a list as the rules find them, in any order: of each code
// the first kShownWarningsPerCode by line, and a count of all. What the
// directives silence for one line is known before that line's warnings
// come; what they silence in the whole list is dropped when done.
class WarningSink {
 public:
  // makeText() gives the warning's text; it is called only for a warning
  // that is kept, so that left-out warnings cost no text.
  template <class MakeText>
  void add(int line, Rule rule, Stage stage, MakeText makeText) {
    if (silenced(line, rule)) return;
    size_t index = static_cast<size_t>(rule);
    ++counts_[index];
    std::vector<Kept>& kept = kept_[index];
    Order order{line, stage, next_++};
    if (kept.size() == kShownWarningsPerCode) {
      if (!(order < kept.front().order)) return;
      std::pop_heap(kept.begin(), kept.end());
      kept.pop_back();
    }
    kept.push_back({order, makeText(), rule});
    std::push_heap(kept.begin(), kept.end());
  }
  // Warnings of rule that a rule counted but left out already: each has
  // more than kShownWarningsPerCode of its code on earlier lines.
  void addLeftOut(Rule rule, size_t count) {
    counts_[static_cast<size_t>(rule)] += count;
  }
  // Lines come in order: a directive names the next line that is no comment.
  void silenceLine(int line, Rule rule);
  void silenceList(Rule rule) { silencedInList_[static_cast<size_t>(rule)] = true; }
  bool silenced(int line, Rule rule) const;

  LintResult finish();

 private:
  struct Order {
    int line;
    Stage stage;
    uint64_t sequence;
    bool operator<(const Order& other) const {
      return line != other.line     ? line < other.line
             : stage != other.stage ? stage < other.stage
                                    : sequence < other.sequence;
    }
  };
  struct Kept {
    Order order;
    std::string text;
    Rule rule;
    bool operator<(const Kept& other) const { return order < other.order; }
  };
  std::vector<Kept> kept_[kRuleCount];  // each a heap, the last in order on top
  size_t counts_[kRuleCount] = {};
  bool silencedInList_[kRuleCount] = {};
  // The lines that directives name, in order, with a bit for each rule.
  std::vector<std::pair<int, uint32_t>> lineSilences_;
  uint64_t next_ = 0;
};
static_assert(kRuleCount <= 32, "a line's silences are bits of 32");

// What a section is to the checks, by its name.
enum class SectionRole : uint8_t { Other, Entry, Counter, History, Reset };

// The first line of a key of one of the names that its section's checks
// read. Zero when its section has none.
struct KeyFact {
  int line;
  // As a read returns it, before the cut to 259; a list is far below 2 GiB.
  uint32_t valueLength : 31;
  uint32_t hasEquals : 1;  // 0: a line without '=', a key all the same
};
constexpr size_t kMostKeysRead = 5;

// A key that warns when its section is read: a repeat of the key on
// firstLine, or (firstLine 0) one that no check reads.
struct KeyNote {
  int line;
  int firstLine;
  uint32_t name;  // in LineCollector::names, as written
  uint32_t nameLength;
};

// The first section of a name that a check may read.
struct SectionBlock {
  int line;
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
};

// The names of the keys that the checks read in a section of role, and how
// many.
const char* const* keysRead(SectionRole role, size_t* count);

// Takes the lines of a list as the reader reports them. It warns about what
// each line shows by itself (repeated sections, sections that no check
// reads, keys before any section, lines that are not keys, directives) and
// keeps the first section of each name that a check may read, with its keys.
class LineCollector final : public ListObserver {
 public:
  void onSection(int line, const char* name, size_t length) override;
  void onKey(int line, const char* name, size_t nameLength, const char* value,
             size_t valueLength) override;
  void onOtherLine(int line, const char* text, size_t length) override;
  // After the last line: directives that no line followed.
  void finish();

  std::string name(const SectionBlock& block) const {
    return names.substr(block.name, block.nameLength);
  }
  std::string name(const KeyNote& note) const {
    return names.substr(note.name, note.nameLength);
  }
  // The key of knownName on key's line, as written.
  std::string name(const KeyFact& key, const char* knownName) const;
  // The watched section of role (not Entry), or null.
  const SectionBlock* section(SectionRole role) const;

  WarningSink warnings;
  std::vector<SectionBlock> sections;  // in the order of the file
  std::vector<KeyNote> notes;
  std::string names;
  // The keys of KeyFacts written otherwise than the rules name them
  // ("hkey"): their lines, in order, and where names holds them.
  std::vector<std::pair<int, uint32_t>> respelt;
  bool hasContent = false;     // a section, or a line that is no comment
  bool hasEntryName = false;   // a header named as a check entry, even a repeat

 private:
  void startContentLine(int line);
  void takeComment(int line, const std::string& text);
  void takeKey(int line, const char* name, size_t length, size_t valueLength,
               bool hasEquals);
  void note(SectionBlock& block, int line, int firstLine, const char* name,
            size_t length);

  NameSet sectionNames_;
  NameSet keyNames_;       // of the section that takes keys, when watched
  bool inSection_ = false;
  bool watching_ = false;  // the keys go to sections.back()
  // disable= directives that wait for the next line that is no comment.
  std::vector<std::pair<int, std::string>> pending_;
  int special_[5] = {-1, -1, -1, -1, -1};  // by SectionRole
};

// The kind that the list's sections show; Unknown for neither or both.
ListKind detectKind(const LineCollector& lines, const ListReader& reader);

// The lint of a list read as kind (Install or Reset; Unknown for a list of
// neither kind that holds no section and no key), without the warnings that
// its lint directives silence. Ends lines' lint: call it once.
LintResult lintList(ListKind kind, LineCollector& lines,
                    const ListReader& reader);

}  // namespace quorven::tool
