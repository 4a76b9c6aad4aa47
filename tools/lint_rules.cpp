/*
 * Turns one pass over a list into sorted warnings, in two steps. LineCollector gets headers, keys
 * and other lines in rising line order; it warns at once about what is wrong in either kind of
 * list, and keeps facts and notes about keys whose warnings depend on the kind or on NUM. lintList
 * then runs ListLinter over those facts, which asks the ListReader for values as the checks get
 * them. Both write to the collector's one WarningSink, whose finish moves the texts out and so has
 * to come after everything else that warns.
 */
#include "tools/lint_rules.h"

#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "checks/list_rules.h"
#include "platform/host/calendar.h"
#include "tools/cli.h"

namespace quorven::tool {

// A row's place is the rule's index everywhere: in lintRule, in the sink's counts and in the bits
// of a silenced line. The code is a label that does not follow from the place: NoCounter is row 9
// and has the code Q101. A new rule needs its row at the same place as its name in Rule.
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
  // The loop alone would pass a table that ends early, as the rows it does have are in order.
  // Comparing the size with the last rule catches the missing rows; a rule added after BadUrl has
  // to be named here and in kRuleCount too.
  return static_cast<size_t>(Rule::BadUrl) + 1 ==
         sizeof kLintRules / sizeof kLintRules[0];
}
static_assert(rulesInOrder(), "kLintRules must follow the order of Rule");

const LintRule& lintRule(Rule rule) {
  // Plain indexing works because the assertion above ties row i to the rule of value i; rule has
  // to be one of the named values.
  return kLintRules[static_cast<size_t>(rule)];
}

const LintRule* findLintRule(const std::string& code) {
  // The match is exact, so "q003" and " Q003" both give null; readCodes trims the blanks before it
  // asks. The pointer leads into the static table and stays valid for the whole run.
  for (const LintRule& rule : kLintRules)
    if (code == rule.code) return &rule;
  return nullptr;
}

namespace {

// Section and key names compare as the reader looks them up: without regard
// to ASCII case.
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower takes only values of unsigned char and EOF; without the cast, a byte above
           // 127 could reach it as a negative number.
           return tolower(static_cast<unsigned char>(x)) ==
                  tolower(static_cast<unsigned char>(y));
         });
}

bool allDigits(const std::string& text, size_t from = 0) {
  // No characters after from means false, not true: the entry word without a number is no entry,
  // and an empty NUM is not a number in digits.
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
  // substr stops at the end of a shorter name, and the sizes then differ. So "check12" passes,
  // while "CHECK" and "CHECK1a" do not.
  return sameName(name.substr(0, word.size()), word) &&
         allDigits(name, word.size());
}

