// The rules of an install-check list: COUNTER and NUM, the entry sections
// that NUM reaches and their keys, HISTORYREG.
#include <algorithm>

#include "tools/cli.h"
#include "tools/lint_list.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

namespace {

// An empty text is not all digits, so a NUM with an empty value gets the NumNotDigits warning too.
bool allDigits(const CoreString& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](Char c) {
           return c >= '0' && c <= '9';
         });
}

// Needs a name of the Entry role: roleOf() gives that role only when at least one digit follows
// the entry word, so the character looked at is a digit.
bool hasLeadingZero(const CoreString& entryName) {
  return entryName[textLength(kEntryWord)] == '0';
}

// What, besides digits, a number text holds, as the conversion sees it.
std::string numberFlaws(const CoreString& text) {
  auto blank = [](Char c) { return isNumberBlank(static_cast<uint32_t>(c)); };
  std::vector<std::string> flaws;
  size_t i = 0;
  while (i < text.size() && blank(text[i])) ++i;
  if (i > 0) flaws.push_back("blanks before it");
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    flaws.push_back("a sign");
    ++i;
  }
  size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // Without digits the flaws found so far are dropped: a lone "-" is reported as "no digits", not
  // as a sign.
  if (i == digits) return "no digits";
  // Marks where the digits end, to tell "12 " (blanks after the digits) from "12" (no flaw).
  size_t rest = i;
  while (i < text.size() && blank(text[i])) ++i;
  if (i < text.size())
    flaws.push_back("text after the digits");
  else if (rest < text.size())
    flaws.push_back("blanks after the digits");
  std::string joined;
  for (const std::string& flaw : flaws)
    joined += (joined.empty() ? "" : ", ") + flaw;
  return joined;
}

}  // namespace

// Entry sections that NUM never reaches or that are misnumbered, and the
// numbers up to NUM that have no section. Returns the sections reached.
std::vector<ListLinter::ReachedEntry> ListLinter::checkEntryNumbers(
    const SectionBlock* counter, const KeyFact* numLine, int32_t count) {
  // Sorts the entry sections into reached and never read, then looks for gaps among the reached
  // numbers. The result keeps the order of the list, not that of the numbers.
  std::vector<ReachedEntry> reached;
  for (const SectionBlock& block : lines_.sections) {
    if (block.role != SectionRole::Entry) continue;
    const CoreString name = lines_.coreName(block);
    const std::string shown = lines_.name(block);
    int32_t number = 0;
    bool numbered = readEntryNumber(name.c_str(), &number);
    // Must come before the test against NUM: a name that was not read leaves number at 0, and the
    // message about NUM would give the wrong reason.
    if (!numbered && hasLeadingZero(name)) {
      warn(block.at(), Rule::EntryNotRead, [&] {
        CoreString digits = name.substr(textLength(kEntryWord));
        // Strips the leading zeros for the suggested name: "007" becomes "7". Digits that are all
        // zeros keep the last one, so "000" becomes "0".
        size_t significant = digits.find_first_not_of('0');
        CoreString bare = digits.substr(
            significant == CoreString::npos ? digits.size() - 1 : significant);
        return "section [" + visible(shown) +
               "] is never read: entry sections are numbered "
               "without leading zeros (" +
               hostText(kEntryWord) + hostText(bare.c_str()) + ")";
      });
    } else if (!numbered || number > count) {  // beyond 32 bits or NUM
      warn(block.at(), Rule::EntryNotRead, [&] {
        return "section [" + visible(shown) + "] is never read: NUM " +
               (numLine ? "is " + std::to_string(count)
                        : std::string("reads as 0"));
      });
    } else {
      reached.push_back({&block, number});
    }
  }

  // Sections may stand in any order in the list, so the numbers are sorted before gaps are looked
  // for.
  std::vector<int32_t> present;
  for (const ReachedEntry& entry : reached) present.push_back(entry.number);
  std::sort(present.begin(), present.end());
  // 64 bits, because one more than an entry number of 2147483647 does not fit in 32.
  int64_t next = 1;
  const Position gap = numLine   ? numLine->valueAt()
                       : counter ? counter->at()
                                 : Position{1, 1};
  // Runs one turn past the last number, to cover the gap between it and NUM. With entries 2 and 5
  // and a NUM of 7 it warns of 1, of 3 to 4 and of 6 to 7, one warning for each range.
  for (size_t i = 0; i <= present.size(); ++i) {
    int64_t upTo = i < present.size() ? present[i] - int64_t{1} : count;
    if (next <= upTo) {
      warn(gap, Rule::EntryMissing, [&] {
        std::string range = entrySection(static_cast<int32_t>(next));
        if (upTo > next)
          range += " to " + entrySection(static_cast<int32_t>(upTo));
        return "NUM is " + std::to_string(count) + " but " + range +
               (upTo > next ? " are" : " is") +
               " missing: a missing entry reads as empty keys and "
               "matches on nearly every machine, giving an empty "
               "result";
      });
    }
    if (i < present.size()) next = present[i] + int64_t{1};
  }
  return reached;
}

