#include "probes/uninstall_history.h"

#include <string.h>

#include "checklist/fetch.h"
#include "platform/reg_key.h"
#include "plugin/check_run.h"
#include "probes/list_rules.h"
#include "probes/probe_observer.h"
#include "probes/user_profile.h"

namespace quorven {

int32_t todayStamp() {
  char today[kTextSize] = {};
  platform().localDate(today, sizeof today);
  return parseDecimal(today);
}

void probeUninstallHistory(int32_t historyWindow) {
  char productKey[kTextSize] = {};
  char profileKey[kTextSize] = {};
  char historyPath[kTextSize] = {};
  char stored[kTextSize] = {};
  readListKey("HISTORYREG", "PATH", productKey);
  int32_t today = todayStamp();
  findUserProfileKey(profileKey);

  HistoryTrace trace = {productKey, profileKey, historyPath, false,
                        kRegInvalidHandle, kRegInvalidHandle, stored, 0,
                        today, 0, historyWindow, false};
  (void)trace;
  size_t profileLength = strlen(profileKey);
  size_t infixLength = sizeof kHiveUninstallInfix - 1;
  size_t productLength = strlen(productKey);
  // A path cut to fit would name another key: the test does not fire.
  if (profileLength + infixLength + productLength >= kTextSize) {
    trace.historyPathTooLong = true;
    QUORVEN_OBSERVE(onHistory(trace));
    return;
  }
  memcpy(historyPath, profileKey, profileLength);
  memcpy(historyPath + profileLength, kHiveUninstallInfix, infixLength);
  memcpy(historyPath + profileLength + infixLength, productKey,
         productLength + 1);

  RegKey key;
  trace.openResult = key.open(RegRoot::Users, historyPath);
  trace.queryResult = key.readText("uninstall", stored);
  key.close();

  int32_t storedStamp = parseDecimal(stored);
  int64_t difference = int64_t{today} - storedStamp;
  bool fires = difference < historyWindow;
  trace.storedStamp = storedStamp;
  trace.difference = difference;
  trace.fired = fires;
  QUORVEN_OBSERVE(onHistory(trace));
  if (fires) {
    copyText(resultText, "date failed");
    resultFlag = 1;
  }
}

}  // namespace quorven
