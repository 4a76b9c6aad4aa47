// The rules of `quorven lint`: what in a check list will not read the way
// its author most likely meant. They see a list twice: line by line as the
// reader met it (LineCollector), and as the checks read it (ListReader).
#pragma once

#include <stddef.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "list/list_reader.h"

namespace quorven::tool {

enum class ListKind { Unknown, Install, Reset };

struct KeyLine {
  int line;
  std::string name;
  std::string value;  // as a read returns it, before the cut to 259
  bool hasEquals;     // false: a line without '=', read as a key all the same
};

struct SectionBlock {
  int line;
  std::string name;
  std::vector<KeyLine> keys;
  int earlierLine = 0;  // line of the first section of this name, if not this
};

// Keeps every line that the reader reports, in the order of the file.
class LineCollector final : public ListObserver {
 public:
  void onSection(int line, const char* name, size_t length) override;
  void onKey(int line, const char* name, size_t nameLength, const char* value,
             size_t valueLength) override;
  void onOtherLine(int line, const char* text, size_t length) override;

  std::vector<SectionBlock> sections;
  std::vector<KeyLine> looseKeys;  // before any section
  std::vector<std::pair<int, std::string>> otherLines;
  // Lines that start with ';' or '#', as "name=value" or the line's text.
  std::vector<std::pair<int, std::string>> commentLines;
  // Lines of every other section, key or text, in order.
  std::vector<int> contentLines;
  // The first section of each name, by the name as lookups compare it: a
  // map, so that no list makes the lint slower than n log n.
  std::map<std::string, size_t> firstByName;

  // The first section named name, or null.
  const SectionBlock* firstSection(const std::string& name) const;

 private:
  void addKey(const KeyLine& key);
};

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

// The version of `quorven lint --format json`'s document: it grows when a
// member changes its meaning or goes away, not when one is added.
constexpr int kLintJsonFormat = 1;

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

// The kind that the list's sections show; Unknown for neither or both.
ListKind detectKind(const LineCollector& lines, const ListReader& reader);

// The warnings for a list read as kind (Install or Reset; Unknown for a list
// of neither kind that holds no section and no key), in line order, without
// those that the list's lint directives silence.
std::vector<Warning> lintList(ListKind kind, const LineCollector& lines,
                              const ListReader& reader);

}  // namespace quorven::tool
