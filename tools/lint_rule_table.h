// The rules of `quorven lint`, each with the code that its warnings carry
// and what it finds: the table that --rules prints, the directives name
// and the docs list. Built once for both cores: a rule is the same in every
// flavour, and the limits it names are counted in characters.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

namespace quorven::tool {

enum class ListKind { Unknown, Install, Reset };

// kLintRules holds them all, in this order.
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
  const char* code;  // "Q003", as warnings and directives name the rule
  // What the rule finds, for the table in the docs; "{limit}" stands for limit.
  const char* finds;
  size_t limit;
};

extern const LintRule kLintRules[];
extern const size_t kLintRuleCount;

const LintRule& lintRule(Rule rule);
// The rule of code (as written: "Q003"), or nullptr.
const LintRule* findLintRule(const std::string& code);
// What rule finds, its limit written in.
std::string ruleSummary(const LintRule& rule);

// The codes that a text naming no rule most likely meant: the text in
// capitals ("q003"), or else every code one edit away from it (a character
// changed, added, dropped, or two side by side swapped), up to three; none
// when more are that near.
std::vector<const LintRule*> likelyCodes(const std::string& code);
// Why code names no rule: "no rule has the code "q003": did you mean Q003?"
std::string unknownCodeText(const std::string& code);

// The rules of a list of codes as the command line gives it ("Q003,Q107",
// blanks around each allowed). False, with *error set, at the first code
// that names no rule.
bool readRuleCodes(const std::string& codes, std::vector<Rule>* rules,
                   std::string* error);

// The rules whose warnings a lint reports: every one, unless --select names
// some, without those --ignore names. Codes given again add up.
class RuleChoice {
 public:
  void select(const std::vector<Rule>& rules);
  void ignore(const std::vector<Rule>& rules);
  bool reports(Rule rule) const {
    size_t index = static_cast<size_t>(rule);
    return (!selecting_ || selected_[index]) && !ignored_[index];
  }

 private:
  bool selecting_ = false;
  bool selected_[kRuleCount] = {};
  bool ignored_[kRuleCount] = {};
};

}  // namespace quorven::tool
