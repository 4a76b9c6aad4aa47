#include "tools/lint_rules.h"

#include <ctype.h>
#include <stdint.h>

#include <algorithm>

#include "checks/list_rules.h"
#include "platform/host/calendar.h"
#include "tools/cli.h"

namespace quorven::tool {

constexpr LintRule kLintRules[] = {
    {Rule::EmptyList, "Q001", "a list that holds no section and no key"},
    {Rule::BadDirective, "Q002",
     "a quorven-lint comment that is no directive, names an unknown code or "
     "has no line after it"},
    {Rule::RootNotWritten, "Q003",
     "an HKEY or Key other than exactly HKLM or HKCU"},
    {Rule::ValueCut, "Q004", "a value over 259 characters, read cut"},
    {Rule::RepeatedKey, "Q005",
     "a key repeated in its section: only the first counts"},
    {Rule::RepeatedSection, "Q006",
     "a section repeated: only the first counts"},
    {Rule::SectionNotRead, "Q007", "a section that no check reads"},
    {Rule::KeyNotRead, "Q008",
     "a key that no check reads, or one before any section"},
    {Rule::NotAKey, "Q009", "a line without =, or a header without ]"},
    {Rule::NoCounter, "Q101",
     "no [COUNTER], or no NUM in it: no entry is read"},
    {Rule::NumNotDigits, "Q102",
     "a NUM with a sign, blanks, other text or no digits"},
    {Rule::EntryNotRead, "Q103",
     "a CHECK section above NUM or with leading zeros"},
    {Rule::EntryMissing, "Q104",
     "a number up to NUM without its CHECK section: an empty entry"},
    {Rule::EmptyRegValue, "Q105", "an empty or missing REGVALUE"},
    {Rule::NoRegPath, "Q106", "an empty or missing REGPATH"},
    {Rule::NoRegName, "Q107", "a missing REGNAME"},
    {Rule::LongRegPath, "Q108", "a REGPATH over 207 characters"},
    {Rule::NoResetSection, "Q201", "a reset list without [ResetInfo]"},
    {Rule::ResetKeyMissing, "Q202", "a missing Key, name, value, date or url"},
    {Rule::LongResetName, "Q203", "a name over 250 characters"},
    {Rule::BadDate, "Q204", "a date that is not a YYYYMMDD date"},
    {Rule::BadUrl, "Q205", "a url that is empty, has no / or ends in /"},
};
const size_t kLintRuleCount = sizeof kLintRules / sizeof kLintRules[0];

// lintRule looks a rule up by its place in the table.
constexpr bool rulesInOrder() {
  for (size_t i = 0; i < sizeof kLintRules / sizeof kLintRules[0]; ++i)
    if (static_cast<size_t>(kLintRules[i].rule) != i) return false;
  return static_cast<size_t>(Rule::BadUrl) + 1 ==
         sizeof kLintRules / sizeof kLintRules[0];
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

namespace {

// The reader knows no comments, but a line that starts with ';' or '#' is
// one to its author, and as a key it has a name that no check asks for.
bool isCommentLike(const std::string& text) {
  return !text.empty() && (text[0] == ';' || text[0] == '#');
}

// Section and key names compare as the reader looks them up: without regard
// to ASCII case.
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return tolower(static_cast<unsigned char>(x)) ==
                  tolower(static_cast<unsigned char>(y));
         });
}

