#include "checks/uninstall_history.h"

#include "checks/list_rules.h"
#include "checks/user_profile.h"
#include "platform/reg_key.h"

QUORVEN_BEGIN_NAMESPACE

int32_t todayStamp(Clock& clock) {
  Char today[kTextSize] = {};
  clock.localDate(today, kTextSize);
  return parseDecimal(today);
}

void probeUninstallHistory(const ProbeContext& context, int32_t historyWindow,
                           CheckOutcome* outcome) {
  const CheckServices& services = context.services;
  HistoryEvent history = {};
  context.list.read(kHistorySection, kHistoryKey, history.productKey);
  history.todayStamp = todayStamp(services.clock);
  findUserProfileKey(services, history.profileKey);
  history.window = historyWindow;
  history.openResult = kRegInvalidHandle;
  history.queryResult = kRegInvalidHandle;

  history.historyPathTooLong =
      !joinText(history.historyPath, history.profileKey, kHiveUninstallInfix,
                history.productKey);
  if (!history.historyPathTooLong) {
    RegKey key(services.registry, context.request.registryView);
    history.openResult = key.open(RegRoot::Users, history.historyPath);
    history.queryResult = key.readText(kHistoryValueName, history.stored);
    key.close();
    history.storedStamp = parseDecimal(history.stored);
    history.difference = int64_t{history.todayStamp} - history.storedStamp;
    history.fired = history.difference < historyWindow;
  }
  QUORVEN_REPORT(services.events, onHistory(history));
  if (history.fired) {
    outcome->verdict = Verdict::RecentlyRemoved;
    reportText(outcome, kDateFailedText);
  }
}

QUORVEN_END_NAMESPACE
