/*
 * Keeps the code, summary and limit of each lint rule in one constant table and turns codes
 * written as text into rules. readRuleCodes splits a comma-separated list and looks each code up;
 * a miss goes through unknownCodeText, which asks likelyCodes for near matches to suggest.
 * RuleChoice marks the rules that result as selected or ignored. The table's order must match the
 * Rule enum, because lintRule indexes it directly, and a compile-time check holds the two
 * together.
 */
#include "tools/lint_rule_table.h"

#include <algorithm>

#include "checks/list_rules.h"
#include "tools/cli.h"

namespace quorven::tool {

// A new rule needs its row at the place of its enumerator. The last field is the number that
// ruleSummary puts in place of {limit}, and 0 where the summary has no such mark.
constexpr LintRule kLintRules[] = {
    {Rule::EmptyList, "Q001", "a list that holds no section and no key", 0},
    {Rule::BadDirective, "Q002",
     "a quorven-lint comment that is no directive, names an unknown code or "
     "has no line after it",
     0},
    {Rule::RootNotWritten, "Q003",
     "an HKEY or Key other than exactly HKLM or HKCU", 0},
    {Rule::ValueCut, "Q004", "a value over {limit} characters, read cut",
     kTextLimit},
    {Rule::RepeatedKey, "Q005",
     "a key repeated in its section: only the first counts", 0},
    {Rule::RepeatedSection, "Q006",
     "a section repeated: only the first counts", 0},
    {Rule::SectionNotRead, "Q007", "a section that no check reads", 0},
    {Rule::KeyNotRead, "Q008",
     "a key that no check reads, or one before any section", 0},
    {Rule::NotAKey, "Q009", "a line without =, or a header without ]", 0},
    {Rule::NoCounter, "Q101",
     "no [COUNTER], or no NUM in it: no entry is read", 0},
    {Rule::NumNotDigits, "Q102",
     "a NUM with a sign, blanks, other text or no digits", 0},
    {Rule::EntryNotRead, "Q103",
     "a CHECK section above NUM or with leading zeros", 0},
    {Rule::EntryMissing, "Q104",
     "a number up to NUM without its CHECK section: an empty entry", 0},
    {Rule::EmptyRegValue, "Q105", "an empty or missing REGVALUE", 0},
    {Rule::NoRegPath, "Q106", "an empty or missing REGPATH", 0},
    {Rule::NoRegName, "Q107", "a missing REGNAME", 0},
    {Rule::LongRegPath, "Q108", "a REGPATH over {limit} characters",
     kMaxRegPathLength},
    {Rule::NoResetSection, "Q201", "a reset list without [ResetInfo]", 0},
    {Rule::ResetKeyMissing, "Q202", "a missing Key, name, value, date or url",
     0},
    {Rule::LongResetName, "Q203", "a name over {limit} characters",
     kMaxResetNameLength},
    {Rule::BadDate, "Q204",
     "a date that is not a YYYYMMDD date, or names no day (month 13)", 0},
    {Rule::BadUrl, "Q205", "a url that is empty, has no / or ends in /", 0},
};
const size_t kLintRuleCount = sizeof kLintRules / sizeof kLintRules[0];

// lintRule looks a rule up by its place in the table.
constexpr bool rulesInOrder() {
  for (size_t i = 0; i < sizeof kLintRules / sizeof kLintRules[0]; ++i)
    if (static_cast<size_t>(kLintRules[i].rule) != i) return false;
  // The loop alone would accept a table that lacks the last rules, since the rows present would
  // still be in place. Comparing the counts catches that.
  return kRuleCount == sizeof kLintRules / sizeof kLintRules[0];
}
static_assert(rulesInOrder(), "kLintRules must follow the order of Rule");

const LintRule& lintRule(Rule rule) {
  return kLintRules[static_cast<size_t>(rule)];
}

// The match is exact, capitals included, and gives null when no code fits. The pointer leads into
// the constant table, so it stays valid.
const LintRule* findLintRule(const std::string& code) {
  for (const LintRule& rule : kLintRules)
    if (code == rule.code) return &rule;
  return nullptr;
}

// With a limit of 259, "a value over {limit} characters, read cut" becomes "a value over 259
// characters, read cut".
std::string ruleSummary(const LintRule& rule) {
  std::string summary = rule.finds;
  static const std::string kLimit = "{limit}";
  size_t at = summary.find(kLimit);
  if (at != std::string::npos)
    summary.replace(at, kLimit.size(), std::to_string(rule.limit));
  return summary;
}

namespace {

// At most one edit apart: a character changed, added or dropped, or two
// side by side swapped.
bool oneEditApart(const std::string& a, const std::string& b) {
  // Equal texts must leave here: further down, first would equal the size and compare() from first
  // + 1 would throw.
  if (a == b) return true;
  const std::string& shorter = a.size() <= b.size() ? a : b;
  const std::string& longer = a.size() <= b.size() ? b : a;
  if (longer.size() - shorter.size() > 1) return false;
  size_t first = 0;
  while (first < shorter.size() && shorter[first] == longer[first]) ++first;
  // One character was added or dropped. "Q10" and "Q101" first differ at 3, and skipping the
  // longer one's extra character leaves two empty rests, so they match.
  if (shorter.size() < longer.size())
    return shorter.compare(first, std::string::npos, longer, first + 1) == 0;
  if (shorter.compare(first + 1, std::string::npos, longer, first + 1) == 0)
    return true;
  // For "Q013" and "Q103", first is 1: the pairs "01" and "10" cross over and the rests "3" agree.
  // The size test keeps both indexes and first + 2 within the text.
  return first + 1 < shorter.size() && shorter[first] == longer[first + 1] &&
         shorter[first + 1] == longer[first] &&
         shorter.compare(first + 2, std::string::npos, longer, first + 2) == 0;
}

std::string trimmedBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

}  // namespace

// A code that is wrong only in its case gives that one rule. Otherwise the near codes come in
// table order, and more than three count as no hint: "Q10" is one edit from all of Q101 to Q108,
// so it gets none.
std::vector<const LintRule*> likelyCodes(const std::string& code) {
  std::string capitals = code;
  for (char& c : capitals)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (const LintRule* rule = findLintRule(capitals)) return {rule};
  std::vector<const LintRule*> near;
  for (const LintRule& rule : kLintRules)
    if (oneEditApart(capitals, rule.code)) near.push_back(&rule);
  if (near.size() > 3) near.clear();
  return near;
}

std::string unknownCodeText(const std::string& code) {
  std::string text = "no rule has the code " + quoted(code);
  const std::vector<const LintRule*> likely = likelyCodes(code);
  // "Q301" is one edit from three codes and ends in ": did you mean Q001, Q101 or Q201?". A single
  // suggestion takes the i == 0 branch, so it gets no " or ".
  for (size_t i = 0; i < likely.size(); ++i)
    text += std::string(i == 0                     ? ": did you mean "
                        : i + 1 == likely.size() ? " or "
                                                 : ", ") +
            likely[i]->code;
  return likely.empty() ? text : text + "?";
}

bool readRuleCodes(const std::string& codes, std::vector<Rule>* rules,
                   std::string* error) {
  size_t start = 0;
  // The <= lets the part after the last comma count even when it is empty, so "Q001," and an empty
  // text both fail on an empty code. After the last part start is size + 1, which ends the loop.
  while (start <= codes.size()) {
    size_t comma = std::min(codes.find(',', start), codes.size());
    const std::string code = trimmedBlanks(codes.substr(start, comma - start));
    start = comma + 1;
    const LintRule* rule = findLintRule(code);
    if (!rule) {
      *error = unknownCodeText(code);
      // The codes before the bad one are already in rules at this point, so on false its contents
      // are only part of the list.
      return false;
    }
    rules->push_back(rule->rule);
  }
  return true;
}

// Calls add up, as no mark is ever cleared here. An empty list still turns selecting_ on.
void RuleChoice::select(const std::vector<Rule>& rules) {
  selecting_ = true;
  for (Rule rule : rules) selected_[static_cast<size_t>(rule)] = true;
}

// Ignored rules have marks of their own, so a rule can be both selected and ignored, and
// selecting_ stays as it was.
void RuleChoice::ignore(const std::vector<Rule>& rules) {
  for (Rule rule : rules) ignored_[static_cast<size_t>(rule)] = true;
}

}  // namespace quorven::tool
