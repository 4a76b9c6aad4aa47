// What a check reports, step by step, for tools that explain a verdict.
// One definition of each event: the probes fill these records as they work
// (their texts are the probes' own buffers), and the tool's text and JSON
// reports read the same fields. The DLL is built without events: there the
// reports compile to nothing, as does the list reader's observer.
#pragma once

#include <stdint.h>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// Why a list was not fetched.
enum class FetchFailure : uint8_t {
  None,
  NoListPath,  // no temporary directory, no room in it for the path, or
               // no new folder of the call's own could be made there
  NoUrl,       // nothing popped, or a URL too long to take whole
  Download,    // the download itself failed: download says why
};

struct ListFetchEvent {
  Char listPath[kTextSize];  // as composed; empty when it could not be
  bool fetched;
  FetchFailure failure;
  DownloadResult download;  // the back end's result, with Download
};

struct CounterEvent {
  Char text[kTextSize];  // NUM as read
  int32_t count;
};

// One check entry read and probed.
struct EntryEvent {
  int32_t number;
  Char section[kTextSize];
  bool sectionPresent;
  Char rootText[kTextSize];
  RegRoot root;
  Char regPath[kTextSize];
  Char keyPath[kTextSize];  // empty when the path did not fit
  bool keyPathTooLong;
  Char valueName[kTextSize];
  long openResult;   // kRegInvalidHandle when no open was made
  long queryResult;  // kRegInvalidHandle without a key
  Char found[kTextSize];  // the value as compared
  Char expected[kTextSize];
  bool matched;
};

// Entries first..last have no section: they read as the empty entry that
// was probed once (or is probed next) in their place.
struct MissingEntriesEvent {
  int32_t first;
  int32_t last;
};

struct ProfileCandidateEvent {
  uint32_t index;
  Char name[kTextSize];
  bool qualifies;
};

struct ProfileEnumerationEndEvent {
  uint32_t index;
  long result;
};

struct HistoryEvent {
  Char productKey[kTextSize];  // PATH of HISTORYREG
  Char profileKey[kTextSize];
  Char historyPath[kTextSize];  // empty when the path did not fit
  bool historyPathTooLong;
  long openResult;
  long queryResult;
  Char stored[kTextSize];
  int32_t storedStamp;
  int32_t todayStamp;
  int64_t difference;
  int32_t window;
  bool fired;
};

struct ResetEvent {
  Char rootText[kTextSize];
  RegRoot root;
  Char name[kTextSize];
  Char valueName[kTextSize];
  Char date[kTextSize];
  Char url[kTextSize];
  Char keyPath[kTextSize];  // empty when the path did not fit
  bool keyPathTooLong;
  long openResult;
  long queryResult;
  Char stored[kTextSize];
  int32_t storedStamp;
  int32_t listStamp;
  bool offered;
};

class CheckEvents {
 public:
  virtual void onListFetch(const ListFetchEvent& event) = 0;
  virtual void onCounter(const CounterEvent& event) = 0;
  virtual void onEntry(const EntryEvent& event) = 0;
  virtual void onMissingEntries(const MissingEntriesEvent& event) = 0;
  virtual void onProfileCandidate(const ProfileCandidateEvent& event) = 0;
  virtual void onProfileEnumerationEnd(
      const ProfileEnumerationEndEvent& event) = 0;
  virtual void onHistory(const HistoryEvent& event) = 0;
  virtual void onReset(const ResetEvent& event) = 0;

 protected:
  ~CheckEvents() = default;
};

// Reports an event to a sink that may be null: QUORVEN_REPORT(events,
// onEntry(entry)).
#if defined(QUORVEN_WITHOUT_EVENTS)
#define QUORVEN_REPORT(sink, call) \
  do {                             \
  } while (0)
#else
#define QUORVEN_REPORT(sink, call) \
  do {                             \
    if (sink) (sink)->call;        \
  } while (0)
#endif

QUORVEN_END_NAMESPACE
