// The export frame and the string stack, as an installer sees them.
#include <string.h>
#include <unistd.h>

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "check_harness.h"
#include "checks/check_events.h"
#include "list/check_list.h"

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
  host_.files().queueRandomNumbers({0x0123abcd, 0xfedc9876});
  call(QUORVEN, list);
  EXPECT_FALSE(listFileLeft());
  call(QUORVEN, folder_ + "/no-such-list.ini");
  EXPECT_FALSE(listFileLeft());
  ASSERT_EQ(host_.files().downloads().size(), 1u);
  EXPECT_EQ(host_.files().downloads()[0],
            host_.files().tempDir() + "quorven-0123abcd\\instpage.ini");
}

// Links and files of the list's names, and one of the name that a call
// would give its folder: none of them is written, followed or removed, by
// any export. Each call makes a folder of its own and leaves nothing.
TEST_F(CallFrameTest, NamesInTheTemporaryDirectoryStayUntouched) {
  namespace fs = std::filesystem;
  const std::string temp = folder_ + "/temp/";
  const std::string target = folder_ + "/precious.txt";
  std::ofstream(target) << "precious";
  std::ofstream(temp + "instpage.ini") << "the user's own";
  fs::create_symlink(target, temp + "resetpage.ini");
  fs::create_directory(folder_ + "/elsewhere");
  fs::create_directory_symlink(folder_ + "/elsewhere", temp + "quorven-0000002a");
  fs::create_symlink(folder_ + "/gone", temp + "quorven-0000002b");
  const auto namesInTemp = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = namesInTemp();

  const std::string installList = writeList("install.ini", matchingList("Product"));
  const std::string resetList = writeList(
      "reset.ini", "[ResetInfo]\nKey=HKCU\nname=Missing\nvalue=v\ndate=1\nurl=\n");
  const struct {
    CheckKind check;
    const std::string& url;
    std::vector<std::string> popped;
  } cases[] = {{QUORVEN, installList, {"Product"}},
               {QUORVEN2, installList, {"Product"}},
               {QUORVEN3, installList, {"Product"}},
               {QUORVEN4, resetList, {"true"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.check));
    // Two names taken (a link to a folder, a dangling link), then a free one.
    host_.files().queueRandomNumbers({0x2a, 0x2b, 0x2c});
    host_.messages().clear();
    EXPECT_EQ(call(c.check, c.url), c.popped);
    EXPECT_EQ(namesInTemp(), before);
    EXPECT_EQ(fs::read_symlink(temp + "resetpage.ini"), target);
    EXPECT_TRUE(fs::is_empty(folder_ + "/elsewhere"));
    std::ifstream precious(target), own(temp + "instpage.ini");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(precious), {}), "precious");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(own), {}), "the user's own");
    ASSERT_FALSE(host_.files().downloads().empty());
    EXPECT_EQ(host_.files().downloads().back().rfind(temp + "quorven-0000002c\\", 0), 0u)
        << host_.files().downloads().back();
  }
  // Box 1 of QUORVEN4 names the list where it really lay.
  ASSERT_FALSE(host_.messages().shown().empty());
  EXPECT_EQ(host_.messages().shown()[0].text, temp + "quorven-0000002c\\resetpage.ini");
}

// The folder's name is tried a bounded number of times; after that the
// call fails its fetch, having made nothing.
TEST_F(CallFrameTest, EveryFolderNameTakenFailsTheFetch) {
  const std::string temp = folder_ + "/temp/";
  std::vector<uint32_t> numbers;
  for (uint32_t n = 0; n < kCallFolderAttempts; ++n) {
    numbers.push_back(0x100 + n);
    char name[32];
    snprintf(name, sizeof name, "quorven-%08x", 0x100 + n);
    std::filesystem::create_directory(temp + name);
  }
  numbers.push_back(0x77);  // free, but one attempt too many
  host_.files().queueRandomNumbers(numbers);
  const std::string list = writeList("list.ini", matchingList("Product"));
  EXPECT_EQ(call(QUORVEN2, list), std::vector<std::string>{"network_error"});
  EXPECT_TRUE(host_.files().downloads().empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp), {}),
            static_cast<long>(kCallFolderAttempts));
  // The next call starts with the number that the first did not reach.
  EXPECT_EQ(call(QUORVEN2, list), std::vector<std::string>{"Product"});
  ASSERT_EQ(host_.files().downloads().size(), 1u);
  EXPECT_EQ(host_.files().downloads()[0], temp + "quorven-00000077\\instpage.ini");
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
  // "\\instpage.ini" after the call's folder: 259 characters in all.
  const size_t longest = kTextLimit - 13 - kCallFolderNameLength;
  struct Case {
    size_t tempLength;
    const char* expected;
  } cases[] = {{longest, "Product"}, {longest + 1, "network_error"}};
  for (const Case& c : cases) {
    std::string dir = tempOfLength(c.tempLength);
    ASSERT_EQ(dir.size(), c.tempLength);
    host_.files().setTempDir(dir);
    EXPECT_EQ(call(QUORVEN2, list), std::vector<std::string>{c.expected})
        << c.tempLength;
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no folder left or made";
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
