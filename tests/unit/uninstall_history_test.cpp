// The uninstall-history checks QUORVEN2 and QUORVEN3 and the choice of the
// user hive they read.
#include <string>
#include <vector>

#include "check_harness.h"
#include "checks/user_profile.h"

namespace quorven {
namespace {

// The history tests fill a fake registry and clock, write a small list file and compare the string
// that the check leaves on the stack. The dates are subtracted as plain numbers, today minus
// stamp: QUORVEN2 answers "date failed" below 100 and QUORVEN3 below 15, otherwise both answer
// "true". A stamp stored under kUser also creates the hive in which the checks find it. The
// profile tests call findUserProfileKey directly on lists of hive names, and the last one runs a
// whole check against two competing users.
const char kUser[] = "S-1-5-21-11-22-33-1001";

std::string historyKey(const std::string& profile, const std::string& product) {
  return "HKEY_USERS\\" + profile +
         "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
}

// CHECK1 asks for Editor at version 1.0. Unless a test stores that version, the entry does not
// match and the check goes on to the history. The product goes only into the history path, so
// historyList("Other") still looks for an installed Editor.
std::string historyList(const std::string& product) {
  return "[COUNTER]\nNUM=1\n[CHECK1]\nHKEY=HKLM\nREGPATH=Editor\n"
         "REGNAME=DisplayVersion\nREGVALUE=1.0\n[HISTORYREG]\nPATH=" +
         product + "\n";
}

class UninstallHistoryTest : public CheckTest {
 protected:
  // Expects exactly one string back. The size check does not stop the test, so an empty result
  // becomes a marker that no expected answer equals, instead of an access past the end.
  std::string run(CheckKind check, const std::string& listText) {
    std::vector<std::string> popped =
        call(check, writeList("source.ini", listText));
    EXPECT_EQ(popped.size(), 1u);
    return popped.empty() ? "<nothing>" : popped[0];
  }
  void storeStamp(const std::string& text) {
    host_.registry().setString(historyKey(kUser, "Editor"), "uninstall", text);
  }
};

// The windows count numbers, not days: from 20260120 to 20260215 is 26 days but 95 as a
// difference, and one day across the new year gives 8870. A stamp that is empty or starts with no
// number reads as 0, so the difference is today's whole number and both checks answer "true". A
// stamp later than today gives a negative difference, which lies below both limits.
TEST_F(UninstallHistoryTest, DateWindowOfEachExport) {
  struct Case {
    const char* today;
    const char* stored;
    const char* quorven2;
    const char* quorven3;
  } cases[] = {
      {"20260331", "20260301", "date failed", "true"},  // 30
      {"20260201", "20260101", "true", "true"},         // exactly 100
      {"20260215", "20260120", "date failed", "true"},  // 95
      {"20260215", "20260115", "true", "true"},         // 100
      {"20260220", "20260206", "date failed", "date failed"},  // 14
      {"20260220", "20260205", "date failed", "true"},         // 15
      {"20260220", "20260221", "date failed", "date failed"},  // -1
      {"20260220", "20260220", "date failed", "date failed"},  // 0
      {"20260101", "20251231", "true", "true"},  // across the year: 8870
      {"20260220", "  20260220 uninstalled", "date failed", "date failed"},
      {"20260220", "on 20260220", "true", "true"},  // no leading number: 0
      {"20260220", "", "true", "true"},
  };
  for (const Case& c : cases) {
    host_.clock().setToday(c.today);
    storeStamp(c.stored);
    EXPECT_EQ(run(QUORVEN2, historyList("Editor")), c.quorven2)
        << c.today << " - " << c.stored;
    EXPECT_EQ(run(QUORVEN3, historyList("Editor")), c.quorven3)
        << c.today << " - " << c.stored;
  }
}

TEST_F(UninstallHistoryTest, StampStoredAsNumberReadsByItsRawBytes) {
  // With today unknown (0) the test fires for stamps above -100, which a
  // 32-bit value can spell out in its four bytes. The Unicode flavours read
  // the same bytes as two UTF-16 characters.
  host_.clock().setToday("unknown");
  struct Case {
    // The low byte comes first in memory: 0x0039392D lies there as 2D 39 39 00, which ANSI reads
    // as "-99". The difference 0 - (-99) = 99 is still below 100.
    uint32_t number;
    const char* ansi;
    const char* unicode;
  } cases[] = {
      {0x0039392D, "date failed", "date failed"},  // "-99"; U+392D '9'
      {0x3030312D, "true", "date failed"},  // "-100", ended by the zeroed
                                            // buffer; U+312D U+3030: 0
      {0x0134EB2C, "date failed", "date failed"},  // 20245292: no digit, 0
      {0x0039002D, "date failed", "date failed"},  // "-" and NUL; "-9"
  };
  for (const Case& c : cases) {
    host_.registry().setDword(historyKey(kUser, "Editor"), "uninstall", c.number);
    EXPECT_EQ(run(QUORVEN2, historyList("Editor")), kUnicode ? c.unicode : c.ansi)
        << c.number;
  }
}

TEST_F(UninstallHistoryTest, InstalledProductWinsOverTheHistory) {
  host_.clock().setToday("20260220");
  // Today's stamp alone would give "date failed" from both checks, so the product's name shows
  // that the history did not decide.
  storeStamp("20260220");
  host_.registry().setString(
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
      "Uninstall\\Editor",
      "DisplayVersion", "1.0");
  EXPECT_EQ(run(QUORVEN2, historyList("Editor")), "Editor");
  EXPECT_EQ(run(QUORVEN3, historyList("Editor")), "Editor");
}

TEST_F(UninstallHistoryTest, ListsWithoutEntriesOrWithoutHistory) {
  host_.clock().setToday("20260220");
  storeStamp("20260219");
  EXPECT_EQ(run(QUORVEN2, "[HISTORYREG]\nPATH=Editor\n"), "date failed")
      << "no COUNTER: straight to the history";
  EXPECT_EQ(run(QUORVEN3, "[COUNTER]\nNUM=0\n[HISTORYREG]\nPATH=Editor\n"),
            "date failed");
  // The stamp belongs to Editor, so Other has none and counts as 0, far outside the window.
  EXPECT_EQ(run(QUORVEN2, historyList("Other")), "true");
  EXPECT_EQ(run(QUORVEN2, "[COUNTER]\nNUM=0\n"), "true")
      << "no HISTORYREG: the bare uninstall branch holds no value";
  host_.registry().setString(
      "HKEY_USERS\\" + std::string(kUser) +
          "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
      "uninstall", "20260220");
  EXPECT_EQ(run(QUORVEN2, "[COUNTER]\nNUM=0\n"), "date failed")
      << "no HISTORYREG: the path ends with the branch's backslash";
}

// An unknown today counts as 0, so the difference is the stamp with its sign turned: -99 gives 99
// and fires, -100 gives 100 and does not.
TEST_F(UninstallHistoryTest, UnknownTodayMakesEveryStampAboveMinusWindowFire) {
  host_.clock().setToday("unknown");
  EXPECT_EQ(run(QUORVEN2, historyList("Editor")), "date failed")
      << "0 - 0 < 100";
  storeStamp("-99");
  EXPECT_EQ(run(QUORVEN2, historyList("Editor")), "date failed");
  storeStamp("-100");
  EXPECT_EQ(run(QUORVEN2, historyList("Editor")), "true");
}

TEST_F(UninstallHistoryTest, ExtremeNumbersNeitherOverflowNorWrap) {
  host_.clock().setToday("20260220");
  // 20260220 + 2147483648 = 2167743868, just above the largest signed 32-bit number, 2147483647.
  storeStamp("-2147483648");
  EXPECT_EQ(run(QUORVEN2, historyList("Editor")), "true")
      << "a 32-bit difference would wrap to a negative number and fire";
  storeStamp("99999999999999");
  EXPECT_EQ(run(QUORVEN2, historyList("Editor")), "date failed")
      << "beyond the range counts as the largest stamp, later than today";
}

TEST_F(UninstallHistoryTest, HistoryPathMustFitWithoutCutting) {
  host_.clock().setToday("20260220");
  // Profile (22) + branch (53) + product = 259 fits; one more does not.
  std::string fits(259 - 22 - 53, 'p');
  // Cut to 259 characters, this path would name the key of fits, which holds today's stamp, and
  // the answer would be "date failed". The "true" below therefore shows that an overlong path is
  // not shortened. The HKEY_USERS root is not part of the count.
  std::string tooLong = fits + "q";
  host_.registry().setString(historyKey(kUser, fits), "uninstall", "20260220");
  EXPECT_EQ(run(QUORVEN2, historyList(fits)), "date failed");
  EXPECT_EQ(run(QUORVEN2, historyList(tooLong)), "true");
}

TEST_F(UninstallHistoryTest, ReadAccessSufficesForTheHistoryKey) {
  host_.clock().setToday("20260220");
  storeStamp("20260220");
  host_.registry().setAccess(historyKey(kUser, "Editor"), KeyAccess::ReadOnly);
  EXPECT_EQ(run(QUORVEN2, historyList("Editor")), "date failed");
  // A key that cannot be opened counts like a missing stamp: 20260220 - 0 is outside the window,
  // even though today's stamp is stored there.
  host_.registry().setAccess(historyKey(kUser, "Editor"), KeyAccess::Denied);
  EXPECT_EQ(run(QUORVEN2, historyList("Editor")), "true");
}

class UserProfileTest : public CheckTest {
 protected:
  std::string profileOf(const std::vector<std::string>& names) {
    // Unsorted enumeration follows the order of creation, so the order of names decides which hive
    // is met last.
    host_.registry().setSortedEnumeration(false);
    for (const std::string& name : names) {
      host_.registry().createKey("HKEY_USERS\\" + name);
    }
    // The buffer starts uninitialised. The cases that expect "" need findUserProfileKey to write
    // an empty text itself when no name qualifies.
    Char profile[kTextSize];
    findUserProfileKey(services().checks, profile);
    return hostText(profile);
  }
  void clearUsers() {
    Char name[kTextSize];
    uint32_t size = kTextSize;
    // Index 0 is read each time because a deletion moves the remaining subkeys down; a rising
    // index would skip some.
    while (host_.registry().enumRootSubkey(RegRoot::Users, 0, name, &size) ==
           kRegSuccess) {
      // Stopping on a failed deletion matters, as the same name would otherwise come back at index
      // 0 forever.
      ASSERT_TRUE(host_.registry().deleteKey("HKEY_USERS\\" + hostText(name)));
      size = kTextSize;
    }
  }
};

// A name qualifies when it contains "S-1-5-21-", at any position, and does not contain "_Classes".
// Both comparisons heed case, and each later match replaces the earlier one.
TEST_F(UserProfileTest, LastQualifyingNameInEnumerationOrderWins) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    const char* expected;
  } cases[] = {
      {"system accounts only", {".DEFAULT", "S-1-5-18", "S-1-5-19", "S-1-5-20"}, ""},
      {"classes after the user", {"S-1-5-21-11-22-33-1001", "S-1-5-21-11-22-33-1001_Classes"},
       "S-1-5-21-11-22-33-1001"},
      {"classes before the user", {"S-1-5-21-11-22-33-1001_Classes", "S-1-5-21-11-22-33-1001"},
       "S-1-5-21-11-22-33-1001"},
      {"the later of two users", {".DEFAULT", "S-1-5-18", "S-1-5-21-11-22-33-1001", "S-1-5-19",
                                  "S-1-5-20", "S-1-5-21-11-22-33-1002"},
       "S-1-5-21-11-22-33-1002"},
      {"the earlier one when it comes last", {"S-1-5-21-11-22-33-1002", "S-1-5-21-11-22-33-1001"},
       "S-1-5-21-11-22-33-1001"},
      {"prefix further in", {"X-S-1-5-21-7"}, "X-S-1-5-21-7"},
      {"prefix in lower case", {"s-1-5-21-11-22-33-1001"}, ""},
      {"lower-case classes is not ruled out", {"S-1-5-21-11-22-33-1001_classes"},
       "S-1-5-21-11-22-33-1001_classes"},
      {"prefix without its hyphen", {"S-1-5-21"}, ""},
      {"no subkeys", {}, ""},
  };
  for (const Case& c : cases) {
    clearUsers();
    EXPECT_EQ(profileOf(c.names), c.expected) << c.what;
  }
}

