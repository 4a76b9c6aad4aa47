// The rules that every kind of list shares, and the lint of a parsed list.
#include "tools/lint_list.h"

#include "tools/cli.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

// The result ends at the buffer's first terminator, so its size() is the length of the text after
// the cut. checkKeys counts on that.
CoreString ListLinter::read(const CoreString& section, const Char* key) const {
  Char buffer[kTextSize] = {};
  reader_.read(section.c_str(), key, buffer);
  return buffer;
}

// The notes of a block are one run of the shared vector. With firstNote 4, repeats 2 and unread 1
// the loop takes notes[4] to notes[6], repeats and unread keys mixed, and firstLine tells them
// apart.
void ListLinter::checkKeys(const SectionBlock& block, size_t uncut) {
  const CoreString section = lines_.coreName(block);
  const std::string shownSection = lines_.name(block);
  size_t count = 0;
  const Char* const* known = keysRead(block.role, &count);
  const KeyNote* notes = lines_.notes.data() + block.firstNote;
  for (uint32_t i = 0; i < block.repeats + block.unread; ++i) {
    const KeyNote& note = notes[i];
    if (note.firstLine != 0) {
      warn(note.at(), Rule::RepeatedKey, [&] {
        return "key " + visible(lines_.name(note)) + " repeats line " +
               std::to_string(note.firstLine) + " in [" +
               visible(shownSection) + "]: only the first counts";
      });
      continue;
    }
    // The known names are joined inside the callable, so the work is done only if the sink asks
    // for the text.
    warn(note.at(), Rule::KeyNotRead, [&] {
      std::string names;
      for (size_t k = 0; k < count; ++k)
        names += (names.empty() ? "" : ", ") + hostText(known[k]);
      return "key " + visible(lines_.name(note)) + " in [" + shownSection +
             "] is never read (the checks read " + names + ")";
    });
  }
  // The collector keeps a bounded number of notes, so the rest reach the sink as bare counts.
  warnings_.addLeftOut(Rule::RepeatedKey, block.repeatsLeftOut);
  warnings_.addLeftOut(Rule::KeyNotRead, block.unreadLeftOut);
  for (size_t k = 0; k < count; ++k) {
    const KeyFact& key = block.keysRead[k];
    if (!key.line || !key.hasEquals || k == uncut) continue;
    // A read is the value cut, or the value itself.
    const size_t readLength = read(section, known[k]).size();
    // valueLength was taken before the cut and readLength after it. A value of 300 characters that
    // reads as 259 differs and warns; one that fits gives equal lengths.
    if (readLength != key.valueLength)
      warn(key.valueAt(), Rule::ValueCut, [&] {
        return "the value of " + visible(lines_.name(key, known[k])) +
               " has " + std::to_string(key.valueLength) +
               " characters: it is read as its first " +
               std::to_string(readLength);
      });
  }
}

// The checks compare the root text with "HKLM" alone: a text that is
// neither it nor "HKCU" selects the user root whatever it says.
void ListLinter::checkRoot(const SectionBlock& block, size_t rootPlace) {
  // An absent key gets no warning here. One that is present but empty goes on: it reads as "",
  // which is neither root, and valueAt() then points at the key itself.
  const KeyFact* key = firstKey(block, rootPlace);
  if (!key) return;
  size_t count = 0;
  const Char* keyName = keysRead(block.role, &count)[rootPlace];
  const CoreString value = read(lines_.coreName(block), keyName);
  if (value == QUORVEN_TEXT("HKLM") || value == QUORVEN_TEXT("HKCU")) return;
  const std::string text = hostText(value.c_str());
  std::string shown = hostText(keyName) + " " + quoted(text);
  // This test picks only the wording. The rule and the position are the same in both branches.
  if (looksLikeMachineRoot(text))
    warn(key->valueAt(), Rule::RootNotWritten,
         shown +
             " selects HKEY_CURRENT_USER: only HKLM, in capitals "
             "and nothing else, selects HKEY_LOCAL_MACHINE");
  else
    warn(key->valueAt(), Rule::RootNotWritten,
         shown +
             " selects HKEY_CURRENT_USER, as every text but HKLM does: "
             "write HKCU for it, or HKLM for HKEY_LOCAL_MACHINE");
}

// The sections that a check may read but that this kind of list does not:
// the collector has warned about every other one. Entry stands for the
// install-check list's sections.
void ListLinter::lintCommon(SectionRole readRole) {
  // A reset list reads the Reset section alone, and an install-check list reads everything kept
  // except that one. So an entry section in a reset list warns here, as does a reset section in an
  // install-check list.
  for (const SectionBlock& block : lines_.sections) {
    bool read = readRole == SectionRole::Reset
                    ? block.role == SectionRole::Reset
                    : block.role != SectionRole::Reset;
    if (!read)
      warnings_.add(block.at(), Rule::SectionNotRead, Stage::CommonRules, [&] {
        return "section [" + visible(lines_.name(block)) + "] is never read";
      });
  }
}

// One sign of a kind is enough, and hasEntryName counts even a repeated header. Equal flags mean
// neither kind or both at once, and both cases give Unknown.
ListKind detectKind(const LineCollector& lines, const ListReader& reader) {
  bool install = reader.hasSection(kCounterSection) ||
                 reader.hasSection(kHistorySection) || lines.hasEntryName;
  bool reset = reader.hasSection(kResetSection);
  if (install == reset) return ListKind::Unknown;
  return install ? ListKind::Install : ListKind::Reset;
}

LintResult lintList(ListKind kind, LineCollector& lines,
                    const ListReader& reader) {
  ListLinter linter(lines, reader);
  // Emptiness is tested before kind, which is how a list of Unknown kind is handled. Past this
  // branch, whatever is not Install gets the reset rules.
  if (!lines.hasContent)
    lines.warnings.add({1, 1}, Rule::EmptyList, Stage::KindRules, [] {
      return std::string(
          "the list holds no section and no key: every key reads as empty, "
          "so no check finds anything in it");
    });
  else if (kind == ListKind::Install)
    linter.lintInstallList();
  else
    linter.lintResetList();
  // Directives still waiting for a line are dealt with here, so this must come before the sink's
  // own finish(), which makes the result.
  lines.finish();
  return lines.warnings.finish();
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
