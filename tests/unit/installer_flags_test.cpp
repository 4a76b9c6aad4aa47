// The installer's error flag: set when a check could not fetch its list,
// left alone otherwise; read and written under the guards of the silent
// flag.
#include <string>
#include <vector>

#include "check_harness.h"

namespace quorven {
namespace {

class ErrorFlagTest : public CheckTest {};

const char kNothingInstalled[] =
    "[COUNTER]\nNUM=1\n[CHECK1]\nHKEY=HKLM\nREGPATH=Missing\n"
    "REGNAME=Version\nREGVALUE=1\n";
const char kNoOffer[] = "[ResetInfo]\nKey=HKCU\nname=Missing\n";

TEST_F(ErrorFlagTest, SetOnlyWhenTheListCouldNotBeFetched) {
  std::string install = writeList("instpage-source.ini", kNothingInstalled);
  std::string reset = writeList("resetpage-source.ini", kNoOffer);
  std::string missing = folder_ + "/missing.ini";
  struct Case {
    CheckKind check;
    std::string url;
    int32_t before;
    int32_t after;
    std::vector<std::string> popped;
  } cases[] = {
      {QUORVEN, missing, 0, 1, {"true"}},
      {QUORVEN2, missing, 0, 1, {"network_error"}},
      {QUORVEN3, missing, 0, 1, {"network_error"}},
      {QUORVEN4, missing, 0, 1, {"true"}},
      {QUORVEN, "", 0, 1, {"true"}},  // nothing popped: nothing fetched
      // A list that was fetched leaves the flag as the script left it.
      {QUORVEN, install, 0, 0, {"true"}},
      {QUORVEN2, install, 1, 1, {"true"}},
      {QUORVEN4, reset, 0, 0, {"true"}},
      {QUORVEN4, reset, 1, 1, {"true"}},
  };
  for (const Case& c : cases) {
    InstallerFlags flags = {};
    flags.pluginApiVersion = kPluginApiVersion1;
    flags.silent = 1;
    flags.execError = c.before;
    ExtraParameters extra = {&flags};
    EXPECT_EQ(call(c.check, c.url, &extra), c.popped) << c.url;
    EXPECT_EQ(flags.execError, c.after)
        << "check " << static_cast<int>(c.check) << " on " << c.url;
  }
}

TEST_F(ErrorFlagTest, OlderInstallersFlagsAreNotWritten) {
  InstallerFlags flags = {};
  flags.pluginApiVersion = 0;  // before the plug-in API version existed
  ExtraParameters extra = {&flags};
  EXPECT_EQ(call(QUORVEN2, folder_ + "/missing.ini", &extra),
            std::vector<std::string>{"network_error"});
  EXPECT_EQ(flags.execError, 0);
  // Without the fifth argument there is nothing to write to.
  EXPECT_EQ(call(QUORVEN2, folder_ + "/missing.ini"),
            std::vector<std::string>{"network_error"});
}

}  // namespace
}  // namespace quorven