// The keys of an entry that NUM reaches.
void ListLinter::checkEntry(const SectionBlock& block) {
  const CoreString section = lines_.coreName(block);
  const std::string name = lines_.name(block);
  // The check keeps the path whole or not at all: LongRegPath warns of it.
  checkKeys(block, static_cast<size_t>(EntryKey::RegPath));
  checkRoot(block, static_cast<size_t>(EntryKey::Root));
  const KeyFact* regPath = firstKey(block, EntryKey::RegPath);
  // A missing key and an empty one have the same effect and share the rule; the warning stands at
  // the key if there is one, else at the section header.
  if (!regPath || regPath->valueLength == 0)
    warn(regPath ? regPath->at() : block.at(), Rule::NoRegPath, [&] {
      return "[" + name + "] " +
             (regPath ? "has an empty REGPATH" : "has no REGPATH") +
             ": the key read is the uninstall key itself, no product's";
    });
  // Only a missing key counts: an empty REGNAME= is the way to ask for the default value on
  // purpose and stays silent.
  if (!firstKey(block, EntryKey::RegName))
    warn(block.at(), Rule::NoRegName, [&] {
      return "[" + name +
             "] has no REGNAME: the key's default value is "
             "read; write REGNAME= to read it on purpose";
    });
  if (regPath && regPath->valueLength > kMaxRegPathLength)
    warn(regPath->valueAt(), Rule::LongRegPath, [&] {
      return "REGPATH has " + std::to_string(regPath->valueLength) +
             " characters: with the uninstall key prefix the key path "
             "exceeds " +
             std::to_string(kTextLimit) +
             " characters, so the entry never matches";
    });
  const KeyFact* regValue = firstKey(block, EntryKey::RegValue);
  // The value read is empty for a missing key as well as an empty one, so this one test covers
  // both; regValue only chooses the position and the wording.
  if (read(section, keyName(EntryKey::RegValue)).empty()) {
    warn(regValue ? regValue->valueAt() : block.at(), Rule::EmptyRegValue, [&] {
      std::string valueName = hostText(read(section, keyName(EntryKey::RegName)).c_str());
      return "[" + name + "] " +
             (regValue ? "has an empty REGVALUE" : "has no REGVALUE") +
             ": the entry matches on every machine where the key or its " +
             (valueName.empty() ? std::string("default value")
                                : "value " + quoted(valueName)) +
             " is missing";
    });
  }
}

// NUM is settled first, because its count decides which entries are reached; only those have their
// keys checked. The rules common to both kinds of list come last.
void ListLinter::lintInstallList() {
  const SectionBlock* counter = lines_.section(SectionRole::Counter);
  // [COUNTER]'s one key, NUM, is at place 0 of keysRead.
  const KeyFact* numLine = counter ? firstKey(*counter, size_t{0}) : nullptr;
  const CoreString num = read(kCounterSection, kCounterKey);
  int32_t count = parseDecimal(num.c_str());

  if (!counter) {
    // Warns once, at the first entry section. A list without entry sections gets no warning here,
    // as it has no entry that goes unread.
    for (const SectionBlock& block : lines_.sections) {
      if (block.role != SectionRole::Entry) continue;
      warn(block.at(), Rule::NoCounter,
           "the list has no [COUNTER] section: NUM reads as 0, so no check "
           "entry is read");
      break;
    }
  } else if (!numLine) {
    warn(counter->at(), Rule::NoCounter,
         "[COUNTER] has no NUM: it reads as 0, so no check entry is read");
  } else if (!allDigits(num)) {
    warn(numLine->valueAt(), Rule::NumNotDigits,
         "NUM " + quoted(hostText(num.c_str())) + " reads as " + std::to_string(count) +
             " (" + numberFlaws(num) +
             "): write the number of entries in digits alone");
  }

  // Runs without a NUM too: the count is then 0, and each entry section is reported as never read.
  for (const ReachedEntry& entry : checkEntryNumbers(counter, numLine, count))
    checkEntry(*entry.block);

  if (const SectionBlock* history = lines_.section(SectionRole::History))
    checkKeys(*history);
  if (counter) checkKeys(*counter);
  lintCommon(SectionRole::Entry);
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
