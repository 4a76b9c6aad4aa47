// Was the product uninstalled recently, by the date stamp in its user
// hive's uninstall key?
#pragma once

#include <stdint.h>

namespace quorven {

constexpr int32_t kLongHistoryWindow = 100;  // QUORVEN2
constexpr int32_t kShortHistoryWindow = 15;  // QUORVEN3

// Today's local date as the number YYYYMMDD; 0 when it cannot be had.
int32_t todayStamp();

// Sets resultText to "date failed" and resultFlag to 1 when the stamp in
// the value "uninstall" of the history key lies less than historyWindow
// below today's stamp; otherwise changes nothing.
void probeUninstallHistory(int32_t historyWindow);

}  // namespace quorven