TEST_F(UserProfileTest, FailedEnumerationEndsTheWalk) {
  // Indexes 0 to 2 are read and index 3 fails, so the match from index 1 stands and the two users
  // behind the failure are not reached.
  host_.registry().failEnumerationAt("HKEY_USERS", 3);
  EXPECT_EQ(profileOf({"S-1-5-21-1-1", "S-1-5-21-1-2", "S-1-5-18",
                       "S-1-5-21-1-4", "S-1-5-21-1-5"}),
            "S-1-5-21-1-2");
  // The five keys are still there, so the empty result comes from the failure at the first index.
  host_.registry().failEnumerationAt("HKEY_USERS", 0);
  EXPECT_EQ(profileOf({}), "");
}

TEST_F(UserProfileTest, HistoryIsReadFromTheChosenHive) {
  host_.clock().setToday("20260220");
  host_.registry().setString(historyKey("S-1-5-21-11-22-33-1001", "Editor"),
                             "uninstall", "20260220");
  // The two stamps lead to different answers: 1001 would give 0 and "date failed", while 1002
  // gives 20260220 - 20200101 = 60119 and "true".
  host_.registry().setString(historyKey("S-1-5-21-11-22-33-1002", "Editor"),
                             "uninstall", "20200101");
  host_.registry().createKey("HKEY_USERS\\S-1-5-21-11-22-33-1002_Classes");
  EXPECT_EQ(call(QUORVEN2, writeList("l.ini", historyList("Editor"))),
            std::vector<std::string>{"true"})
      << "1002 sorts last, and its stamp is old";
}

}  // namespace
}  // namespace quorven
