// What one `quorven run` saw: the call, the events the check reported, its
// outcome, the boxes shown and the strings left on the stack. The events
// are kept as the core defines them; both reports read their fields. This
// and the reports are built once for each core (cmake/Host.cmake), each
// time in a namespace of its own; the texts they give out are host texts
// (platform/host/host_text.h), UTF-8 from the Unicode core.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "checks/check_events.h"
#include "checks/check_outcome.h"
#include "checks/checks.h"
#include "platform/host/host_text.h"
#include "platform/host/memory_registry.h"
#include "tools/lint_rule_table.h"
#include "tools/run_call.h"
#include "tools/tool_core.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

// An entry probed, or a run of numbers without sections, in the order the
// check reported them.
using EntryStep = std::variant<EntryEvent, MissingEntriesEvent>;

// A message box as the check showed it: its text as the core's own, every
// unit kept (a lone surrogate too), and the caption and style it got.
struct ShownBox {
  CoreString text;
  std::string caption;
  uint32_t style;
};

// The call as the command line asked for it (RunCall), and as it was made.
struct RunRecord : RunCall {
  CheckKind kind = CheckKind::InstalledSoftware;
  std::string url;  // as pushed
  std::string tempDir;
  // The Windows the run stands for (32 or 64, windowsOfRun), and whether it
  // was taken for 32-bit only because the registry has one view; the
  // machine's registry views, and the view that the opens of HKLM\Software
  // take: 32 or 64, or 0 on 32-bit Windows, which has one.
  int windowsBits = 32;
  bool windowsAssumed = false;
  RegistryViews views = RegistryViews::None;
  int machineView = 0;
  bool urlCut = false;      // the URL was longer than stringSize - 1
  bool urlTooLong = false;  // the URL does not fit the plug-in's 260 characters

  // What the check reported; it reports the fetch on every run.
  ListFetchEvent fetch = {};
  std::optional<CounterEvent> counter;
  std::vector<EntryStep> entries;
  std::vector<ProfileCandidateEvent> candidates;
  std::optional<ProfileEnumerationEndEvent> enumerationEnd;
  std::optional<HistoryEvent> history;
  std::optional<ResetEvent> reset;
  CheckOutcome outcome = {};
  // The kind of list that the fetched list's sections show, as the lint
  // tells it; Unknown when it was not fetched or shows neither or both.
  ListKind listKind = ListKind::Unknown;

  // What the installer gets, texts as the core's own.
  std::vector<ShownBox> boxes;
  std::vector<CoreString> pops;  // top first
};

// Keeps each event of a check in a RunRecord.
class EventRecorder final : public CheckEvents {
 public:
  explicit EventRecorder(RunRecord* record) : record_(record) {}

  void onListFetch(const ListFetchEvent& event) override;
  void onCounter(const CounterEvent& event) override;
  void onEntry(const EntryEvent& event) override;
  void onMissingEntries(const MissingEntriesEvent& event) override;
  void onProfileCandidate(const ProfileCandidateEvent& event) override;
  void onProfileEnumerationEnd(const ProfileEnumerationEndEvent& event) override;
  void onHistory(const HistoryEvent& event) override;
  void onReset(const ResetEvent& event) override;

 private:
  RunRecord* record_;
};

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