bool allDigits(const std::string& text, size_t from = 0) {
  if (text.size() <= from) return false;
  for (size_t i = from; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The entry word and digits alone, in any letter case: a section that its
// author meant as a check entry. Only the names readEntryNumber takes are
// entries; the others have leading zeros or a number beyond any NUM.
bool looksLikeEntry(const std::string& name) {
  const std::string word = kEntryWord;
  return sameName(name.substr(0, word.size()), word) &&
         allDigits(name, word.size());
}

bool hasLeadingZero(const std::string& entryName) {
  return entryName[textLength(kEntryWord)] == '0';
}

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What, besides digits, a number text holds, as the conversion sees it.
std::string numberFlaws(const std::string& text) {
  std::vector<std::string> flaws;
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i > 0) flaws.push_back("blanks before it");
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    flaws.push_back("a sign");
    ++i;
  }
  size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return "no digits";
  size_t rest = i;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i < text.size())
    flaws.push_back("text after the digits");
  else if (rest < text.size())
    flaws.push_back("blanks after the digits");
  std::string joined;
  for (const std::string& flaw : flaws)
    joined += (joined.empty() ? "" : ", ") + flaw;
  return joined;
}

class ListLinter {
 public:
  ListLinter(const LineCollector& lines, const ListReader& reader)
      : lines_(lines), reader_(reader) {}

  void lintInstallList();
  void lintResetList();

  std::vector<Warning> warnings;

 private:
  // An entry section that NUM reaches.
  struct ReachedEntry {
    const SectionBlock* block;
    int32_t number;
  };

  std::string read(const std::string& section, const char* key) const {
    Char buffer[kTextSize] = {};
    reader_.read(section.c_str(), key, buffer);
    return buffer;
  }
  const SectionBlock* firstSection(const std::string& name) const {
    return lines_.firstSection(name);
  }
  static const KeyLine* firstKey(const SectionBlock& block,
                                 const std::string& name) {
    for (const KeyLine& key : block.keys)
      if (sameName(key.name, name)) return &key;
    return nullptr;
  }
  void warn(int line, Rule rule, const std::string& text) {
    warnings.push_back({line, rule, text});
  }
  std::vector<ReachedEntry> checkEntryNumbers(const SectionBlock* counter,
                                              const KeyLine* numLine,
                                              int32_t count);
  void checkEntry(const SectionBlock& block);
  void checkKeys(const SectionBlock& block,
                 const std::vector<const char*>& known);
  void checkRoot(const SectionBlock& block, const char* keyName);
  void lintCommon(const std::vector<const char*>& readSections,
                  bool entrySectionsRead);

  const LineCollector& lines_;
  const ListReader& reader_;
};

// Keys that no check asks for, repeated keys and values that are cut.
void ListLinter::checkKeys(const SectionBlock& block,
                           const std::vector<const char*>& known) {
  for (const KeyLine& key : block.keys) {
    if (isCommentLike(key.name)) continue;
    const KeyLine* first = firstKey(block, key.name);
    if (first != &key) {
      warn(key.line, Rule::RepeatedKey,
           "key " + visible(key.name) + " repeats line " +
               std::to_string(first->line) + " in [" + visible(block.name) +
               "]: only the first counts");
      continue;
    }
    if (!key.hasEquals) continue;  // lintCommon has a warning for it
    bool isKnown = false;
    for (const char* name : known)
      isKnown = isKnown || sameName(key.name, name);
    if (!isKnown) {
      std::string names;
      for (const char* name : known)
        names += (names.empty() ? "" : ", ") + std::string(name);
      warn(key.line, Rule::KeyNotRead,
           "key " + visible(key.name) + " in [" + block.name +
               "] is never read (the checks read " + names + ")");
      continue;
    }
    // The checks keep the path and the name whole or not at all: their
    // lengths have warnings of their own.
    std::string read = this->read(block.name, key.name.c_str());
    if (read != key.value && !sameName(key.name, kRegPathKey) &&
        !sameName(key.name, kResetNameKey))
      warn(key.line, Rule::ValueCut,
           "the value of " + visible(key.name) + " has " +
               std::to_string(key.value.size()) +
               " characters: it is read as its first " +
               std::to_string(read.size()));
  }
}

