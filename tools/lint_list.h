// The lint's second look at a list: as the checks read it. The rules of an
// install-check list (lint_install.cpp), of a reset list (lint_reset.cpp)
// and those of both (lint_list.cpp) read the facts that the LineCollector
// kept and the reader's values. Built for each core.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "checks/list_rules.h"
#include "list/list_reader.h"
#include "tools/lint_lines.h"
#include "tools/tool_core.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

// The kind that the list's sections show; Unknown for neither or both.
ListKind detectKind(const LineCollector& lines, const ListReader& reader);

// The lint of a list read as kind (Install or Reset; Unknown for a list of
// neither kind that holds no section and no key), without the warnings that
// its lint directives silence. Ends lines' lint: call it once.
LintResult lintList(ListKind kind, LineCollector& lines,
                    const ListReader& reader);

class ListLinter {
 public:
  ListLinter(LineCollector& lines, const ListReader& reader)
      : lines_(lines), reader_(reader), warnings_(lines.warnings) {}

  void lintInstallList();  // lint_install.cpp
  void lintResetList();    // lint_reset.cpp

 private:
  // An entry section that NUM reaches.
  struct ReachedEntry {
    const SectionBlock* block;
    int32_t number;
  };

  // The value of key as a read gives it.
  CoreString read(const CoreString& section, const Char* key) const;
  // The first key of a block's role at place (in the order of keysRead),
  // or null.
  static const KeyFact* firstKey(const SectionBlock& block, size_t place) {
    return block.keysRead[place].line ? &block.keysRead[place] : nullptr;
  }
  static const KeyFact* firstKey(const SectionBlock& block, EntryKey key) {
    return firstKey(block, static_cast<size_t>(key));
  }
  static const KeyFact* firstKey(const SectionBlock& block, ResetKey key) {
    return firstKey(block, static_cast<size_t>(key));
  }
  template <class MakeText>
  void warn(Position at, Rule rule, MakeText makeText) {
    warnings_.add(at, rule, Stage::KindRules, makeText);
  }
  void warn(Position at, Rule rule, const std::string& text) {
    warn(at, rule, [&] { return text; });
  }
  void warn(Position at, Rule rule, const char* text) {
    warn(at, rule, [&] { return std::string(text); });
  }
  std::vector<ReachedEntry> checkEntryNumbers(const SectionBlock* counter,
                                              const KeyFact* numLine,
                                              int32_t count);
  void checkEntry(const SectionBlock& block);
  // Keys that no check asks for, repeated keys and values that are cut;
  // the keys at the places in uncut are kept whole or not at all, with
  // rules of their own.
  void checkKeys(const SectionBlock& block, size_t uncut = kNoPlace);
  void checkRoot(const SectionBlock& block, size_t rootPlace);
  void lintCommon(SectionRole readRole);

  static constexpr size_t kNoPlace = static_cast<size_t>(-1);

  LineCollector& lines_;
  const ListReader& reader_;
  WarningSink& warnings_;
};

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
