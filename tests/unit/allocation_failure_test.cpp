// Calls of the exports in which one allocation of the core's heap fails,
// each in turn: a failure while the list is fetched or read makes a failed
// fetch, one after that a verdict as if memory had been plenty.
#include <string>
#include <vector>

#include "check_harness.h"
#include "checks/check_events.h"
#include "platform/host/host_heap.h"

namespace quorven {
namespace {

// The bare uninstall key of the user root has a default value, so that the
// empty entry that stands for missing sections does not match.
const char kMachine[] = R"(REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Editor]
"DisplayVersion"="1.0"

[HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall]
@="set"

[HKEY_CURRENT_USER\Software\Vendor\Tool]
"Stamp"="20260220"
)";

std::string entry(int number, const std::string& regPath,
                  const std::string& regValue) {
  return "[CHECK" + std::to_string(number) + "]\nHKEY=HKLM\nREGPATH=" +
         regPath + "\nREGNAME=DisplayVersion\nREGVALUE=" + regValue + "\n";
}

// Sections out of their numbers' order, CHECK4 and CHECK6 missing, a NUM
// far beyond them; enough entries for the uninstall keys to be listed.
std::string installList(const std::string& lastRegPath) {
  return "[COUNTER]\nNUM=1000000\n" + entry(3, "Absent3", "1") +
         entry(1, "Absent1", "1") + entry(5, "Absent5", "1") +
         entry(7, "Absent7", "1") + entry(2, "Absent2", "1") +
         entry(9, lastRegPath, "1.0");
}

const char kResetList[] =
    "[ResetInfo]\nKey=HKCU\nname=Vendor\\Tool\nvalue=Stamp\ndate=20260221\n"
    "url=http://server/dir/setup.exe\n";

// The sections of the entries probed, in order.
class ProbeRecorder final : public EntryEventsOnly {
 public:
  std::vector<std::string> sections;

  void onEntry(const EntryEvent& e) override {
    sections.push_back(hostText(e.section));
  }
};

using Strings = std::vector<std::string>;

struct Call {
  Strings popped;
  bool errorFlag;
  std::vector<std::string> probed;
  bool failureHappened;
};

class AllocationFailureTest : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    loadRegistry(kMachine);
  }

  // Runs the export on list with the nth allocation from now failing (0:
  // none), and checks that it leaves nothing behind.
  Call run(CheckKind check, const std::string& list, size_t nth) {
    InstallerFlags flags = {};
    flags.pluginApiVersion = kPluginApiVersion1;
    flags.silent = 1;
    ExtraParameters extra = {&flags};
    ProbeRecorder recorder;
    events_ = &recorder;
    const std::string url = writeList("list.ini", list);
    const size_t heldBefore = heap::blocksHeld();
    Call result;
    {
      heap::ScopedFailure failure(nth);
      result.popped = call(check, url, &extra);
      result.failureHappened = failure.happened();
    }
    events_ = nullptr;
    result.errorFlag = flags.execError != 0;
    result.probed = recorder.sections;
    EXPECT_EQ(heap::blocksHeld(), heldBefore) << "allocation " << nth;
    EXPECT_EQ(host_.registry().openHandles(), 0u) << "allocation " << nth;
    EXPECT_FALSE(listFileLeft()) << "allocation " << nth;
    return result;
  }
};

// Every allocation of a call fails once. Until the list is read whole the
// call is a failed fetch: the error flag and the pushes of one, never a
// probe on what part of the list was read. After that the verdict and the
// entries probed are those of a call without a failure.
TEST_F(AllocationFailureTest, EachAllocationFailsInTurn) {
  struct Case {
    const char* what;
    CheckKind check;
    std::string list;
    Strings verdict;
    Strings failedFetch;
  } cases[] = {
      {"QUORVEN, a product found", QUORVEN, installList("Editor"),
       {"Editor"}, {"true"}},
      {"QUORVEN, none found", QUORVEN, installList("Absent9"), {"true"},
       {"true"}},
      {"QUORVEN2, a product found", QUORVEN2, installList("Editor"),
       {"Editor"}, {"network_error"}},
      {"QUORVEN3, none found", QUORVEN3, installList("Absent9"), {"true"},
       {"network_error"}},
      {"QUORVEN4, an offer", QUORVEN4, kResetList,
       {"setup.exe", "http://server/dir/"}, {"true"}},
  };
  for (const Case& c : cases) {
    const Call plain = run(c.check, c.list, 0);
    ASSERT_EQ(plain.popped, c.verdict) << c.what;
    ASSERT_FALSE(plain.errorFlag) << c.what;
    size_t failedFetches = 0;
    size_t nth = 1;
    for (;; ++nth) {
      const Call failed = run(c.check, c.list, nth);
      if (!failed.failureHappened) break;
      const bool fetchFailed = failed.errorFlag;
      if (fetchFailed) {
        ++failedFetches;
        EXPECT_EQ(failed.popped, c.failedFetch) << c.what << ", allocation " << nth;
        EXPECT_TRUE(failed.probed.empty()) << c.what << ", allocation " << nth;
      } else {
        EXPECT_EQ(failed.popped, c.verdict) << c.what << ", allocation " << nth;
        EXPECT_EQ(failed.probed, plain.probed) << c.what << ", allocation " << nth;
      }
    }
    // The body, the units, the text, the sections and the keys at least:
    // the failures did reach the reading of the list.
    EXPECT_GE(failedFetches, 5u) << c.what;
  }
}

// Without memory for sorting the entries' numbers, the walk still takes a
// step for each section present, in the order of the numbers: never one
// for each number up to NUM.
TEST_F(AllocationFailureTest, WalkWithoutMemoryStaysAsLongAsTheList) {
  const Strings inOrder = {"CHECK1", "CHECK2", "CHECK3", "CHECK4",
                           "CHECK5", "CHECK7", "CHECK9"};
  struct Case {
    const char* what;
    std::string list;
    const char* verdict;
  } cases[] = {
      {"the last entry matches", installList("Editor"), "Editor"},
      {"none matches", installList("Absent9"), "true"},
  };
  for (const Case& c : cases) {
    const Call plain = run(QUORVEN, c.list, 0);
    ASSERT_EQ(plain.probed, inOrder) << c.what;
    // A failure that leaves the error flag clear came after the list was
    // read: in the walk.
    size_t walked = 0;
    for (size_t nth = 1;; ++nth) {
      const Call failed = run(QUORVEN, c.list, nth);
      if (!failed.failureHappened) break;
      if (failed.errorFlag) continue;
      ++walked;
      EXPECT_EQ(failed.popped, Strings{c.verdict}) << c.what << ", " << nth;
      EXPECT_EQ(failed.probed, inOrder) << c.what << ", allocation " << nth;
    }
    EXPECT_GE(walked, 1u) << c.what;
  }
}

}  // namespace
}  // namespace quorven
