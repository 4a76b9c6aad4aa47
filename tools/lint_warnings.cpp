/*
 * Holds back silenced warnings, then hands over the rest as one ordered result. silenceLine()
 * records lines and rules in lineSilences_, which silenced() searches before add() counts a
 * warning. finish() merges the heaps of the rules into a LintResult, and keepChosenRules() can
 * narrow that result afterwards.
 */
#include "tools/lint_warnings.h"

namespace quorven::tool {

void WarningSink::silenceLine(int line, Rule rule) {
  uint32_t bit = uint32_t{1} << static_cast<size_t>(rule);
  // Rules named for one line share its entry. Only the last entry is compared, so lines must not
  // go back: silenced() searches them as a sorted list.
  if (lineSilences_.empty() || lineSilences_.back().first != line)
    lineSilences_.emplace_back(line, 0);
  lineSilences_.back().second |= bit;
}

bool WarningSink::silenced(int line, Rule rule) const {
  if (silencedInList_[static_cast<size_t>(rule)]) return true;
  auto found = std::lower_bound(
      lineSilences_.begin(), lineSilences_.end(), line,
      [](const std::pair<int, uint32_t>& silence, int line) {
        return silence.first < line;
      });
  return found != lineSilences_.end() && found->first == line &&
         (found->second >> static_cast<size_t>(rule) & 1);
}

void keepChosenRules(const RuleChoice& choice, LintResult* result) {
  auto dropped = [&](Rule rule) { return !choice.reports(rule); };
  std::vector<Warning>& warnings = result->warnings;
  warnings.erase(std::remove_if(warnings.begin(), warnings.end(),
                                [&](const Warning& w) { return dropped(w.rule); }),
                 warnings.end());
  auto& leftOut = result->leftOut;
  leftOut.erase(std::remove_if(leftOut.begin(), leftOut.end(),
                               [&](const std::pair<Rule, size_t>& left) {
                                 return dropped(left.first);
                               }),
                leftOut.end());
  // The total is rebuilt from what stays: 3 shown and 150 left out give 153.
  result->count = warnings.size();
  for (const auto& left : leftOut) result->count += left.second;
}

// Call it once: the texts are moved out, but counts_ stays.
LintResult WarningSink::finish() {
  LintResult result;
  std::vector<Kept> all;
  for (size_t index = 0; index < kRuleCount; ++index) {
    if (silencedInList_[index]) continue;
    result.count += counts_[index];
    // With 250 counted and 100 kept, 150 are left out; addLeftOut() raises the count alone.
    if (counts_[index] > kept_[index].size())
      result.leftOut.emplace_back(static_cast<Rule>(index),
                                  counts_[index] - kept_[index].size());
    for (Kept& kept : kept_[index]) all.push_back(std::move(kept));
    kept_[index].clear();
  }
  std::sort(all.begin(), all.end());
  for (Kept& kept : all)
    result.warnings.push_back(
        {kept.order.line, kept.order.column, kept.rule, std::move(kept.text)});
  return result;
}

}  // namespace quorven::tool
