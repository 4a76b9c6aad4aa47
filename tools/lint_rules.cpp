#include "tools/lint_rules.h"

#include <ctype.h>
#include <stdint.h>

#include <algorithm>

#include "checks/list_rules.h"
#include "platform/host/calendar.h"
#include "tools/cli.h"

namespace quorven::tool {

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
    for (const SectionBlock& block : lines_.sections)
      if (block.earlierLine == 0 && sameName(block.name, name)) return &block;
    return nullptr;
  }
  static const KeyLine* firstKey(const SectionBlock& block,
                                 const std::string& name) {
    for (const KeyLine& key : block.keys)
      if (sameName(key.name, name)) return &key;
    return nullptr;
  }
  void warn(int line, const std::string& text) {
    warnings.push_back({line, text});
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
      warn(key.line, "key " + visible(key.name) + " repeats line " +
                         std::to_string(first->line) + " in [" +
                         visible(block.name) + "]: only the first counts");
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
      warn(key.line, "key " + visible(key.name) + " in [" + block.name +
                         "] is never read (the checks read " + names + ")");
      continue;
    }
    // The checks keep the path and the name whole or not at all: their
    // lengths have warnings of their own.
    std::string read = this->read(block.name, key.name.c_str());
    if (read != key.value && !sameName(key.name, kRegPathKey) &&
        !sameName(key.name, kResetNameKey))
      warn(key.line, "the value of " + visible(key.name) + " has " +
                         std::to_string(key.value.size()) +
                         " characters: it is read as its first " +
                         std::to_string(read.size()));
  }
}

void ListLinter::checkRoot(const SectionBlock& block, const char* keyName) {
  const KeyLine* key = firstKey(block, keyName);
  if (!key) return;
  std::string value = read(block.name, keyName);
  if (looksLikeMachineRoot(value))
    warn(key->line, std::string(keyName) + " " + quoted(value) +
                        " selects HKEY_CURRENT_USER: only HKLM, in capitals "
                        "and nothing else, selects HKEY_LOCAL_MACHINE");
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
      warn(block.line, "section [" + visible(block.name) +
                           "] is never read: entry sections are numbered "
                           "without leading zeros (" +
                           kEntryWord + bare + ")");
    } else if (!numbered || number > count) {  // beyond 32 bits or NUM
      warn(block.line, "section [" + visible(block.name) +
                           "] is never read: NUM " +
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
      warn(gapLine, "NUM is " + std::to_string(count) + " but " + range +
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
  if (regPath && regPath->value.size() > kMaxRegPathLength)
    warn(regPath->line,
         "REGPATH has " + std::to_string(regPath->value.size()) +
             " characters: with the uninstall key prefix the key path "
             "exceeds 259 characters, so the entry never matches");
  const KeyLine* regValue = firstKey(block, kRegValueKey);
  if (read(block.name, kRegValueKey).empty()) {
    std::string valueName = read(block.name, kRegNameKey);
    warn(regValue ? regValue->line : block.line,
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
      warn(block.line,
           "the list has no [COUNTER] section: NUM reads as 0, so no check "
           "entry is read");
      break;
    }
  } else if (!numLine) {
    warn(counter->line,
         "[COUNTER] has no NUM: it reads as 0, so no check entry is read");
  } else if (!allDigits(num)) {
    warn(numLine->line, "NUM " + quoted(num) + " reads as " +
                            std::to_string(count) + " (" + numberFlaws(num) +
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
    warn(1, "the list has no [ResetInfo] section: every key reads as empty");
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
      warn(info->line,
           std::string("[ResetInfo] has no ") + key.key + ": " + key.effect);
  checkKeys(*info, {kResetRootKey, kResetNameKey, kResetValueKey,
                    kResetDateKey, kResetUrlKey});
  checkRoot(*info, kResetRootKey);

  if (const KeyLine* name = firstKey(*info, kResetNameKey);
      name && name->value.size() > kMaxResetNameLength)
    warn(name->line, "name has " + std::to_string(name->value.size()) +
                         " characters: Software\\ and name exceed 259 "
                         "characters, so the key counts as not opened and "
                         "the check gives \"true\"");
  if (const KeyLine* date = firstKey(*info, kResetDateKey)) {
    std::string value = read(kResetSection, kResetDateKey);
    if (!isDateStamp(value))
      warn(date->line, "date " + quoted(value) +
                           " is not a YYYYMMDD number: it reads as " +
                           std::to_string(parseDecimal(value.c_str())));
  }
  if (const KeyLine* url = firstKey(*info, kResetUrlKey)) {
    std::string value = read(kResetSection, kResetUrlKey);
    if (value.empty())
      warn(url->line, "url is empty: an offer hands back two empty strings");
    else if (value.find('/') == std::string::npos)
      warn(url->line, "url " + quoted(value) + " has no \"/\": " +
                          (value.find('\\') == std::string::npos
                               ? "the installer gets it whole as the name and "
                                 "an empty directory part"
                               : "it is split at its last \"\\\""));
    else if (value.back() == '/')
      warn(url->line, "url " + quoted(value) +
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
      warn(block.line,
           "section [" + visible(block.name) + "] repeats the one on line " +
               std::to_string(block.earlierLine) + ": its keys are never read");
      continue;
    }
    // Entry sections of an install-check list have their own warnings.
    bool read = entrySectionsRead && looksLikeEntry(block.name);
    for (const char* name : readSections)
      read = read || sameName(block.name, name);
    if (!read)
      warn(block.line, "section [" + visible(block.name) + "] is never read");
  }
  for (const KeyLine& key : lines_.looseKeys)
    if (key.hasEquals && !isCommentLike(key.name))
      warn(key.line, "key " + visible(key.name) +
                         " stands before any section: it is never read");
  for (const auto& [line, text] : lines_.otherLines) {
    if (isCommentLike(text)) continue;
    if (text[0] == '[')
      warn(line, "this line has no closing ']': it is not a section header");
    else
      warn(line, "this line has no '=': it reads as the key " + quoted(text) +
                     " with an empty value");
  }
}

}  // namespace

void LineCollector::addKey(const KeyLine& key) {
  if (sections.empty())
    looseKeys.push_back(key);
  else
    sections.back().keys.push_back(key);
}

void LineCollector::onSection(int line, const char* name, size_t length) {
  SectionBlock block{line, std::string(name, length), {}, 0};
  for (const SectionBlock& earlier : sections) {
    if (earlier.earlierLine == 0 && sameName(earlier.name, block.name)) {
      block.earlierLine = earlier.line;
      break;
    }
  }
  sections.push_back(block);
}

void LineCollector::onKey(int line, const char* name, size_t nameLength,
                          const char* value, size_t valueLength) {
  addKey({line, std::string(name, nameLength), std::string(value, valueLength),
          true});
}

// A line without '=' is a key with the empty value, which hides later keys
// of its name.
void LineCollector::onOtherLine(int line, const char* text, size_t length) {
  std::string whole(text, length);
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
  if (kind == ListKind::Install)
    linter.lintInstallList();
  else
    linter.lintResetList();
  std::stable_sort(
      linter.warnings.begin(), linter.warnings.end(),
      [](const Warning& a, const Warning& b) { return a.line < b.line; });
  return linter.warnings;
}

}  // namespace quorven::tool
