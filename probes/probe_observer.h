// What the probes saw, step by step, for tools that explain a verdict.
// The DLL is built without it: there the calls compile to nothing.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace quorven {

struct EntryTrace {
  int32_t number;
  const char* section;
  bool sectionPresent;
  const char* rootText;
  RegRoot root;
  const char* keyPath;    // empty when the path did not fit
  bool keyPathTooLong;
  const char* valueName;
  long openResult;        // of the open; not made when the path did not fit
  long queryResult;       // of the query; kRegInvalidHandle without a key
  const char* found;      // the value as compared
  const char* expected;
  bool matched;
};

struct HistoryTrace {
  const char* productKey;  // PATH of HISTORYREG
  const char* profileKey;
  const char* historyPath;  // empty when the path did not fit
  bool historyPathTooLong;
  long openResult;
  long queryResult;
  const char* stored;
  int32_t storedStamp;
  int32_t todayStamp;
  int64_t difference;
  int32_t window;
  bool fired;
};

struct ResetTrace {
  const char* rootText;
  RegRoot root;
  const char* name;
  const char* valueName;
  const char* date;
  const char* url;
  const char* keyPath;  // empty when the path did not fit
  bool keyPathTooLong;
  long openResult;
  long queryResult;
  const char* stored;
  int32_t storedStamp;
  int32_t listStamp;
  bool offered;
};

class ProbeObserver {
 public:
  virtual void onCounter(const char* text, int32_t count) = 0;
  virtual void onEntry(const EntryTrace& entry) = 0;
  // Entries first..last have no section: they read as the empty entry
  // that was probed once (or is probed next) in their place.
  virtual void onMissingEntries(int32_t first, int32_t last) = 0;
  virtual void onProfileCandidate(uint32_t index, const char* name,
                                  bool qualifies) = 0;
  virtual void onProfileEnumerationEnd(uint32_t index, long result) = 0;
  virtual void onHistory(const HistoryTrace& history) = 0;
  virtual void onReset(const ResetTrace& reset) = 0;

 protected:
  ~ProbeObserver() = default;
};

#if defined(QUORVEN_WITHOUT_OBSERVER)
#define QUORVEN_OBSERVE(call) \
  do {                        \
  } while (0)
#else
extern ProbeObserver* probeObserver;
#define QUORVEN_OBSERVE(call)                       \
  do {                                              \
    if (::quorven::probeObserver) ::quorven::probeObserver->call; \
  } while (0)
#endif

}  // namespace quorven
