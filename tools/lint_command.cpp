#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checklist/list_reader.h"
#include "platform/host/host_platform.h"
#include "probes/list_rules.h"
#include "tools/cli.h"

namespace quorven::tool {

namespace {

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

 private:
  void addKey(const KeyLine& key) {
    if (sections.empty())
      looseKeys.push_back(key);
    else
      sections.back().keys.push_back(key);
  }
};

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

struct Warning {
  int line;
  std::string text;
};

std::string quoted(const std::string& text) {
  return "\"" + visible(text) + "\"";
}

// CHECK and decimal digits, in any letter case: *digits gets the digits.
bool isEntrySection(const std::string& name, std::string* digits) {
  if (name.size() < 6 || !sameName(name.substr(0, 5), "CHECK")) return false;
  for (size_t i = 5; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  *digits = name.substr(5);
  return true;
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

bool allDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

class ListLinter {
 public:
  ListLinter(const LineCollector& lines, const ListReader& reader)
      : lines_(lines), reader_(reader) {}

  ListKind detectKind() const;
  void lintInstallList();
  void lintResetList();
  void lintCommon(const std::vector<const char*>& readSections,
                  bool entrySectionsRead);

  std::vector<Warning> warnings;

 private:
  std::string read(const char* section, const char* key) const {
    char buffer[kTextSize] = {};
    reader_.read(section, key, buffer);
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
  void checkKeys(const SectionBlock& block,
                 const std::vector<const char*>& known);
  void checkRoot(const SectionBlock& block, const char* keyName);

  const LineCollector& lines_;
  const ListReader& reader_;
};

ListKind ListLinter::detectKind() const {
  bool install =
      reader_.hasSection("COUNTER") || reader_.hasSection("HISTORYREG");
  std::string digits;
  for (const SectionBlock& block : lines_.sections)
    if (isEntrySection(block.name, &digits)) install = true;
  bool reset = reader_.hasSection("ResetInfo");
  if (install == reset) return ListKind::Unknown;
  return install ? ListKind::Install : ListKind::Reset;
}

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
    std::string read = this->read(block.name.c_str(), key.name.c_str());
    if (read != key.value && !sameName(key.name, "REGPATH") &&
        !sameName(key.name, "name"))
      warn(key.line, "the value of " + visible(key.name) + " has " +
                         std::to_string(key.value.size()) +
                         " characters: it is read as its first " +
                         std::to_string(read.size()));
  }
}

void ListLinter::checkRoot(const SectionBlock& block, const char* keyName) {
  const KeyLine* key = firstKey(block, keyName);
  if (!key) return;
  std::string value = read(block.name.c_str(), keyName);
  if (selectRoot(value.c_str()) != RegRoot::LocalMachine &&
      looksLikeMachineRoot(value))
    warn(key->line, std::string(keyName) + " " + quoted(value) +
                        " selects HKEY_CURRENT_USER: only HKLM, in capitals "
                        "and nothing else, selects HKEY_LOCAL_MACHINE");
}

void ListLinter::lintInstallList() {
  const SectionBlock* counter = firstSection("COUNTER");
  const KeyLine* numLine = counter ? firstKey(*counter, "NUM") : nullptr;
  std::string num = read("COUNTER", "NUM");
  int32_t count = parseDecimal(num.c_str());

  std::vector<const SectionBlock*> entrySections;
  std::string digits;
  for (const SectionBlock& block : lines_.sections)
    if (block.earlierLine == 0 && isEntrySection(block.name, &digits))
      entrySections.push_back(&block);

  if (!counter) {
    if (!entrySections.empty())
      warn(entrySections.front()->line,
           "the list has no [COUNTER] section: NUM reads as 0, so no check "
           "entry is read");
  } else if (!numLine) {
    warn(counter->line,
         "[COUNTER] has no NUM: it reads as 0, so no check entry is read");
  } else if (!allDigits(num)) {
    warn(numLine->line, "NUM " + quoted(num) + " reads as " +
                            std::to_string(count) + " (" + numberFlaws(num) +
                            "): write the number of entries in digits alone");
  }

  // Entry sections: reached, unreachable or misnumbered.
  std::vector<int64_t> present;
  for (const SectionBlock* block : entrySections) {
    isEntrySection(block->name, &digits);
    if (digits[0] == '0') {
      std::string bare =
          digits.substr(digits.find_first_not_of('0') == std::string::npos
                            ? digits.size() - 1
                            : digits.find_first_not_of('0'));
      warn(block->line, "section [" + visible(block->name) +
                            "] is never read: entry sections are numbered "
                            "without leading zeros (CHECK" +
                            bare + ")");
      continue;
    }
    int64_t number = digits.size() > 10 ? INT64_MAX : std::stoll(digits);
    if (number > count) {
      warn(block->line, "section [" + visible(block->name) +
                            "] is never read: NUM " +
                            (numLine ? "is " + std::to_string(count)
                                     : std::string("reads as 0")));
      continue;
    }
    present.push_back(number);
  }
  std::sort(present.begin(), present.end());
  int64_t next = 1;
  int gapLine = numLine ? numLine->line : counter ? counter->line : 1;
  for (size_t i = 0; i <= present.size(); ++i) {
    int64_t upTo = i < present.size() ? present[i] - 1 : count;
    if (next <= upTo) {
      std::string range = "CHECK" + std::to_string(next);
      if (upTo > next) range += " to CHECK" + std::to_string(upTo);
      warn(gapLine, "NUM is " + std::to_string(count) + " but " + range +
                        (upTo > next ? " are" : " is") +
                        " missing: a missing entry reads as empty keys and "
                        "matches on nearly every machine, giving an empty "
                        "result");
    }
    if (i < present.size()) next = present[i] + 1;
  }

  for (const SectionBlock* block : entrySections) {
    isEntrySection(block->name, &digits);
    if (digits[0] == '0') continue;
    int64_t number = digits.size() > 10 ? INT64_MAX : std::stoll(digits);
    if (number > count) continue;
    checkKeys(*block, {"HKEY", "REGPATH", "REGNAME", "REGVALUE"});
    checkRoot(*block, "HKEY");
    std::string section = block->name;
    const KeyLine* regPath = firstKey(*block, "REGPATH");
    if (regPath && regPath->value.size() > 207)
      warn(regPath->line,
           "REGPATH has " + std::to_string(regPath->value.size()) +
               " characters: with the uninstall key prefix the key path "
               "exceeds 259 characters, so the entry never matches");
    const KeyLine* regValue = firstKey(*block, "REGVALUE");
    if (read(section.c_str(), "REGVALUE").empty()) {
      std::string valueName = read(section.c_str(), "REGNAME");
      warn(regValue ? regValue->line : block->line,
           "[" + section + "] " +
               (regValue ? "has an empty REGVALUE" : "has no REGVALUE") +
               ": the entry matches on every machine where the key or its " +
               (valueName.empty() ? std::string("default value")
                                  : "value " + quoted(valueName)) +
               " is missing");
    }
  }

  if (const SectionBlock* history = firstSection("HISTORYREG"))
    checkKeys(*history, {"PATH"});
  if (counter) checkKeys(*counter, {"NUM"});
  lintCommon({"COUNTER", "HISTORYREG"}, true);
}

void ListLinter::lintResetList() {
  const SectionBlock* info = firstSection("ResetInfo");
  if (!info) {
    warn(1, "the list has no [ResetInfo] section: every key reads as empty");
    lintCommon({"ResetInfo"}, false);
    return;
  }
  static const struct {
    const char* key;
    const char* effect;
  } kKeys[] = {
      {"Key", "it reads as empty, which selects HKEY_CURRENT_USER"},
      {"name", "it reads as empty, so the key read is Software\\ itself"},
      {"value", "it reads as empty, so the key's default value is read"},
      {"date",
       "it reads as 0, so no offer is made unless the stored text is negative"},
      {"url", "it reads as empty, so an offer hands back two empty strings"},
  };
  for (const auto& key : kKeys)
    if (!firstKey(*info, key.key))
      warn(info->line,
           std::string("[ResetInfo] has no ") + key.key + ": " + key.effect);
  checkKeys(*info, {"Key", "name", "value", "date", "url"});
  checkRoot(*info, "Key");

  if (const KeyLine* name = firstKey(*info, "name");
      name && name->value.size() > 250)
    warn(name->line, "name has " + std::to_string(name->value.size()) +
                         " characters: Software\\ and name exceed 259 "
                         "characters, so the key counts as not opened and "
                         "the check gives \"true\"");
  if (const KeyLine* date = firstKey(*info, "date")) {
    std::string value = read("ResetInfo", "date");
    if (!isCalendarStamp(value))
      warn(date->line, "date " + quoted(value) +
                           " is not a YYYYMMDD number: it reads as " +
                           std::to_string(parseDecimal(value.c_str())));
  }
  if (const KeyLine* url = firstKey(*info, "url")) {
    std::string value = read("ResetInfo", "url");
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
  lintCommon({"ResetInfo"}, false);
}

// What does not depend on the kind: repeated sections, sections that no
// check reads, keys outside sections and lines that are not keys.
void ListLinter::lintCommon(const std::vector<const char*>& readSections,
                            bool entrySectionsRead) {
  std::string digits;
  for (const SectionBlock& block : lines_.sections) {
    if (block.earlierLine != 0) {
      warn(block.line,
           "section [" + visible(block.name) + "] repeats the one on line " +
               std::to_string(block.earlierLine) + ": its keys are never read");
      continue;
    }
    // Entry sections of an install-check list have their own warnings.
    bool read = entrySectionsRead && isEntrySection(block.name, &digits);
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

// Lints one list; returns kExitOk, kExitWarned or kExitUsage.
int lintOne(const std::string& name, ListKind forced) {
  std::string data;
  std::string error;
  if (looksLikeUrl(name)) {
    std::string scheme = urlScheme(name);
    if (scheme != "http" && scheme != "https" && scheme != "file") {
      reportError(name + ": only http, https and file URLs can be fetched");
      return kExitUsage;
    }
    char pattern[] = "/tmp/quorven-lint-XXXXXX";
    if (!mkdtemp(pattern)) {
      reportError(std::string("cannot make a temporary directory: ") +
                  strerror(errno));
      return kExitUsage;
    }
    std::string path = std::string(pattern) + "/list.ini";
    bool fetched = hostPlatform().download(name.c_str(), path.c_str()) &&
                   readWholeFile(path, &data, &error);
    remove(path.c_str());
    rmdir(pattern);
    if (!fetched) {
      reportError(name + ": cannot fetch the list");
      return kExitUsage;
    }
  } else if (!readWholeFile(name, &data, &error)) {
    reportError(name + ": " + error);
    return kExitUsage;
  }

  LineCollector lines;
  ListReader reader;
  if (!reader.parse(data.data(), data.size(), &lines)) {
    reader.clear();
    reportError(name + ": out of memory");
    return kExitUsage;
  }
  ListLinter linter(lines, reader);
  ListKind kind = forced != ListKind::Unknown ? forced : linter.detectKind();
  if (kind == ListKind::Unknown) {
    bool both = reader.hasSection("ResetInfo");
    reader.clear();
    reportError(name +
                (both ? ": has sections of both kinds of list"
                      : ": is neither an install-check list (COUNTER, "
                        "CHECKn, HISTORYREG) nor a reset list "
                        "(ResetInfo)") +
                "; say which with --kind install or --kind reset");
    return kExitUsage;
  }
  if (kind == ListKind::Install)
    linter.lintInstallList();
  else
    linter.lintResetList();
  reader.clear();

  std::stable_sort(
      linter.warnings.begin(), linter.warnings.end(),
      [](const Warning& a, const Warning& b) { return a.line < b.line; });
  for (const Warning& warning : linter.warnings)
    printf("%s:%d: warning: %s\n", name.c_str(), warning.line,
           warning.text.c_str());
  return linter.warnings.empty() ? kExitOk : kExitWarned;
}

}  // namespace

int lintCommand(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  std::string error;
  if (!parseArgs(args, {"--kind"}, {}, &parsed, &error))
    return usageError("lint", error);
  if (parsed.help) {
    printLintHelp(stdout);
    return kExitOk;
  }
  ListKind kind = ListKind::Unknown;
  for (const auto& [name, value] : parsed.options) {
    if (value == "install")
      kind = ListKind::Install;
    else if (value == "reset")
      kind = ListKind::Reset;
    else
      return usageError("lint", "--kind '" + value + "': use install or reset");
  }
  if (parsed.positional.empty()) return usageError("lint", "lint needs a LIST");
  int status = kExitOk;
  for (const std::string& name : parsed.positional)
    status = std::max(status, lintOne(name, kind));
  return status;
}

}  // namespace quorven::tool
