// Dates written YYYYMMDD, as the checks compare them.
#pragma once

#include <string>

namespace quorven {

// True when text is eight digits that name a day of the Gregorian calendar,
// from 00010101 on (there is no year 0).
bool isDateStamp(const std::string& text);

}  // namespace quorven
