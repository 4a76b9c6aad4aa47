// SetRegView: the view that the installer selected reaches every key that a
// check opens, read from its flags under the same guards as the silent flag.
#include <string>
#include <vector>

#include "check_harness.h"
#include "forwarding_registry.h"

namespace quorven {
namespace {

// Hands every call to the host's registry and keeps the access mask of
// each open.
class RecordingRegistry final : public ForwardingRegistry {
 public:
  using ForwardingRegistry::ForwardingRegistry;
  long openKey(RegRoot root, const Char* path, uint32_t access,
               RegHandle* key) override {
    masks.push_back(access);
    return target_.openKey(root, path, access & ~0x300u, key);
  }
  std::vector<uint32_t> masks;
};

class RegistryViewTest : public CheckTest {
 protected:
  // Runs check on list with flags (null: no fifth argument) and gives the
  // masks of the opens it made.
  std::vector<uint32_t> masksOf(CheckKind check, const std::string& list,
                                const InstallerFlags* flags) {
    RecordingRegistry registry(host_.registry());
    const ExportServices recorded = services(registry);
    InstallerStack stack(host_.installerMemory());
    stack.push(writeList("list.ini", list));
    ExtraParameters extra = {const_cast<InstallerFlags*>(flags)};
    CallContext call = {stack.stringSize(), stack.top(), nullptr};
    callExport(check, call, flags ? &extra : nullptr, recorded, module_);
    return registry.masks;
  }
};

const char kInstallList[] =
    "[COUNTER]\nNUM=1\n[CHECK1]\nHKEY=HKLM\nREGPATH=Missing\n"
    "REGNAME=Version\nREGVALUE=1\n[HISTORYREG]\nPATH=Missing\n";
const char kResetList[] =
    "[ResetInfo]\nKey=HKLM\nname=Vendor\nvalue=Stamp\ndate=1\nurl=a/b\n";

TEST_F(RegistryViewTest, EveryOpenOfEveryCheckTakesTheSelectedView) {
  host_.clock().setToday("20260220");
  InstallerFlags flags = {};
  flags.pluginApiVersion = kPluginApiVersion1;
  flags.silent = 1;
  struct Case {
    const char* what;
    int32_t alterRegView;
    int32_t apiVersion;
    uint32_t expected;
  } cases[] = {
      {"SetRegView 64", 0x100, kPluginApiVersion1, 0x20119},
      {"SetRegView 32", 0x200, kPluginApiVersion1, 0x20219},
      {"SetRegView default", 0, kPluginApiVersion1, 0x20019},
      {"other bits are no view", 0x7FFFFCFF, kPluginApiVersion1, 0x20019},
      {"an installer before the plug-in API", 0x100, 0, 0x20019},
  };
  struct Check {
    CheckKind kind;
    const char* list;
    size_t opens;  // the entry, the history key, the reset key
  } checks[] = {{QUORVEN, kInstallList, 1},
                {QUORVEN2, kInstallList, 2},
                {QUORVEN3, kInstallList, 2},
                {QUORVEN4, kResetList, 1}};
  for (const Case& c : cases) {
    flags.alterRegView = c.alterRegView;
    flags.pluginApiVersion = c.apiVersion;
    for (const Check& check : checks) {
      std::vector<uint32_t> masks = masksOf(check.kind, check.list, &flags);
      EXPECT_EQ(masks, std::vector<uint32_t>(check.opens, c.expected))
          << c.what << ", check " << static_cast<int>(check.kind);
    }
  }
  // Without the fifth argument: the process's own view.
  for (const Check& check : checks) {
    EXPECT_EQ(masksOf(check.kind, check.list, nullptr),
              std::vector<uint32_t>(check.opens, 0x20019u));
  }
}

// On 64-bit Windows the view decides which machine key a check reads: the
// installer's own by default (32-bit for the x86 flavours), the other one
// under SetRegView.
TEST_F(RegistryViewTest, SetRegViewChoosesTheMachinesView) {
  const std::string uninstall = "Microsoft\\Windows\\CurrentVersion\\Uninstall\\Editor";
  host_.registry().setString("HKLM\\SOFTWARE\\" + uninstall, "DisplayVersion", "64-bit");
  host_.registry().setString("HKLM\\SOFTWARE\\WOW6432Node\\" + uninstall,
                             "DisplayVersion", "32-bit");
  host_.registry().setString("HKLM\\Software\\Vendor", "Stamp", "20990101");
  host_.registry().setString("HKLM\\Software\\WOW6432Node\\Vendor", "Stamp", "20000101");
  auto installList = [](const char* value) {
    return std::string("[COUNTER]\nNUM=1\n[CHECK1]\nHKEY=HKLM\nREGPATH=Editor\n"
                       "REGNAME=DisplayVersion\nREGVALUE=") +
           value + "\n";
  };
  InstallerFlags flags = {};
  flags.pluginApiVersion = kPluginApiVersion1;
  flags.silent = 1;
  ExtraParameters extra = {&flags};
  struct Case {
    RegistryViews views;
    int32_t alterRegView;
    const char* found;  // the value of the view read
  } cases[] = {
      {RegistryViews::Program32, 0, "32-bit"},
      {RegistryViews::Program32, 0x100, "64-bit"},
      {RegistryViews::Program32, 0x200, "32-bit"},
      {RegistryViews::Program64, 0, "64-bit"},
      {RegistryViews::Program64, 0x200, "32-bit"},
      {RegistryViews::None, 0x200, "64-bit"},  // 32-bit Windows: no view
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.found) + " view " + std::to_string(c.alterRegView));
    host_.registry().setViews(c.views);
    flags.alterRegView = c.alterRegView;
    for (const char* value : {"32-bit", "64-bit"}) {
      EXPECT_EQ(call(QUORVEN, writeList("list.ini", installList(value)), &extra),
                std::vector<std::string>{value == std::string(c.found) ? "Editor" : "true"});
    }
    // Only the 32-bit view's stamp is older than the list's.
    EXPECT_EQ(call(QUORVEN4,
                   writeList("reset.ini", "[ResetInfo]\nKey=HKLM\nname=Vendor\n"
                                          "value=Stamp\ndate=20500101\nurl=a/b\n"),
                   &extra),
              c.found == std::string("32-bit") ? (std::vector<std::string>{"b", "a/"})
                                              : std::vector<std::string>{"true"});
  }
}

}  // namespace
}  // namespace quorven
