#include "platform/host/calendar.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

const char* const kMonthNames[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

bool isEightDigits(const std::string& text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string whyNoDay(const std::string& text) {
  if (!isEightDigits(text)) return "";
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(4, 2));
  const int day = std::stoi(text.substr(6, 2));
  if (year < 1) return "there is no year 0";
  if (month < 1 || month > 12) return "there is no month " + text.substr(4, 2);
  if (day < 1) return "there is no day 00";
  const int days = daysInMonth(year, month);
  if (day <= days) return "";
  // February's length depends on the year: name it.
  return std::string(kMonthNames[month - 1]) +
         (month == 2 ? " " + text.substr(0, 4) : "") + " has " +
         std::to_string(days) + " days, not " + std::to_string(day);
}

bool isDateStamp(const std::string& text) {
  return isEightDigits(text) && whyNoDay(text).empty();
}

QUORVEN_END_NAMESPACE