// The checks compare the root text with "HKLM" alone: a text that is
// neither it nor "HKCU" selects the user root whatever it says.
void ListLinter::checkRoot(const SectionBlock& block, const char* keyName) {
  const KeyLine* key = firstKey(block, keyName);
  if (!key) return;
  std::string value = read(block.name, keyName);
  if (value == "HKLM" || value == "HKCU") return;
  std::string shown = std::string(keyName) + " " + quoted(value);
  if (looksLikeMachineRoot(value))
    warn(key->line, Rule::RootNotWritten,
         shown +
             " selects HKEY_CURRENT_USER: only HKLM, in capitals "
             "and nothing else, selects HKEY_LOCAL_MACHINE");
  else
    warn(key->line, Rule::RootNotWritten,
         shown +
             " selects HKEY_CURRENT_USER, as every text but HKLM does: "
             "write HKCU for it, or HKLM for HKEY_LOCAL_MACHINE");
}

// Entry sections that NUM never reaches or that are misnumbered, and the
// numbers up to NUM that have no section. Returns the sections reached.
std::vector<ListLinter::ReachedEntry> ListLinter::checkEntryNumbers(
    const SectionBlock* counter, const KeyLine* numLine, int32_t count) {
  std::vector<ReachedEntry> reached;
  for (const SectionBlock& block : lines_.sections) {
    if (block.earlierLine != 0 || !looksLikeEntry(block.name)) continue;
    int32_t number = 0;
    bool numbered = readEntryNumber(block.name.c_str(), &number);
    if (!numbered && hasLeadingZero(block.name)) {
      std::string digits = block.name.substr(textLength(kEntryWord));
      size_t significant = digits.find_first_not_of('0');
      std::string bare = digits.substr(
          significant == std::string::npos ? digits.size() - 1 : significant);
      warn(block.line, Rule::EntryNotRead,
           "section [" + visible(block.name) +
               "] is never read: entry sections are numbered "
               "without leading zeros (" +
               kEntryWord + bare + ")");
    } else if (!numbered || number > count) {  // beyond 32 bits or NUM
      warn(block.line, Rule::EntryNotRead,
           "section [" + visible(block.name) + "] is never read: NUM " +
               (numLine ? "is " + std::to_string(count)
                        : std::string("reads as 0")));
    } else {
      reached.push_back({&block, number});
    }
  }

  std::vector<int32_t> present;
  for (const ReachedEntry& entry : reached) present.push_back(entry.number);
  std::sort(present.begin(), present.end());
  int64_t next = 1;
  int gapLine = numLine ? numLine->line : counter ? counter->line : 1;
  for (size_t i = 0; i <= present.size(); ++i) {
    int64_t upTo = i < present.size() ? present[i] - int64_t{1} : count;
    if (next <= upTo) {
      std::string range = entrySection(static_cast<int32_t>(next));
      if (upTo > next)
        range += " to " + entrySection(static_cast<int32_t>(upTo));
      warn(gapLine, Rule::EntryMissing,
           "NUM is " + std::to_string(count) + " but " + range +
               (upTo > next ? " are" : " is") +
               " missing: a missing entry reads as empty keys and "
               "matches on nearly every machine, giving an empty "
               "result");
    }
    if (i < present.size()) next = present[i] + int64_t{1};
  }
  return reached;
}

// The keys of an entry that NUM reaches.
void ListLinter::checkEntry(const SectionBlock& block) {
  checkKeys(block, {kRootKey, kRegPathKey, kRegNameKey, kRegValueKey});
  checkRoot(block, kRootKey);
  const KeyLine* regPath = firstKey(block, kRegPathKey);
  if (!regPath || regPath->value.empty())
    warn(regPath ? regPath->line : block.line, Rule::NoRegPath,
         "[" + block.name + "] " +
             (regPath ? "has an empty REGPATH" : "has no REGPATH") +
             ": the key read is the uninstall key itself, no product's");
  if (!firstKey(block, kRegNameKey))
    warn(block.line, Rule::NoRegName,
         "[" + block.name +
             "] has no REGNAME: the key's default value is "
             "read; write REGNAME= to read it on purpose");
  if (regPath && regPath->value.size() > kMaxRegPathLength)
    warn(regPath->line, Rule::LongRegPath,
         "REGPATH has " + std::to_string(regPath->value.size()) +
             " characters: with the uninstall key prefix the key path "
             "exceeds 259 characters, so the entry never matches");
  const KeyLine* regValue = firstKey(block, kRegValueKey);
  if (read(block.name, kRegValueKey).empty()) {
    std::string valueName = read(block.name, kRegNameKey);
    warn(regValue ? regValue->line : block.line, Rule::EmptyRegValue,
         "[" + block.name + "] " +
             (regValue ? "has an empty REGVALUE" : "has no REGVALUE") +
             ": the entry matches on every machine where the key or its " +
             (valueName.empty() ? std::string("default value")
                                : "value " + quoted(valueName)) +
             " is missing");
  }
}

