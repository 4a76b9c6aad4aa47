// Date stamps: which texts name a day, and for eight digits that do not,
// the part that is wrong.
#include "platform/host/calendar.h"

#include <string>

#include <gtest/gtest.h>

namespace quorven {
namespace {

TEST(CalendarTest, TellsWhichPartOfADateIsWrong) {
  struct Case {
    const char* text;
    const char* why;  // "" for a day of the calendar
  };
  const Case cases[] = {
      {"20240229", ""},  // a leap year
      {"20000229", ""},  // divisible by 400
      {"00010101", ""},  // the first day
      {"99991231", ""},
      {"00000101", "there is no year 0"},
      {"00001301", "there is no year 0"},  // the year is named first
      {"20241301", "there is no month 13"},
      {"20240001", "there is no month 00"},
      {"20240100", "there is no day 00"},
      {"20240132", "January has 31 days, not 32"},
      {"20240431", "April has 30 days, not 31"},
      {"20241232", "December has 31 days, not 32"},
      {"20240230", "February 2024 has 29 days, not 30"},
      {"20230229", "February 2023 has 28 days, not 29"},
      {"19000229", "February 1900 has 28 days, not 29"},  // divisible by 100
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whyNoDay(c.text), c.why) << c.text;
    EXPECT_EQ(isDateStamp(c.text), *c.why == '\0') << c.text;
  }
}

// Text that is not eight digits is no stamp, and has no part to name.
TEST(CalendarTest, NamesNoPartOfTextThatIsNotEightDigits) {
  for (const char* text : {"", "2024021", "202402011", "2024-02-01",
                           "2024020a", " 20240201", "+2024020"}) {
    EXPECT_FALSE(isDateStamp(text)) << text;
    EXPECT_EQ(whyNoDay(text), "") << text;
  }
}

}  // namespace
}  // namespace quorven
