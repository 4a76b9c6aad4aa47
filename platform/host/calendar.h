// Dates written YYYYMMDD, as the checks compare them.
#pragma once

#include <string>

#include "platform/text.h"

// In the namespace of each flavour's core, as the rest of the back end:
// one program may hold both.
QUORVEN_BEGIN_NAMESPACE

// True when text is eight digits that name a day of the Gregorian calendar,
// from 00010101 on (there is no year 0).
bool isDateStamp(const std::string& text);

// For eight digits that name no day, the part that is wrong, the first of
// year, month and day: "there is no year 0", "there is no month 13",
// "there is no day 00", "April has 30 days, not 31", "February 2023 has 28
// days, not 29". Empty for a date stamp and for text that is not eight
// digits.
std::string whyNoDay(const std::string& text);

QUORVEN_END_NAMESPACE