bool hasLeadingZero(const std::string& entryName) {
  // Call it only with a name that looksLikeEntry takes: at least one digit then follows the word,
  // so the index is in range. A lone 0 counts as a leading zero too.
  return entryName[textLength(kEntryWord)] == '0';
}

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What, besides digits, a number text holds, as the conversion sees it.
std::string numberFlaws(const std::string& text) {
  // One walk over the text: blanks, one sign, digits, blanks, anything else. "+5 " gives "a sign,
  // blanks after the digits"; "5 x" gives only "text after the digits", since the blank before the
  // x is not worth its own words. Digits alone give an empty string.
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
  // With no digit at all the flaws found so far are dropped: " -" gives just "no digits".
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

// A name from the reader against one the rules know, as sameName compares.
bool sameName(const char* name, size_t length, const char* known) {
  size_t i = 0;
  for (; i < length && known[i]; ++i)
    if (tolower(static_cast<unsigned char>(name[i])) !=
        tolower(static_cast<unsigned char>(known[i])))
      return false;
  // Both names must end together, or "REG" would match REGPATH. The name is measured by its length
  // and needs no terminator, but known does.
  return i == length && !known[i];
}

bool isCommentLike(const char* text, size_t length) {
  return length > 0 && (text[0] == ';' || text[0] == '#');
}

SectionRole roleOf(const std::string& name) {
  if (looksLikeEntry(name)) return SectionRole::Entry;
  if (sameName(name, kCounterSection)) return SectionRole::Counter;
  if (sameName(name, kHistorySection)) return SectionRole::History;
  if (sameName(name, kResetSection)) return SectionRole::Reset;
  // A section of this role never becomes a SectionBlock: onSection warns about it and its keys are
  // skipped.
  return SectionRole::Other;
}

// The place of a key in these tables is also the place of its KeyFact in SectionBlock::keysRead,
// so takeKey, firstKey and checkKeys must all go through keysRead(). The pointers matter as well
// as the texts: firstKey and checkKeys compare addresses.
const char* const kEntryKeys[] = {kRootKey, kRegPathKey, kRegNameKey,
                                  kRegValueKey};
const char* const kCounterKeys[] = {kCounterKey};
const char* const kHistoryKeys[] = {kHistoryKey};
const char* const kResetKeys[] = {kResetRootKey, kResetNameKey,
                                  kResetValueKey, kResetDateKey, kResetUrlKey};
// Only the longest table is checked against the room in a block. If another table grows past the
// five keys of this one, it needs the assertion instead.
static_assert(sizeof kResetKeys / sizeof kResetKeys[0] <= kMostKeysRead);

std::string trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

const char* const* keysRead(SectionRole role, size_t* count) {
  switch (role) {
    case SectionRole::Entry:
      *count = sizeof kEntryKeys / sizeof kEntryKeys[0];
      return kEntryKeys;
    case SectionRole::Counter:
      *count = 1;
      return kCounterKeys;
    case SectionRole::History:
      *count = 1;
      return kHistoryKeys;
    case SectionRole::Reset:
      *count = sizeof kResetKeys / sizeof kResetKeys[0];
      return kResetKeys;
    // The null table comes with a count of 0, so a loop over the keys ends before it touches the
    // pointer.
    default:
      *count = 0;
      return nullptr;
  }
}

void WarningSink::silenceLine(int line, Rule rule) {
  // One bit for each rule, with room for 32; the 22 rules use bits 0 to 21. A table of more than
  // 32 rules needs a wider type here and in lineSilences_.
  uint32_t bit = uint32_t{1} << static_cast<size_t>(rule);
  // Lines must come in rising order, because silenced() searches this vector by halves. Calls for
  // the same line follow each other, so looking at the last pair is enough to gather all its rules
  // in one mask.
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
  // lower_bound gives the first pair at or after the line, which may belong to a later one, so the
  // line is compared once more.
  return found != lineSilences_.end() && found->first == line &&
         (found->second >> static_cast<size_t>(rule) & 1);
}

LintResult WarningSink::finish() {
  LintResult result;
  std::vector<Kept> all;
  for (size_t index = 0; index < kRuleCount; ++index) {
    // Silencing for the whole list is applied here too, so a disable-file comment at the end of
    // the list also drops what was counted on the lines above it. Such warnings appear neither in
    // the count nor among those left out.
    if (silencedInList_[index]) continue;
    result.count += counts_[index];
    // The count takes in the warnings whose text was not kept: with 250 counted and 100 kept,
    // count grows by 250 and leftOut gets 150 for the rule.
    if (counts_[index] > kept_[index].size())
      result.leftOut.emplace_back(static_cast<Rule>(index),
                                  counts_[index] - kept_[index].size());
    for (Kept& kept : kept_[index]) all.push_back(std::move(kept));
    kept_[index].clear();
  }
  // The warnings were gathered rule by rule; sorting puts those of different rules into one common
  // order.
  std::sort(all.begin(), all.end());
  for (Kept& kept : all)
    result.warnings.push_back(
        {kept.order.line, kept.rule, std::move(kept.text)});
  return result;
}

namespace {

// Gives take() the rule of each code in a directive's list ("Q003, Q107"),
// and warns on line about each code that names no rule.
template <class Take>
void readCodes(WarningSink& warnings, int line, const std::string& codes,
               Take take) {
  size_t start = 0;
  while (start <= codes.size()) {
    // A missing comma gives npos, which min turns into the end of the text. For "Q003, Q107" the
    // comma is at 4, then the end at 10; start becomes 11 and the loop stops. Because start may
    // equal the size, an empty list or a comma at the end yields an empty code, which is warned
    // about like any unknown one.
    size_t comma = std::min(codes.find(',', start), codes.size());
    std::string code = trimmed(codes.substr(start, comma - start));
    start = comma + 1;
    if (const LintRule* rule = findLintRule(code))
      take(rule->rule);
    else
      warnings.add(line, Rule::BadDirective, Stage::Directives, [&] {
        return "quorven-lint: no rule has the code " + quoted(code);
      });
  }
}

}  // namespace

// The lines as they come.

// A line that is no comment: the directives before it name it.
void LineCollector::startContentLine(int line) {
  // Must run before the line is recorded, as note() asks at once whether the line is silenced.
  // Several directives in a row add up on the same line, and a section header uses them up just as
  // a key does. Comments never come here, so a list of comments alone has no content.
  hasContent = true;
  for (const auto& [directiveLine, codes] : pending_)
    readCodes(warnings, directiveLine, codes,
              [&](Rule rule) { warnings.silenceLine(line, rule); });
  pending_.clear();
}

// A comment "; quorven-lint: disable=CODE,..." silences the rules named for
// the next line that is no comment, "disable-file=" for the whole list.
void LineCollector::takeComment(int line, const std::string& text) {
  static const char kMarker[] = "quorven-lint:";
  std::string body = trimmed(text.substr(1));
  // Other comments pass without a warning. The marker must follow the comment sign with nothing
  // but blanks between, and its case counts.
  if (body.compare(0, sizeof kMarker - 1, kMarker) != 0) return;
  std::string directive = trimmed(body.substr(sizeof kMarker - 1));
  size_t equals = directive.find('=');
  std::string verb = trimmed(directive.substr(0, equals));
  if (equals == std::string::npos ||
      (verb != "disable" && verb != "disable-file")) {
    warnings.add(line, Rule::BadDirective, Stage::Directives, [] {
      return std::string(
          "this quorven-lint comment is no directive: write \"; "
          "quorven-lint: disable=CODE\" or \"disable-file=CODE\"");
    });
    return;
  }
  std::string codes = directive.substr(equals + 1);
  if (verb == "disable") {
    // The codes stay unread until the line they are for arrives. If none does, finish() warns
    // about the directive as a whole and its codes are not looked up.
    pending_.emplace_back(line, codes);
    return;
  }
  readCodes(warnings, line, codes,
            [&](Rule rule) { warnings.silenceList(rule); });
}

void LineCollector::finish() {
  for (const auto& pending : pending_)
    warnings.add(pending.first, Rule::BadDirective, Stage::Directives, [] {
      return std::string(
          "this quorven-lint directive has no line after it to silence");
    });
  pending_.clear();
}

void LineCollector::onSection(int line, const char* name, size_t length) {
  startContentLine(line);
  inSection_ = true;
  // Keys are taken only once a block for this section has been added. The two early returns below
  // leave this false, so the keys of a repeated or unread section are skipped instead of landing
  // in the block before it.
  watching_ = false;
  // Keys repeat only within one section; the same name under the next header is a new key.
  keyNames_.clear();
  std::string shown(name, length);
  SectionRole role = roleOf(shown);
  // Set before the test for repeats, and also for names with leading zeros: detectKind takes any
  // such name as a sign of an install-check list.
  if (role == SectionRole::Entry) hasEntryName = true;
  if (int first = sectionNames_.firstLine(name, length, line)) {
    warnings.add(line, Rule::RepeatedSection, Stage::CommonRules, [&] {
      return "section [" + visible(shown) + "] repeats the one on line " +
             std::to_string(first) + ": its keys are never read";
    });
    return;
  }
  if (role == SectionRole::Other) {
    warnings.add(line, Rule::SectionNotRead, Stage::CommonRules, [&] {
      return "section [" + visible(shown) + "] is never read";
    });
    return;
  }
  SectionBlock block{};
  block.line = line;
  // The offset is taken before the name is appended below, so it points at the name's first
  // character. All spellings share this one string, and blocks hold offsets because a growing
  // string may move.
  block.name = static_cast<uint32_t>(names.size());
  block.nameLength = static_cast<uint32_t>(length);
  block.role = role;
  block.firstNote = static_cast<uint32_t>(notes.size());
  names += shown;
  // An index and not a pointer, since sections may move its blocks as it grows. Entries are left
  // out because there can be many of them; section() finds only the roles that occur once.
  if (role != SectionRole::Entry)
    special_[static_cast<size_t>(role)] = static_cast<int>(sections.size());
  sections.push_back(block);
  watching_ = true;
}

std::string LineCollector::name(const KeyFact& key,
                                const char* knownName) const {
  // takeKey adds to respelt in line order, which this search relies on. A key is there only if its
  // letter case differs from the known name, so the length of the known name is also that of the
  // spelling found.
  auto found = std::lower_bound(
      respelt.begin(), respelt.end(), key.line,
      [](const std::pair<int, uint32_t>& spelling, int line) {
        return spelling.first < line;
      });
  if (found == respelt.end() || found->first != key.line) return knownName;
  return names.substr(found->second, strlen(knownName));
}

const SectionBlock* LineCollector::section(SectionRole role) const {
  int index = special_[static_cast<size_t>(role)];
  return index < 0 ? nullptr : &sections[index];
}

void LineCollector::note(SectionBlock& block, int line, int firstLine,
                         const char* name, size_t length) {
  bool repeat = firstLine != 0;
  // Silenced lines are dropped before anything is counted, so they neither use up one of the
  // places for shown notes nor add to the number left out.
  if (warnings.silenced(line, repeat ? Rule::RepeatedKey : Rule::KeyNotRead))
    return;
  uint32_t& noted = repeat ? block.repeats : block.unread;
  // Repeats and unread keys have a limit each. With 250 repeated keys in a section, 100 become
  // notes and 150 go to repeatsLeftOut, which keeps memory small for a huge list.
  if (noted == kShownWarningsPerCode) {
    ++(repeat ? block.repeatsLeftOut : block.unreadLeftOut);
    return;
  }
  ++noted;
  // These are notes and not yet warnings: whether the section is read at all depends on the kind
  // of list and on NUM, known only at the end. Only the latest block takes notes, so those of one
  // block lie side by side from firstNote on.
  notes.push_back({line, firstLine, static_cast<uint32_t>(names.size()),
                   static_cast<uint32_t>(length)});
  names.append(name, length);
}

// A key of the section that takes keys, or one before any section.
void LineCollector::takeKey(int line, const char* name, size_t length,
                            size_t valueLength, bool hasEquals) {
  if (!inSection_) {
    // A line without '=' already has the NotAKey warning from onOtherLine; a second one would say
    // little more.
    if (hasEquals)
      warnings.add(line, Rule::KeyNotRead, Stage::CommonRules, [&] {
        return "key " + visible(std::string(name, length)) +
               " stands before any section: it is never read";
      });
    return;
  }
  if (!watching_) return;
  SectionBlock& block = sections.back();
  size_t count = 0;
  const char* const* known = keysRead(block.role, &count);
  for (size_t i = 0; i < count; ++i) {
    if (!sameName(name, length, known[i])) continue;
    KeyFact& fact = block.keysRead[i];
    if (fact.line == 0) {
      fact.line = line;
      fact.valueLength = static_cast<uint32_t>(valueLength);
      fact.hasEquals = hasEquals;
      // The names match without regard to case, so a difference here is one of case alone. Storing
      // only such spellings avoids a copy of the name for every ordinary key.
      if (memcmp(name, known[i], length) != 0) {
        respelt.emplace_back(line, static_cast<uint32_t>(names.size()));
        names.append(name, length);
      }
    } else
      note(block, line, fact.line, name, length);
    return;
  }
  // Names that no check reads have no KeyFact, so keyNames_ remembers their first lines. The first
  // use of a name is noted with firstLine 0, which checkKeys reports as never read; later uses are
  // reported as repeats.
  if (int first = keyNames_.firstLine(name, length, line))
    note(block, line, first, name, length);
  else if (hasEquals)
    note(block, line, 0, name, length);
}

void LineCollector::onKey(int line, const char* name, size_t nameLength,
                          const char* value, size_t valueLength) {
  // The reader knows no comments, but a line that starts with ';' or '#'
  // is one to its author, and as a key it has a name no check asks for.
  if (isCommentLike(name, nameLength)) {
    // The reader has split the comment at its '=', as it would a key, so "disable" and its codes
    // arrive apart. They are joined again before the directive is read.
    takeComment(line, std::string(name, nameLength) + "=" +
                          std::string(value, valueLength));
    return;
  }
  startContentLine(line);
  takeKey(line, name, nameLength, valueLength, true);
}

// A line without '=' is a key with the empty value, which hides later keys
// of its name.
void LineCollector::onOtherLine(int line, const char* text, size_t length) {
  if (isCommentLike(text, length)) {
    takeComment(line, std::string(text, length));
    return;
  }
  // A broken header comes here as well and opens no section: the keys after it still go to the
  // section before it.
  startContentLine(line);
  warnings.add(line, Rule::NotAKey, Stage::CommonRules, [&] {
    if (text[0] == '[')
      return std::string(
          "this line has no closing ']': it is not a section header");
    return "this line has no '=': it reads as the key " +
           quoted(std::string(text, length)) + " with an empty value";
  });
  takeKey(line, text, length, 0, false);
}

namespace {

class ListLinter {
 public:
  ListLinter(LineCollector& lines, const ListReader& reader)
      : lines_(lines), reader_(reader), warnings_(lines.warnings) {}

  void lintInstallList();
  void lintResetList();

 private:
  // An entry section that NUM reaches.
  struct ReachedEntry {
    const SectionBlock* block;
    int32_t number;
  };

  std::string read(const std::string& section, const char* key) const {
    Char buffer[kTextSize] = {};
    // The value is cut to what the buffer holds, just as the checks would see it. Full lengths
    // come from KeyFact::valueLength instead.
    reader_.read(section.c_str(), key, buffer);
    return buffer;
  }
  // The first key of name (one that the block's checks read), or null.
  static const KeyFact* firstKey(const SectionBlock& block, const char* name) {
    // Compares addresses, not texts: name has to be one of the shared key constants, and an equal
    // text from elsewhere would find nothing. The fact found may belong to a line without '=',
    // which has a length of 0.
    size_t count = 0;
    const char* const* known = keysRead(block.role, &count);
    for (size_t i = 0; i < count; ++i)
      if (known[i] == name)
        return block.keysRead[i].line ? &block.keysRead[i] : nullptr;
    return nullptr;
  }
  template <class MakeText>
  void warn(int line, Rule rule, MakeText makeText) {
    warnings_.add(line, rule, Stage::KindRules, makeText);
  }
  void warn(int line, Rule rule, const std::string& text) {
    warn(line, rule, [&] { return text; });
  }
  // Needed for string literals: without it they would match the template better than std::string,
  // and the template expects something it can call.
  void warn(int line, Rule rule, const char* text) {
    warn(line, rule, [&] { return std::string(text); });
  }
  std::vector<ReachedEntry> checkEntryNumbers(const SectionBlock* counter,
                                              const KeyFact* numLine,
                                              int32_t count);
  void checkEntry(const SectionBlock& block);
  void checkKeys(const SectionBlock& block);
  void checkRoot(const SectionBlock& block, const char* keyName);
  void lintCommon(SectionRole readRole);

  LineCollector& lines_;
  const ListReader& reader_;
  WarningSink& warnings_;
};

// Keys that no check asks for, repeated keys and values that are cut.
void ListLinter::checkKeys(const SectionBlock& block) {
  std::string section = lines_.name(block);
  size_t count = 0;
  const char* const* known = keysRead(block.role, &count);
  const KeyNote* notes = lines_.notes.data() + block.firstNote;
  // A block holds repeats + unread notes, in line order with both sorts mixed; firstLine tells
  // them apart.
  for (uint32_t i = 0; i < block.repeats + block.unread; ++i) {
    const KeyNote& note = notes[i];
    if (note.firstLine != 0) {
      warn(note.line, Rule::RepeatedKey, [&] {
        return "key " + visible(lines_.name(note)) + " repeats line " +
               std::to_string(note.firstLine) + " in [" + visible(section) +
               "]: only the first counts";
      });
      continue;
    }
    warn(note.line, Rule::KeyNotRead, [&] {
      std::string names;
      for (size_t k = 0; k < count; ++k)
        names += (names.empty() ? "" : ", ") + std::string(known[k]);
      return "key " + visible(lines_.name(note)) + " in [" + section +
             "] is never read (the checks read " + names + ")";
    });
  }
  // The left out are added only here, so a section that is not checked adds nothing to the counts,
  // just as its notes bring no warnings.
  warnings_.addLeftOut(Rule::RepeatedKey, block.repeatsLeftOut);
  warnings_.addLeftOut(Rule::KeyNotRead, block.unreadLeftOut);
  for (size_t k = 0; k < count; ++k) {
    const KeyFact& key = block.keysRead[k];
    if (!key.line || !key.hasEquals) continue;
    // The checks keep the path and the name whole or not at all: their
    // lengths have warnings of their own.
    if (known[k] == kRegPathKey || known[k] == kResetNameKey) continue;
    // A read is the value cut, or the value itself.
    std::string read = this->read(section, known[k]);
    // Unequal lengths mean that the value was cut: one of 300 characters comes back shorter, and
    // the warning gives both numbers.
    if (read.size() != key.valueLength)
      warn(key.line, Rule::ValueCut, [&] {
        return "the value of " + visible(lines_.name(key, known[k])) + " has " +
               std::to_string(key.valueLength) +
               " characters: it is read as its first " +
               std::to_string(read.size());
      });
  }
}

// The checks compare the root text with "HKLM" alone: a text that is
// neither it nor "HKCU" selects the user root whatever it says.
void ListLinter::checkRoot(const SectionBlock& block, const char* keyName) {
  const KeyFact* key = firstKey(block, keyName);
  // A missing key is not reported here; lintResetList has its own warning for it.
  if (!key) return;
  std::string value = read(lines_.name(block), keyName);
  if (value == "HKLM" || value == "HKCU") return;
  std::string shown = std::string(keyName) + " " + quoted(value);
  // This only picks the advice, HKLM or HKCU, by what the text seems to mean. The rule and the
  // effect are the same in both cases.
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
    const SectionBlock* counter, const KeyFact* numLine, int32_t count) {
  std::vector<ReachedEntry> reached;
  for (const SectionBlock& block : lines_.sections) {
    if (block.role != SectionRole::Entry) continue;
    std::string name = lines_.name(block);
    int32_t number = 0;
    // Fails for leading zeros and for numbers beyond 32 bits. Leading zeros are tested first
    // below, because for them the name is at fault and not NUM.
    bool numbered = readEntryNumber(name.c_str(), &number);
    if (!numbered && hasLeadingZero(name)) {
      warn(block.line, Rule::EntryNotRead, [&] {
        std::string digits = name.substr(textLength(kEntryWord));
        // CHECK007 is shown as CHECK7. When all digits are zeros there is no significant one, and
        // the last zero is kept so that the number is not empty.
        size_t significant = digits.find_first_not_of('0');
        std::string bare = digits.substr(
            significant == std::string::npos ? digits.size() - 1 : significant);
        return "section [" + visible(name) +
               "] is never read: entry sections are numbered "
               "without leading zeros (" +
               kEntryWord + bare + ")";
      });
    } else if (!numbered || number > count) {  // beyond 32 bits or NUM
      warn(block.line, Rule::EntryNotRead, [&] {
        return "section [" + visible(name) + "] is never read: NUM " +
               (numLine ? "is " + std::to_string(count)
                        : std::string("reads as 0"));
      });
    } else {
      reached.push_back({&block, number});
    }
  }

  std::vector<int32_t> present;
  for (const ReachedEntry& entry : reached) present.push_back(entry.number);
  std::sort(present.begin(), present.end());
  // Walks the sorted numbers and warns once for each gap, not for each number. With NUM 6 and
  // entries 2 and 5, the gaps are 1, then 3 to 4, then 6. A NUM of a billion without entries is
  // thus one warning. The 64-bit type keeps the step past 2147483647 from overflowing.
  int64_t next = 1;
  int gapLine = numLine ? numLine->line : counter ? counter->line : 1;
  for (size_t i = 0; i <= present.size(); ++i) {
    // The extra round after the last entry closes the list at NUM. A NUM of 0 or less gives no
    // gap, since next starts at 1.
    int64_t upTo = i < present.size() ? present[i] - int64_t{1} : count;
    if (next <= upTo) {
      warn(gapLine, Rule::EntryMissing, [&] {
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
  std::string name = lines_.name(block);
  // Runs only for entries that NUM reaches, so an unreached section gets its one warning and none
  // about its keys.
  checkKeys(block);
  checkRoot(block, kRootKey);
  const KeyFact* regPath = firstKey(block, kRegPathKey);
  if (!regPath || regPath->valueLength == 0)
    warn(regPath ? regPath->line : block.line, Rule::NoRegPath, [&] {
      return "[" + name + "] " +
             (regPath ? "has an empty REGPATH" : "has no REGPATH") +
             ": the key read is the uninstall key itself, no product's";
    });
  if (!firstKey(block, kRegNameKey))
    warn(block.line, Rule::NoRegName, [&] {
      return "[" + name +
             "] has no REGNAME: the key's default value is "
             "read; write REGNAME= to read it on purpose";
    });
  // 207 characters leave 52 of the 259 for the uninstall key prefix. The collector's length is
  // used because a read value would already be cut.
  if (regPath && regPath->valueLength > kMaxRegPathLength)
    warn(regPath->line, Rule::LongRegPath, [&] {
      return "REGPATH has " + std::to_string(regPath->valueLength) +
             " characters: with the uninstall key prefix the key path "
             "exceeds 259 characters, so the entry never matches";
    });
  const KeyFact* regValue = firstKey(block, kRegValueKey);
  // An empty read covers three cases at once: no REGVALUE, an empty one, and a line without '='.
  // The warning stands on the key's line if there is one, else on the header.
  if (read(name, kRegValueKey).empty()) {
    warn(regValue ? regValue->line : block.line, Rule::EmptyRegValue, [&] {
      std::string valueName = read(name, kRegNameKey);
      return "[" + name + "] " +
             (regValue ? "has an empty REGVALUE" : "has no REGVALUE") +
             ": the entry matches on every machine where the key or its " +
             (valueName.empty() ? std::string("default value")
                                : "value " + quoted(valueName)) +
             " is missing";
    });
  }
}

void ListLinter::lintInstallList() {
  const SectionBlock* counter = lines_.section(SectionRole::Counter);
  const KeyFact* numLine = counter ? firstKey(*counter, kCounterKey) : nullptr;
  // Read even when the section is missing: the text is then empty, the count is 0, and every entry
  // found lies above NUM.
  std::string num = read(kCounterSection, kCounterKey);
  int32_t count = parseDecimal(num.c_str());

  if (!counter) {
    for (const SectionBlock& block : lines_.sections) {
      if (block.role != SectionRole::Entry) continue;
      // One warning at the first entry is enough for the whole list, hence the break. A list with
      // only a history section has no entries to miss and gets none.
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

  // Goes on after a bad NUM, with the number the checks would make of it, so the entries it does
  // reach are still checked.
  for (const ReachedEntry& entry : checkEntryNumbers(counter, numLine, count))
    checkEntry(*entry.block);

  if (const SectionBlock* history = lines_.section(SectionRole::History))
    checkKeys(*history);
  if (counter) checkKeys(*counter);
  lintCommon(SectionRole::Entry);
}

void ListLinter::lintResetList() {
  const SectionBlock* info = lines_.section(SectionRole::Reset);
  // Without the section there are no keys to look at; only the sections of the other kind are left
  // to report.
  if (!info) {
    warn(1, Rule::NoResetSection,
         "the list has no [ResetInfo] section: every key reads as empty");
    lintCommon(SectionRole::Reset);
    return;
  }
  // The keys whose absence matters, with what the check does then. Each missing one gets its own
  // warning on the header's line; the tests further down skip keys that are not there, so none is
  // reported twice.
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
  checkKeys(*info);
  checkRoot(*info, kResetRootKey);

  // "Software\" has 9 characters, so a name of 250 just fits in 259 and one of 251 does not.
  if (const KeyFact* name = firstKey(*info, kResetNameKey);
      name && name->valueLength > kMaxResetNameLength)
    warn(name->line, Rule::LongResetName,
         "name has " + std::to_string(name->valueLength) +
             " characters: Software\\ and name exceed 259 "
             "characters, so the key counts as not opened and "
             "the check gives \"true\"");
  if (const KeyFact* date = firstKey(*info, kResetDateKey)) {
    std::string value = read(kResetSection, kResetDateKey);
    if (!isDateStamp(value))
      warn(date->line, Rule::BadDate,
           "date " + quoted(value) + " is not a YYYYMMDD number: it reads as " +
               std::to_string(parseDecimal(value.c_str())));
  }
  if (const KeyFact* url = firstKey(*info, kResetUrlKey)) {
    // The tests run from the worst case down and only the first that fits warns. The empty value
    // has to be ruled out before back() is called.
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
  lintCommon(SectionRole::Reset);
}

// The sections that a check may read but that this kind of list does not:
// the collector has warned about every other one. Entry stands for the
// install-check list's sections.
void ListLinter::lintCommon(SectionRole readRole) {
  for (const SectionBlock& block : lines_.sections) {
    // A reset list reads its own section alone; an install-check list reads entries, the counter
    // and the history. Sections reported here got no key checks, so this is the one warning about
    // them.
    bool read = readRole == SectionRole::Reset
                    ? block.role == SectionRole::Reset
                    : block.role != SectionRole::Reset;
    if (!read)
      warnings_.add(block.line, Rule::SectionNotRead, Stage::CommonRules, [&] {
        return "section [" + visible(lines_.name(block)) + "] is never read";
      });
  }
}

}  // namespace

ListKind detectKind(const LineCollector& lines, const ListReader& reader) {
  // The fixed names are asked of the reader, but entry names carry any number, so the collector's
  // flag stands for them. An entry that NUM does not reach still counts.
  bool install = reader.hasSection(kCounterSection) ||
                 reader.hasSection(kHistorySection) || lines.hasEntryName;
  bool reset = reader.hasSection(kResetSection);
  // Equal means signs of both kinds or of neither, and neither case tells what the list is for.
  if (install == reset) return ListKind::Unknown;
  return install ? ListKind::Install : ListKind::Reset;
}

LintResult lintList(ListKind kind, LineCollector& lines,
                    const ListReader& reader) {
  ListLinter linter(lines, reader);
  // A list with no content gets this one warning instead of one for each missing section or key.
  // Otherwise, any kind but Install is linted as a reset list, Unknown included.
  if (!lines.hasContent)
    lines.warnings.add(1, Rule::EmptyList, Stage::KindRules, [] {
      return std::string(
          "the list holds no section and no key: every key reads as empty, "
          "so no check finds anything in it");
    });
  else if (kind == ListKind::Install)
    linter.lintInstallList();
  else
    linter.lintResetList();
  // Reports directives still waiting for a line, so it must come before the sink hands over its
  // warnings.
  lines.finish();
  return lines.warnings.finish();
}

}  // namespace quorven::tool