void ListLinter::lintInstallList() {
  const SectionBlock* counter = firstSection(kCounterSection);
  const KeyLine* numLine = counter ? firstKey(*counter, kCounterKey) : nullptr;
  std::string num = read(kCounterSection, kCounterKey);
  int32_t count = parseDecimal(num.c_str());

  if (!counter) {
    for (const SectionBlock& block : lines_.sections) {
      if (block.earlierLine != 0 || !looksLikeEntry(block.name)) continue;
      warn(block.line, Rule::NoCounter,
           "the list has no [COUNTER] section: NUM reads as 0, so no check "
           "entry is read");
      break;
    }
  } else if (!numLine) {
    warn(counter->line, Rule::NoCounter,
         "[COUNTER] has no NUM: it reads as 0, so no check entry is read");
  } else if (!allDigits(num)) {
    warn(numLine->line, Rule::NumNotDigits,
         "NUM " + quoted(num) + " reads as " + std::to_string(count) + " (" +
             numberFlaws(num) +
             "): write the number of entries in digits alone");
  }

  for (const ReachedEntry& entry : checkEntryNumbers(counter, numLine, count))
    checkEntry(*entry.block);

  if (const SectionBlock* history = firstSection(kHistorySection))
    checkKeys(*history, {kHistoryKey});
  if (counter) checkKeys(*counter, {kCounterKey});
  lintCommon({kCounterSection, kHistorySection}, true);
}

void ListLinter::lintResetList() {
  const SectionBlock* info = firstSection(kResetSection);
  if (!info) {
    warn(1, Rule::NoResetSection,
         "the list has no [ResetInfo] section: every key reads as empty");
    lintCommon({kResetSection}, false);
    return;
  }
  static const struct {
    const char* key;
    const char* effect;
  } kKeys[] = {
      {kResetRootKey, "it reads as empty, which selects HKEY_CURRENT_USER"},
      {kResetNameKey,
       "it reads as empty, so the key read is Software\\ itself"},
      {kResetValueKey, "it reads as empty, so the key's default value is read"},
      {kResetDateKey,
       "it reads as 0, so no offer is made unless the stored text is negative"},
      {kResetUrlKey,
       "it reads as empty, so an offer hands back two empty strings"},
  };
  for (const auto& key : kKeys)
    if (!firstKey(*info, key.key))
      warn(info->line, Rule::ResetKeyMissing,
           std::string("[ResetInfo] has no ") + key.key + ": " + key.effect);
  checkKeys(*info, {kResetRootKey, kResetNameKey, kResetValueKey,
                    kResetDateKey, kResetUrlKey});
  checkRoot(*info, kResetRootKey);

  if (const KeyLine* name = firstKey(*info, kResetNameKey);
      name && name->value.size() > kMaxResetNameLength)
    warn(name->line, Rule::LongResetName,
         "name has " + std::to_string(name->value.size()) +
             " characters: Software\\ and name exceed 259 "
             "characters, so the key counts as not opened and "
             "the check gives \"true\"");
  if (const KeyLine* date = firstKey(*info, kResetDateKey)) {
    std::string value = read(kResetSection, kResetDateKey);
    if (!isDateStamp(value))
      warn(date->line, Rule::BadDate,
           "date " + quoted(value) + " is not a YYYYMMDD number: it reads as " +
               std::to_string(parseDecimal(value.c_str())));
  }
  if (const KeyLine* url = firstKey(*info, kResetUrlKey)) {
    std::string value = read(kResetSection, kResetUrlKey);
    if (value.empty())
      warn(url->line, Rule::BadUrl,
           "url is empty: an offer hands back two empty strings");
    else if (value.find('/') == std::string::npos)
      warn(url->line, Rule::BadUrl,
           "url " + quoted(value) + " has no \"/\": " +
               (value.find('\\') == std::string::npos
                    ? "the installer gets it whole as the name and "
                      "an empty directory part"
                    : "it is split at its last \"\\\""));
    else if (value.back() == '/')
      warn(url->line, Rule::BadUrl,
           "url " + quoted(value) +
               " ends in \"/\": the name handed back is empty");
  }
  lintCommon({kResetSection}, false);
}

