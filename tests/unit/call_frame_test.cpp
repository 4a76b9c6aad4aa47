// The export frame and the string stack, as an installer sees them.
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "check_harness.h"
#include "checks/check_events.h"

namespace quorven {
namespace {

// A list in which entry 1 matches on any machine: its key is missing and
// its REGVALUE is empty.
std::string matchingList(const std::string& regPath) {
  return "[COUNTER]\nNUM=1\n[CHECK1]\nHKEY=HKLM\nREGPATH=" + regPath +
         "\nREGNAME=DisplayVersion\nREGVALUE=\n";
}

const char kNothingFound[] =
    "[COUNTER]\nNUM=1\n[CHECK1]\nHKEY=HKLM\nREGPATH=Missing\n"
    "REGNAME=DisplayVersion\nREGVALUE=1.0\n";

class CallFrameTest : public CheckTest {
 protected:
  HostInstallerMemory& memory_ = host_.installerMemory();
};

TEST_F(CallFrameTest, PushCutsTextToStringSizeAndZeroFillsTheRest) {
  struct Case {
    int32_t stringSize;
    const char* text;
    const char* expected;
  } cases[] = {
      {1, "anything", ""},
      {10, "abcdefghijklmnopqrst", "abcdefghi"},
      {21, "abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {1024, "", ""},
  };
  for (const Case& c : cases) {
    StackEntry* top = nullptr;
    pushString({c.stringSize, &top, nullptr}, memory_,
               coreText(c.text).c_str());
    ASSERT_NE(top, nullptr) << c.stringSize;
    EXPECT_EQ(hostText(top->text), c.expected) << c.stringSize;
    EXPECT_EQ(top->next, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(top->text);
    size_t tail = entryBytes(c.stringSize) - sizeof(StackEntry*);
    for (size_t i = strlen(c.expected) * sizeof(Char); i < tail; ++i) {
      ASSERT_EQ(bytes[i], 0) << "byte " << i << " of size " << c.stringSize;
    }
    memory_.freeEntry(top);
  }
}

TEST_F(CallFrameTest, PushWithoutStackOrSizeOrMemoryPushesNothing) {
  StackEntry* top = nullptr;
  for (int32_t size : {0, -1}) {
    pushString({size, &top, nullptr}, memory_, QUORVEN_TEXT("x"));
    EXPECT_EQ(top, nullptr) << size;
  }
  pushString({1024, nullptr, nullptr}, memory_, QUORVEN_TEXT("x"));
  CallContext call = {1024, &top, nullptr};
  memory_.failNextAllocations(1);
  pushString(call, memory_, QUORVEN_TEXT("x"));
  EXPECT_EQ(top, nullptr);
  pushString(call, memory_, QUORVEN_TEXT("y"));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(hostText(top->text), "y");
  memory_.freeEntry(top);
}

TEST_F(CallFrameTest, PopTakesOnlyTheTopEntryAndFreesIt) {
  InstallerStack stack(memory_);
  stack.push("below");
  stack.push("http://example.test/list.ini");
  Char url[kTextSize];
  size_t freedBefore = memory_.entriesFreed();
  popString({stack.stringSize(), stack.top(), nullptr}, memory_, url);
  EXPECT_EQ(hostText(url), "http://example.test/list.ini");
  EXPECT_EQ(memory_.entriesFreed(), freedBefore + 1);
  EXPECT_EQ(stack.popAll(), std::vector<std::string>{"below"});
}

TEST_F(CallFrameTest, EveryEntryIsFreedAndNothingLeaks) {
  std::string list = writeList("list.ini", matchingList("Product"));
  EXPECT_EQ(call(QUORVEN, list), std::vector<std::string>{"Product"});
  EXPECT_EQ(memory_.entriesAllocated(), memory_.entriesFreed());
  EXPECT_EQ(host_.registry().openHandles(), 0u);
}

TEST_F(CallFrameTest, UrlThatDoesNotFitRunsAsAFailedDownload) {
  // A list whose path has 259 characters: a URL of 260 or more that was
  // cut to fit would name it.
  std::string name(259 - folder_.size() - 1, 'l');
  std::string fitting = writeList(name, matchingList("Product"));
  ASSERT_EQ(fitting.size(), 259u);
  std::string tooLong = fitting + "-other";
  writeList(name + "-other", matchingList("Other"));

  EXPECT_EQ(call(QUORVEN2, fitting), std::vector<std::string>{"Product"});
  EXPECT_EQ(call(QUORVEN2, tooLong), std::vector<std::string>{"network_error"});
  EXPECT_EQ(host_.files().downloads().size(), 1u)
      << "the long URL is never fetched";
  EXPECT_FALSE(listFileLeft());
}

TEST_F(CallFrameTest, EmptyStackRunsAsAFailedDownloadAndStillPushes) {
  InstallerStack stack(memory_);
  CheckOutcome outcome = callOn(QUORVEN2, stack.stringSize(), stack.top());
  EXPECT_EQ(outcome.verdict, Verdict::ListNotFetched);
  EXPECT_EQ(stack.popAll(), std::vector<std::string>{"network_error"});
  EXPECT_TRUE(host_.files().downloads().empty());
}

TEST_F(CallFrameTest, NullStackTopPopsAndPushesNothing) {
  CheckOutcome outcome = callOn(QUORVEN2, 1024, nullptr);
  EXPECT_EQ(outcome.verdict, Verdict::ListNotFetched);
  EXPECT_TRUE(host_.files().downloads().empty());
  EXPECT_EQ(memory_.entriesAllocated(), 0u);
}

TEST_F(CallFrameTest, NoVerdictCarriesOverToTheNextCall) {
  std::string list = writeList("list.ini", matchingList("Product"));
  EXPECT_EQ(call(QUORVEN, list), std::vector<std::string>{"Product"});
  writeList("list.ini", kNothingFound);
  EXPECT_EQ(call(QUORVEN, list), std::vector<std::string>{"true"});
  EXPECT_EQ(call(QUORVEN2, list), std::vector<std::string>{"true"});
}

TEST_F(CallFrameTest, ListFileIsGoneAfterEveryOutcome) {
  std::string list = writeList("list.ini", matchingList("Product"));
  call(QUORVEN, list);
  EXPECT_FALSE(listFileLeft());
  call(QUORVEN, folder_ + "/no-such-list.ini");
  EXPECT_FALSE(listFileLeft());
  ASSERT_EQ(host_.files().downloads().size(), 1u);
  EXPECT_EQ(hostPath(host_.files().downloads()[0].c_str()),
            hostPath((host_.files().tempDir() + "\\instpage.ini").c_str()));
}

TEST_F(CallFrameTest, FailedFetchOutcomeOfEachExport) {
  std::string missing = folder_ + "/no-such-list.ini";
  EXPECT_EQ(call(QUORVEN, missing), std::vector<std::string>{"true"});
  EXPECT_EQ(call(QUORVEN2, missing), std::vector<std::string>{"network_error"});
  EXPECT_EQ(call(QUORVEN3, missing), std::vector<std::string>{"network_error"});
}

// The temporary path must leave room for the list file name; without one
// nothing is downloaded, not even to the root of the drive.
TEST_F(CallFrameTest, TemporaryPathWithoutRoomFailsTheDownload) {
  std::string list = writeList("list.ini", matchingList("Product"));
  // A folder path of exactly length characters, trailing "/" included.
  auto tempOfLength = [&](size_t length) {
    std::string dir = folder_ + "/";
    size_t rest = length - dir.size();
    while (rest > 0) {
      size_t take = rest > 101 ? (rest == 102 ? 100 : 101) : rest;
      dir += std::string(take - 1, 'd') + "/";
      rest -= take;
    }
    std::filesystem::create_directories(dir);
    return dir;
  };
  struct Case {
    size_t tempLength;
    const char* expected;
  } cases[] = {{246, "Product"}, {247, "network_error"}};
  for (const Case& c : cases) {
    std::string dir = tempOfLength(c.tempLength);
    ASSERT_EQ(dir.size(), c.tempLength);
    host_.files().setTempDir(dir);
    EXPECT_EQ(call(QUORVEN2, list), std::vector<std::string>{c.expected})
        << c.tempLength;
  }
  host_.files().setTempDir("");
  EXPECT_EQ(call(QUORVEN2, list), std::vector<std::string>{"network_error"});
  EXPECT_EQ(host_.files().downloads().size(), 1u);
}

// The exported entry itself, on the build's own services.
TEST_F(CallFrameTest, WindowAndVariablesMayBeAnything) {
  std::string list = writeList("list.ini", matchingList("Product"));
  HostSystem& system = hostSystem();
  system.files().setTempDir(folder_ + "/temp/");
  InstallerStack stack(system.installerMemory());
  stack.push(list);
  int junk = 0;
  ::QUORVEN(reinterpret_cast<void*>(0x1234), stack.stringSize(), &junk,
            stack.top(), nullptr);
  EXPECT_EQ(stack.popAll(), std::vector<std::string>{"Product"});
  EXPECT_EQ(junk, 0);
  EXPECT_FALSE(listFileLeft());
}

}  // namespace
}  // namespace quorven
