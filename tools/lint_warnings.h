// The warnings of one list's lint as the rules find them, and what the
// lint directives silence. Built once for both cores: a warning's text is
// host text.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tools/lint_rule_table.h"

namespace quorven::tool {

// Where a warning points: a line and a column of it, both from 1, counted
// as the list reader counts them (ListObserver).
struct Position {
  int line;
  int column;
};

struct Warning {
  int line;
  int column;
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

// Leaves in result the warnings, shown and left out, of the rules that
// choice reports (--select, --ignore). The cap is of each code, so what
// stays is what a lint of those rules alone finds.
void keepChosenRules(const RuleChoice& choice, LintResult* result);

// Warnings of one line in the order the rules ran in: the rules of the
// list's kind, those of every list, those of the lint directives.
enum class Stage : uint8_t { KindRules, CommonRules, Directives };

// The warnings of a list as the rules find them, in any order: of each code
// the first kShownWarningsPerCode by line and column, and a count of all. What the
// directives silence for one line is known before that line's warnings
// come; what they silence in the whole list is dropped when done.
class WarningSink {
 public:
  // makeText() gives the warning's text; it is called only for a warning
  // that is kept, so that left-out warnings cost no text.
  template <class MakeText>
  void add(Position at, Rule rule, Stage stage, MakeText makeText) {
    if (silenced(at.line, rule)) return;
    size_t index = static_cast<size_t>(rule);
    ++counts_[index];
    std::vector<Kept>& kept = kept_[index];
    Order order{at.line, at.column, stage, next_++};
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
    int column;
    Stage stage;
    uint64_t sequence;
    bool operator<(const Order& other) const {
      return line != other.line       ? line < other.line
             : column != other.column ? column < other.column
             : stage != other.stage   ? stage < other.stage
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

}  // namespace quorven::tool