// What does not depend on the kind: repeated sections, sections that no
// check reads, keys outside sections and lines that are not keys.
void ListLinter::lintCommon(const std::vector<const char*>& readSections,
                            bool entrySectionsRead) {
  for (const SectionBlock& block : lines_.sections) {
    if (block.earlierLine != 0) {
      warn(block.line, Rule::RepeatedSection,
           "section [" + visible(block.name) + "] repeats the one on line " +
               std::to_string(block.earlierLine) + ": its keys are never read");
      continue;
    }
    // Entry sections of an install-check list have their own warnings.
    bool read = entrySectionsRead && looksLikeEntry(block.name);
    for (const char* name : readSections)
      read = read || sameName(block.name, name);
    if (!read)
      warn(block.line, Rule::SectionNotRead,
           "section [" + visible(block.name) + "] is never read");
  }
  for (const KeyLine& key : lines_.looseKeys)
    if (key.hasEquals && !isCommentLike(key.name))
      warn(key.line, Rule::KeyNotRead,
           "key " + visible(key.name) +
               " stands before any section: it is never read");
  for (const auto& [line, text] : lines_.otherLines) {
    if (isCommentLike(text)) continue;
    if (text[0] == '[')
      warn(line, Rule::NotAKey,
           "this line has no closing ']': it is not a section header");
    else
      warn(line, Rule::NotAKey,
           "this line has no '=': it reads as the key " + quoted(text) +
               " with an empty value");
  }
}

// The rules that the list's lint directives silence: for the whole list,
// or for one line.
struct Silences {
  std::vector<Rule> inList;
  std::vector<std::pair<int, Rule>> onLine;

  bool silence(const Warning& warning) const {
    return std::find(inList.begin(), inList.end(), warning.rule) !=
               inList.end() ||
           std::find(onLine.begin(), onLine.end(),
                     std::make_pair(warning.line, warning.rule)) !=
               onLine.end();
  }
};

std::string trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// A comment "; quorven-lint: disable=CODE,..." silences the rules named for
// the next line that is no comment, "disable-file=" for the whole list.
// Warnings for directives that do not read go to *warnings.
Silences readDirectives(const LineCollector& lines,
                        std::vector<Warning>* warnings) {
  static const char kMarker[] = "quorven-lint:";
  Silences silences;
  for (const auto& [line, text] : lines.commentLines) {
    std::string body = trimmed(text.substr(1));
    if (body.compare(0, sizeof kMarker - 1, kMarker) != 0) continue;
    std::string directive = trimmed(body.substr(sizeof kMarker - 1));
    size_t equals = directive.find('=');
    std::string verb = trimmed(directive.substr(0, equals));
    if (equals == std::string::npos ||
        (verb != "disable" && verb != "disable-file")) {
      warnings->push_back(
          {line, Rule::BadDirective,
           "this quorven-lint comment is no directive: write \"; "
           "quorven-lint: disable=CODE\" or \"disable-file=CODE\""});
      continue;
    }
    auto next = std::upper_bound(lines.contentLines.begin(),
                                 lines.contentLines.end(), line);
    bool forList = verb == "disable-file";
    if (!forList && next == lines.contentLines.end()) {
      warnings->push_back({line, Rule::BadDirective,
                           "this quorven-lint directive has no line after "
                           "it to silence"});
      continue;
    }
    std::string codes = directive.substr(equals + 1);
    size_t start = 0;
    while (start <= codes.size()) {
      size_t comma = std::min(codes.find(',', start), codes.size());
      std::string code = trimmed(codes.substr(start, comma - start));
      start = comma + 1;
      const LintRule* rule = findLintRule(code);
      if (!rule) {
        warnings->push_back(
            {line, Rule::BadDirective,
             "quorven-lint: no rule has the code " + quoted(code)});
        continue;
      }
      if (forList)
        silences.inList.push_back(rule->rule);
      else
        silences.onLine.emplace_back(*next, rule->rule);
    }
  }
  return silences;
}

}  // namespace

