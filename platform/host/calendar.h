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

QUORVEN_END_NAMESPACE
