// The numbers of a list: NUM and the stored dates as the checks read them
// (leading blanks, a sign, digits up to the first other character, clamped
// to the 32-bit range), and the number of an entry's section.
#include <gtest/gtest.h>

#include <string>

#include "checks/list_rules.h"
#include "platform/host/host_text.h"

namespace quorven {
namespace {

TEST(ListRulesTest, ParseDecimalClampsToThe32BitRange) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {" \t\r\n42", 42},
      {"+7", 7},
      {"-0", 0},
      {"+-1", 0},
      {"12abc", 12},
      {"0042", 42},
      {"20241231", 20241231},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"4294967306", INT32_MAX},  // 2^32 + 10: no wrap to 10
      {"99999999999999999999", INT32_MAX},
      {"-2147483647", -2147483647},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-4294967297", INT32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseDecimal(coreText(c.text).c_str()), c.value) << c.text;
  }
}

TEST(ListRulesTest, ReadEntryNumberTakesOnlyACanonicalPositiveNumber) {
  const struct {
    const char* section;
    bool entry;
    int32_t number;
  } cases[] = {
      {"CHECK1", true, 1},
      {"check12", true, 12},
      {"ChEcK2147483647", true, INT32_MAX},
      {"CHECK2147483648", false, 0},
      {"CHECK4294967297", false, 0},  // 2^32 + 1: no wrap to 1
      {"CHECK0", false, 0},
      {"CHECK01", false, 0},
      {"CHECK+1", false, 0},
      {"CHECK1x", false, 0},
      {"CHECK", false, 0},
      {"CHEC1", false, 0},
  };
  for (const auto& c : cases) {
    int32_t number = -1;
    EXPECT_EQ(readEntryNumber(coreText(c.section).c_str(), &number), c.entry)
        << c.section;
    if (c.entry) {
      EXPECT_EQ(number, c.number) << c.section;
    }
  }
}

}  // namespace
}  // namespace quorven
