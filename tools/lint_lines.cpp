#include "tools/lint_lines.h"

#include <string.h>

#include <algorithm>

#include "tools/cli.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

namespace {

const Char* const kCounterKeys[] = {kCounterKey};
const Char* const kHistoryKeys[] = {kHistoryKey};

// A directive's text without the list's blanks at either end.
std::string trimmed(const std::string& text) {
  auto blank = [](char c) { return isListBlank(static_cast<unsigned char>(c)); };
  size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool isCommentLike(const Char* text, size_t length) {
  return length > 0 && (text[0] == ';' || text[0] == '#');
}

bool allDigits(const Char* text, size_t length) {
  if (length == 0) return false;
  for (size_t i = 0; i < length; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Gives take() the rule of each code in a directive's list ("Q003, Q107"),
// and warns at the directive about each code that names no rule.
template <class Take>
void readCodes(WarningSink& warnings, Position at, const std::string& codes,
               Take take) {
  size_t start = 0;
  while (start <= codes.size()) {
    size_t comma = std::min(codes.find(',', start), codes.size());
    std::string code = trimmed(codes.substr(start, comma - start));
    start = comma + 1;
    if (const LintRule* rule = findLintRule(code))
      take(rule->rule);
    else
      warnings.add(at, Rule::BadDirective, Stage::Directives, [&] {
        return "quorven-lint: " + unknownCodeText(code);
      });
  }
}

}  // namespace

const Char* const* keysRead(SectionRole role, size_t* count) {
  switch (role) {
    case SectionRole::Entry:
      *count = kEntryKeyCount;
      return kEntryKeys;
    case SectionRole::Counter:
      *count = 1;
      return kCounterKeys;
    case SectionRole::History:
      *count = 1;
      return kHistoryKeys;
    case SectionRole::Reset:
      *count = kResetKeyCount;
      return kResetKeys;
    default:
      *count = 0;
      return nullptr;
  }
}

// A name from the reader against one the rules know, as reads compare them.
bool LineCollector::sameName(const Char* name, size_t length,
                             const Char* known) const {
  return reader_.compareNames(name, length, known, textLength(known)) == 0;
}

// The entry word and digits alone, in any letter case: a section that its
// author meant as a check entry. Only the names readEntryNumber takes are
// entries; the others have leading zeros or a number beyond any NUM.
SectionRole LineCollector::roleOf(const Char* name, size_t length) const {
  const size_t word = textLength(kEntryWord);
  if (length > word && reader_.compareNames(name, word, kEntryWord, word) == 0 &&
      allDigits(name + word, length - word))
    return SectionRole::Entry;
  if (sameName(name, length, kCounterSection)) return SectionRole::Counter;
  if (sameName(name, length, kHistorySection)) return SectionRole::History;
  if (sameName(name, length, kResetSection)) return SectionRole::Reset;
  return SectionRole::Other;
}

// A line that is no comment: the directives before it name it.
void LineCollector::startContentLine(int line) {
  hasContent = true;
  for (const auto& [directive, codes] : pending_)
    readCodes(warnings, directive, codes,
              [&](Rule rule) { warnings.silenceLine(line, rule); });
  pending_.clear();
}

// A comment "; quorven-lint: disable=CODE,..." silences the rules named for
// the next line that is no comment, "disable-file=" for the whole list.
void LineCollector::takeComment(Position at, const std::string& text) {
  static const char kMarker[] = "quorven-lint:";
  std::string body = trimmed(text.substr(1));
  if (body.compare(0, sizeof kMarker - 1, kMarker) != 0) return;
  std::string directive = trimmed(body.substr(sizeof kMarker - 1));
  size_t equals = directive.find('=');
  std::string verb = trimmed(directive.substr(0, equals));
  if (equals == std::string::npos ||
      (verb != "disable" && verb != "disable-file")) {
    warnings.add(at, Rule::BadDirective, Stage::Directives, [] {
      return std::string(
          "this quorven-lint comment is no directive: write \"; "
          "quorven-lint: disable=CODE\" or \"disable-file=CODE\"");
    });
    return;
  }
  std::string codes = directive.substr(equals + 1);
  if (verb == "disable") {
    pending_.emplace_back(at, codes);
    return;
  }
  readCodes(warnings, at, codes,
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

void LineCollector::onSection(int line, int column, const Char* name,
                              size_t length) {
  startContentLine(line);
  const Position at{line, column};
  inSection_ = true;
  watching_ = false;
  keyNames_.clear();
  SectionRole role = roleOf(name, length);
  if (role == SectionRole::Entry) hasEntryName = true;
  if (int first = sectionNames_.firstLine(name, length, line)) {
    warnings.add(at, Rule::RepeatedSection, Stage::CommonRules, [&] {
      return "section [" + visible(hostText(name, length)) +
             "] repeats the one on line " + std::to_string(first) +
             ": its keys are never read";
    });
    return;
  }
  if (role == SectionRole::Other) {
    warnings.add(at, Rule::SectionNotRead, Stage::CommonRules, [&] {
      return "section [" + visible(hostText(name, length)) + "] is never read";
    });
    return;
  }
  SectionBlock block{};
  block.line = line;
  block.column = column;
  block.name = static_cast<uint32_t>(names.size());
  block.nameLength = static_cast<uint32_t>(length);
  block.role = role;
  block.firstNote = static_cast<uint32_t>(notes.size());
  names.append(name, length);
  if (role != SectionRole::Entry)
    special_[static_cast<size_t>(role)] = static_cast<int>(sections.size());
  sections.push_back(block);
  watching_ = true;
}

std::string LineCollector::name(const KeyFact& key,
                                const Char* knownName) const {
  auto found = std::lower_bound(
      respelt.begin(), respelt.end(), key.line,
      [](const std::pair<int, uint32_t>& spelling, int line) {
        return spelling.first < line;
      });
  if (found == respelt.end() || found->first != key.line)
    return hostText(knownName);
  return hostText(names.data() + found->second, textLength(knownName));
}

const SectionBlock* LineCollector::section(SectionRole role) const {
  int index = special_[static_cast<size_t>(role)];
  return index < 0 ? nullptr : &sections[index];
}

void LineCollector::note(SectionBlock& block, Position at, int firstLine,
                         const Char* name, size_t length) {
  bool repeat = firstLine != 0;
  if (warnings.silenced(at.line, repeat ? Rule::RepeatedKey : Rule::KeyNotRead))
    return;
  uint32_t& noted = repeat ? block.repeats : block.unread;
  if (noted == kShownWarningsPerCode) {
    ++(repeat ? block.repeatsLeftOut : block.unreadLeftOut);
    return;
  }
  ++noted;
  notes.push_back({at.line, at.column, firstLine, static_cast<uint32_t>(names.size()),
                   static_cast<uint32_t>(length)});
  names.append(name, length);
}

// A key of the section that takes keys, or one before any section.
void LineCollector::takeKey(Position at, int valueColumn, const Char* name,
                            size_t length, size_t valueLength, bool hasEquals) {
  if (!inSection_) {
    if (hasEquals)
      warnings.add(at, Rule::KeyNotRead, Stage::CommonRules, [&] {
        return "key " + visible(hostText(name, length)) +
               " stands before any section: it is never read";
      });
    return;
  }
  if (!watching_) return;
  SectionBlock& block = sections.back();
  size_t count = 0;
  const Char* const* known = keysRead(block.role, &count);
  for (size_t i = 0; i < count; ++i) {
    if (!sameName(name, length, known[i])) continue;
    KeyFact& fact = block.keysRead[i];
    if (fact.line == 0) {
      fact.line = at.line;
      fact.column = at.column;
      fact.valueColumn = valueColumn;
      fact.valueLength = static_cast<uint32_t>(valueLength);
      fact.hasEquals = hasEquals;
      if (memcmp(name, known[i], length * sizeof(Char)) != 0) {
        respelt.emplace_back(at.line, static_cast<uint32_t>(names.size()));
        names.append(name, length);
      }
    } else
      note(block, at, fact.line, name, length);
    return;
  }
  if (int first = keyNames_.firstLine(name, length, at.line))
    note(block, at, first, name, length);
  else if (hasEquals)
    note(block, at, 0, name, length);
}

void LineCollector::onKey(int line, int column, const Char* name,
                          size_t nameLength, int valueColumn, const Char* value,
                          size_t valueLength) {
  // The reader knows no comments, but a line that starts with ';' or '#'
  // is one to its author, and as a key it has a name no check asks for.
  if (isCommentLike(name, nameLength)) {
    takeComment({line, column},
                hostText(name, nameLength) + "=" + hostText(value, valueLength));
    return;
  }
  startContentLine(line);
  takeKey({line, column}, valueColumn, name, nameLength, valueLength, true);
}

// A line without '=' is a key with the empty value, which hides later keys
// of its name.
void LineCollector::onOtherLine(int line, int column, const Char* text,
                                size_t length) {
  if (isCommentLike(text, length)) {
    takeComment({line, column}, hostText(text, length));
    return;
  }
  startContentLine(line);
  warnings.add({line, column}, Rule::NotAKey, Stage::CommonRules, [&] {
    if (text[0] == '[')
      return std::string(
          "this line has no closing ']': it is not a section header");
    return "this line has no '=': it reads as the key " +
           quoted(hostText(text, length)) + " with an empty value";
  });
  takeKey({line, column}, column, text, length, 0, false);
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
