// Was the product uninstalled recently, by the date stamp in its user
// hive's uninstall key?
#pragma once

#include <stdint.h>

#include "checks/check_run.h"
#include "platform/clock.h"

QUORVEN_BEGIN_NAMESPACE

// Today's local date as the number YYYYMMDD; 0 when it cannot be had.
int32_t todayStamp(Clock& clock);

// When the stamp in the value "uninstall" of the history key lies less than
// historyWindow below today's stamp, makes the verdict RecentlyRemoved,
// reporting "date failed"; otherwise changes nothing.
void probeUninstallHistory(const ProbeContext& context, int32_t historyWindow,
                           CheckOutcome* outcome);

QUORVEN_END_NAMESPACE
