#include "tools/lint_rule_table.h"

#include "checks/list_rules.h"

namespace quorven::tool {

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
    {Rule::BadDate, "Q204", "a date that is not a YYYYMMDD date", 0},
    {Rule::BadUrl, "Q205", "a url that is empty, has no / or ends in /", 0},
};
const size_t kLintRuleCount = sizeof kLintRules / sizeof kLintRules[0];

// lintRule looks a rule up by its place in the table.
constexpr bool rulesInOrder() {
  for (size_t i = 0; i < sizeof kLintRules / sizeof kLintRules[0]; ++i)
    if (static_cast<size_t>(kLintRules[i].rule) != i) return false;
  return kRuleCount == sizeof kLintRules / sizeof kLintRules[0];
}
static_assert(rulesInOrder(), "kLintRules must follow the order of Rule");

const LintRule& lintRule(Rule rule) {
  return kLintRules[static_cast<size_t>(rule)];
}

const LintRule* findLintRule(const std::string& code) {
  for (const LintRule& rule : kLintRules)
    if (code == rule.code) return &rule;
  return nullptr;
}

std::string ruleSummary(const LintRule& rule) {
  std::string summary = rule.finds;
  static const std::string kLimit = "{limit}";
  size_t at = summary.find(kLimit);
  if (at != std::string::npos)
    summary.replace(at, kLimit.size(), std::to_string(rule.limit));
  return summary;
}

}  // namespace quorven::tool
