// What each export checks: its list, probe, fetch-failure outcome and
// diagnostics.
#pragma once

#include "checks/check_run.h"

QUORVEN_BEGIN_NAMESPACE

constexpr int32_t kLongHistoryWindow = 100;  // QUORVEN2
constexpr int32_t kShortHistoryWindow = 15;  // QUORVEN3

// The checks of QUORVEN, QUORVEN2, QUORVEN3 and QUORVEN4, in this order.
enum class CheckKind : uint8_t {
  InstalledSoftware,
  LongHistory,
  ShortHistory,
  ResetOffer
};
extern const CheckPlan kCheckPlans[4];
inline const CheckPlan& planOf(CheckKind kind) {
  return kCheckPlans[static_cast<int>(kind)];
}

QUORVEN_END_NAMESPACE