void LineCollector::addKey(const KeyLine& key) {
  if (sections.empty())
    looseKeys.push_back(key);
  else
    sections.back().keys.push_back(key);
}

namespace {

// A name as lookups compare it: ASCII letters in one case.
std::string foldedName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded)
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return folded;
}

}  // namespace

void LineCollector::onSection(int line, const char* name, size_t length) {
  contentLines.push_back(line);
  SectionBlock block{line, std::string(name, length), {}, 0};
  auto [first, isNew] =
      firstByName.emplace(foldedName(block.name), sections.size());
  if (!isNew) block.earlierLine = sections[first->second].line;
  sections.push_back(block);
}

const SectionBlock* LineCollector::firstSection(const std::string& name) const {
  auto found = firstByName.find(foldedName(name));
  return found == firstByName.end() ? nullptr : &sections[found->second];
}

void LineCollector::onKey(int line, const char* name, size_t nameLength,
                          const char* value, size_t valueLength) {
  std::string keyName(name, nameLength);
  if (isCommentLike(keyName))
    commentLines.emplace_back(line,
                              keyName + "=" + std::string(value, valueLength));
  else
    contentLines.push_back(line);
  addKey({line, std::string(name, nameLength), std::string(value, valueLength),
          true});
}

// A line without '=' is a key with the empty value, which hides later keys
// of its name.
void LineCollector::onOtherLine(int line, const char* text, size_t length) {
  std::string whole(text, length);
  if (isCommentLike(whole))
    commentLines.emplace_back(line, whole);
  else
    contentLines.push_back(line);
  otherLines.emplace_back(line, whole);
  addKey({line, whole, "", false});
}

ListKind detectKind(const LineCollector& lines, const ListReader& reader) {
  bool install = reader.hasSection(kCounterSection) ||
                 reader.hasSection(kHistorySection);
  for (const SectionBlock& block : lines.sections)
    if (looksLikeEntry(block.name)) install = true;
  bool reset = reader.hasSection(kResetSection);
  if (install == reset) return ListKind::Unknown;
  return install ? ListKind::Install : ListKind::Reset;
}

std::vector<Warning> lintList(ListKind kind, const LineCollector& lines,
                              const ListReader& reader) {
  ListLinter linter(lines, reader);
  if (lines.contentLines.empty())
    linter.warnings.push_back(
        {1, Rule::EmptyList,
         "the list holds no section and no key: every key reads as empty, "
         "so no check finds anything in it"});
  else if (kind == ListKind::Install)
    linter.lintInstallList();
  else
    linter.lintResetList();

  Silences silences = readDirectives(lines, &linter.warnings);
  std::vector<Warning> kept;
  for (const Warning& warning : linter.warnings)
    if (!silences.silence(warning)) kept.push_back(warning);
  std::stable_sort(
      kept.begin(), kept.end(),
      [](const Warning& a, const Warning& b) { return a.line < b.line; });
  return kept;
}

}  // namespace quorven::tool
