// What one `quorven run` saw: the call, each step the probes reported, the
// boxes shown and the strings left on the stack.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/host_platform.h"
#include "probes/probe_observer.h"

namespace quorven::tool {

struct EntryStep {
  // A run of entry numbers without sections (first..last), reported
  // before the empty entry that stands for them is probed, if it is.
  bool missingRange = false;
  int32_t first = 0;
  int32_t last = 0;

  int32_t number = 0;
  std::string section;
  bool sectionPresent = false;
  std::string rootText;
  RegRoot root = RegRoot::CurrentUser;
  std::string keyPath;
  bool keyPathTooLong = false;
  std::string valueName;
  long openResult = 0;
  long queryResult = 0;
  std::string found;
  std::string expected;
  bool matched = false;
};

struct ProfileCandidate {
  uint32_t index;
  std::string name;
  bool qualifies;
};

struct HistoryStep {
  std::string productKey;
  std::string profileKey;
  std::string historyPath;
  bool historyPathTooLong = false;
  long openResult = 0;
  long queryResult = 0;
  std::string stored;
  int32_t storedStamp = 0;
  int32_t todayStamp = 0;
  int64_t difference = 0;
  int32_t window = 0;
  bool fired = false;
};

struct ResetStep {
  std::string rootText;
  RegRoot root = RegRoot::CurrentUser;
  std::string name;
  std::string valueName;
  std::string date;
  std::string url;
  std::string keyPath;
  bool keyPathTooLong = false;
  long openResult = 0;
  long queryResult = 0;
  std::string stored;
  int32_t storedStamp = 0;
  int32_t listStamp = 0;
  bool offered = false;
};

struct RunRecord {
  // The call.
  std::string exportName;
  std::string list;  // as given on the command line
  std::string url;   // as pushed
  int32_t stringSize = 1024;
  bool silent = false;
  std::vector<std::string> registryFiles;
  std::string today;  // as set, or empty for the real date
  std::string tempDir;
  bool urlCut = false;      // the URL was longer than stringSize - 1
  bool urlTooLong = false;  // the URL does not fit the plug-in's 260 bytes

  // The fetch, as the core left it.
  std::string listPath;
  bool fetched = false;

  // The probes' steps.
  bool counterSeen = false;
  std::string counterText;
  int32_t count = 0;
  std::vector<EntryStep> entries;
  std::vector<ProfileCandidate> candidates;
  bool enumerationEnded = false;
  uint32_t enumerationEndIndex = 0;
  long enumerationEndResult = 0;
  bool historySeen = false;
  HistoryStep history;
  bool resetSeen = false;
  ResetStep reset;

  // What the installer gets.
  std::vector<RecordedMessage> boxes;
  std::vector<std::string> pops;  // top first
};

// Copies what the probes report into a RunRecord.
class TraceRecorder final : public ProbeObserver {
 public:
  explicit TraceRecorder(RunRecord* record) : record_(record) {}

  void onCounter(const char* text, int32_t count) override;
  void onEntry(const EntryTrace& entry) override;
  void onMissingEntries(int32_t first, int32_t last) override;
  void onProfileCandidate(uint32_t index, const char* name,
                          bool qualifies) override;
  void onProfileEnumerationEnd(uint32_t index, long result) override;
  void onHistory(const HistoryTrace& history) override;
  void onReset(const ResetTrace& reset) override;

 private:
  RunRecord* record_;
};

// The explanation of --trace, as lines of text.
void printTrace(const RunRecord& record, FILE* out);
// The document of --json.
std::string runJson(const RunRecord& record);
// What the installer gets, as `run` prints it without --trace or --json.
void printResult(const RunRecord& record, FILE* out);

}  // namespace quorven::tool
