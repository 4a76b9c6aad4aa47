// Which listed product is installed: the walk over check entries, the
// registry read and the comparison, through the QUORVEN export.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "check_harness.h"
#include "code_page_texts.h"
#include "forwarding_registry.h"
#include "utf16_bytes.h"
#include "checks/check_events.h"

namespace quorven {
namespace {

struct Entry {
  std::string hkey, regPath, regName, regValue;
};

std::string listOf(const std::string& num, const std::vector<Entry>& entries,
                   int firstNumber = 1) {
  std::string text = "[COUNTER]\nNUM=" + num + "\n";
  int number = firstNumber;
  for (const Entry& e : entries) {
    text += "[CHECK" + std::to_string(number++) + "]\nHKEY=" + e.hkey +
            "\nREGPATH=" + e.regPath + "\nREGNAME=" + e.regName +
            "\nREGVALUE=" + e.regValue + "\n";
  }
  return text;
}

const char kUninstall[] =
    "SOFTWARE\\MicroSoft\\Windows\\CurrentVersion\\Uninstall\\";

// A machine with one product under each root and a few value types.
const char kMachine[] = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Editor]
"DisplayVersion"="1.0"
"Publisher"="ACME"
"Spaced"="1.0 "
"Flags"=dword:00000000
"Count"=dword:00000007
"Names"=hex(7):66,00,69,00,72,00,73,00,74,00,00,00,73,00,65,00,63,00,00,00,00,00
"Bare"=hex(1):33,00,2e,00,31,00
"Empty"=""
@="Editor default"

[HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Viewer]
"DisplayVersion"="2.5"
)";

// Records which entries the probe read, in order.
class EntryRecorder final : public EntryEventsOnly {
 public:
  std::vector<std::string> sections;
  std::vector<std::string> keyPaths;

  void onEntry(const EntryEvent& e) override {
    sections.push_back(hostText(e.section));
    keyPaths.push_back(hostText(e.keyPath));
  }
};

class InstalledSoftwareTest : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    loadRegistry(kMachine);
  }
  std::string run(const std::string& listText) {
    std::vector<std::string> popped =
        call(QUORVEN, writeList("instpage-source.ini", listText));
    EXPECT_EQ(popped.size(), 1u);
    return popped.empty() ? "<nothing>" : popped[0];
  }
};

TEST_F(InstalledSoftwareTest, VerdictOfOneEntry) {
  struct Case {
    const char* what;
    Entry entry;
    const char* expected;
  } cases[] = {
      {"machine product found", {"HKLM", "Editor", "DisplayVersion", "1.0"}, "Editor"},
      {"user product found", {"HKCU", "Viewer", "DisplayVersion", "2.5"}, "Viewer"},
      {"any other root text is the user root", {"", "Viewer", "DisplayVersion", "2.5"}, "Viewer"},
      {"lower-case hklm is the user root", {"hklm", "Editor", "DisplayVersion", "1.0"}, "true"},
      {"full root name is the user root", {"HKEY_LOCAL_MACHINE", "Editor", "DisplayVersion", "1.0"}, "true"},
      {"HKLM with more after it is the user root", {"HKLMX", "Editor", "DisplayVersion", "1.0"}, "true"},
      {"other text", {"HKLM", "Editor", "DisplayVersion", "1.1"}, "true"},
      {"case matters", {"HKLM", "Editor", "Publisher", "acme"}, "true"},
      {"trailing blank in the registry matters", {"HKLM", "Editor", "Spaced", "1.0"}, "true"},
      {"value names ignore case", {"HKLM", "Editor", "displayversion", "1.0"}, "Editor"},
      {"key names ignore case", {"HKLM", "EDITOR", "DisplayVersion", "1.0"}, "EDITOR"},
      {"empty name reads the default value", {"HKLM", "Editor", "", "Editor default"}, "Editor"},
      {"empty value matches a missing key", {"HKLM", "Absent", "DisplayVersion", ""}, "Absent"},
      {"empty value matches a missing value", {"HKLM", "Editor", "Absent", ""}, "Editor"},
      {"empty value matches an empty value", {"HKLM", "Editor", "Empty", ""}, "Editor"},
      {"a present value does not match empty", {"HKLM", "Editor", "DisplayVersion", ""}, "true"},
      {"dword 0 reads as the empty text", {"HKLM", "Editor", "Flags", ""}, "Editor"},
      {"dword 7 reads by its raw bytes", {"HKLM", "Editor", "Count", "\a"}, "Editor"},
      {"only the first text of a list counts", {"HKLM", "Editor", "Names", "first"}, "Editor"},
      {"text stored without terminator", {"HKLM", "Editor", "Bare", "3.1"}, "Editor"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(listOf("1", {c.entry})), c.expected) << c.what;
  }
}

TEST_F(InstalledSoftwareTest, CounterDecidesHowManyEntriesAreRead) {
  Entry found{"HKLM", "Editor", "DisplayVersion", "1.0"};
  Entry absent{"HKLM", "Editor", "DisplayVersion", "9"};
  struct Case {
    const char* num;
    const char* expected;
  } cases[] = {
      {"2", "Editor"},     {"2 apples", "Editor"}, {" +2", "Editor"},
      {"1", "true"},       {"", "true"},           {"many", "true"},
      {"0", "true"},       {"-1", "true"},         {"-2147483648", "true"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(listOf(c.num, {absent, found})), c.expected)
        << "NUM=" << c.num;
  }
  EXPECT_EQ(run("[CHECK1]\nHKEY=HKLM\nREGPATH=Editor\nREGNAME=DisplayVersion\n"
                "REGVALUE=1.0\n"),
            "true")
      << "no COUNTER section";
}

TEST_F(InstalledSoftwareTest, FirstMatchWinsAndEndsTheWalk) {
  EntryRecorder recorder;
  events_ = &recorder;
  Entry absent{"HKLM", "Absent", "DisplayVersion", "1"};
  Entry editor{"HKLM", "Editor", "DisplayVersion", "1.0"};
  Entry viewer{"HKCU", "Viewer", "DisplayVersion", "2.5"};
  EXPECT_EQ(run(listOf("3", {absent, editor, viewer})), "Editor");
  EXPECT_EQ(recorder.sections, (std::vector<std::string>{"CHECK1", "CHECK2"}));
  recorder.sections.clear();
  EXPECT_EQ(run(listOf("3", {viewer, editor, absent})), "Viewer");
  EXPECT_EQ(recorder.sections, std::vector<std::string>{"CHECK1"});
}

TEST_F(InstalledSoftwareTest, MissingSectionsReadAsTheEmptyEntry) {
  Entry absent{"HKLM", "Absent", "DisplayVersion", "1"};
  Entry editor{"HKLM", "Editor", "DisplayVersion", "1.0"};
  // The empty entry probes the bare prefix under the user root for its
  // default value, and matches unless that value is set.
  EXPECT_EQ(run(listOf("3", {absent, absent})), "");
  EXPECT_EQ(run(listOf("3", {absent}) + "[CHECK3]\nHKEY=HKLM\nREGPATH=Editor\n"
                "REGNAME=DisplayVersion\nREGVALUE=1.0\n"),
            "")
      << "missing CHECK2 comes before CHECK3";
  EXPECT_EQ(run(listOf("1", {editor}, 0) + "[CHECK01]\nHKEY=HKLM\n"
                "REGPATH=Editor\nREGNAME=DisplayVersion\nREGVALUE=1.0\n"),
            "")
      << "CHECK0 and CHECK01 are never read; CHECK1 is missing";

  loadRegistry(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\"
      "CurrentVersion\\Uninstall]\n@=\"set\"\n");
  EntryRecorder recorder;
  events_ = &recorder;
  EXPECT_EQ(run(listOf("4", {absent, absent})), "true");
  EXPECT_EQ(recorder.keyPaths.back(), kUninstall);
  EXPECT_EQ(run(listOf("12", {absent, absent}) +
                "[CHECK11]\nHKEY=HKLM\nREGPATH=Editor\nREGNAME=DisplayVersion\n"
                "REGVALUE=1.0\n"),
            "Editor")
      << "CHECK11 found after missing CHECK3..CHECK10";
}

TEST_F(InstalledSoftwareTest, HugeCounterCostsNoMoreThanTheListIsLong) {
  loadRegistry(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\"
      "CurrentVersion\\Uninstall]\n@=\"set\"\n");
  Entry absent{"HKLM", "Absent", "DisplayVersion", "1"};
  Entry viewer{"HKCU", "Viewer", "DisplayVersion", "2.5"};
  EntryRecorder recorder;
  events_ = &recorder;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(listOf("2147483647", {absent, absent})), "true");
  EXPECT_EQ(run(listOf("2147483647", {absent}) + "[CHECK2147483647]\nHKEY=HKCU\n"
                "REGPATH=Viewer\nREGNAME=DisplayVersion\nREGVALUE=2.5\n"),
            "Viewer");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_LE(recorder.sections.size(), 6u);
}

// The walk up to the largest entry number there is: the entry of that
// number is probed and can match, and the walk ends there.
TEST_F(InstalledSoftwareTest, WalkReachesTheLargestEntryNumber) {
  // With the bare uninstall key's default value set, the empty entry that
  // stands for the missing sections does not match.
  loadRegistry(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\"
      "CurrentVersion\\Uninstall]\n@=\"set\"\n");
  const std::string viewer =
      "HKEY=HKCU\nREGPATH=Viewer\nREGNAME=DisplayVersion\nREGVALUE=2.5\n";
  const std::string absent =
      "HKEY=HKLM\nREGPATH=Absent\nREGNAME=DisplayVersion\nREGVALUE=1\n";
  struct Case {
    const char* what;
    std::string list;
    const char* expected;
    std::vector<std::string> probed;
  } cases[] = {
      {"the last entry matches",
       "[COUNTER]\nNUM=2147483647\n[CHECK2147483647]\n" + viewer, "Viewer",
       {"CHECK1", "CHECK2147483647"}},
      {"the last two entries, the second matches",
       "[COUNTER]\nNUM=2147483647\n[CHECK2147483647]\n" + viewer +
           "[CHECK2147483646]\n" + absent,
       "Viewer", {"CHECK1", "CHECK2147483646", "CHECK2147483647"}},
      {"the last entry does not match: nothing after it",
       "[COUNTER]\nNUM=2147483647\n[CHECK2147483647]\n" + absent, "true",
       {"CHECK1", "CHECK2147483647"}},
      {"a NUM beyond the range reads as the largest number",
       "[COUNTER]\nNUM=99999999999\n[CHECK2147483647]\n" + viewer, "Viewer",
       {"CHECK1", "CHECK2147483647"}},
      {"one below NUM leaves the last entry unread",
       "[COUNTER]\nNUM=2147483646\n[CHECK2147483647]\n" + viewer, "true",
       {"CHECK1"}},
  };
  for (const Case& c : cases) {
    EntryRecorder recorder;
    events_ = &recorder;
    EXPECT_EQ(run(c.list), c.expected) << c.what;
    EXPECT_EQ(recorder.sections, c.probed) << c.what;
  }
}

TEST_F(InstalledSoftwareTest, KeyPathMustFitWithoutCutting) {
  std::string fits(207, 'k');
  std::string tooLong(208, 'k');
  loadRegistry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + std::string(kUninstall) +
               fits + "]\n\"V\"=\"1\"\n");
  EXPECT_EQ(run(listOf("1", {{"HKLM", fits, "V", "1"}})), fits);
  EXPECT_EQ(run(listOf("1", {{"HKLM", tooLong, "V", ""}})), "true")
      << "a cut path is never probed, not even for an empty REGVALUE";
}

TEST_F(InstalledSoftwareTest, DataThatDoNotEndInTheBufferReadAsEmpty) {
  auto bytesOfA = [](int count) {
    std::string hex;
    for (int i = 0; i < count; ++i) hex += i ? ",61" : "61";
    return hex;
  };
  std::string hex259 = bytesOfA(259), hex260 = bytesOfA(260);
  loadRegistry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + std::string(kUninstall) +
               "Long]\n\"Bytes259\"=hex(1):" + hex259 +
               "\n\"Bytes260\"=hex(1):" + hex260 + "\n");
  EXPECT_EQ(run(listOf("1", {{"HKLM", "Long", "Bytes259", std::string(259, 'a')}})),
            "Long");
  EXPECT_EQ(run(listOf("1", {{"HKLM", "Long", "Bytes260", ""}})), "Long");
}

TEST_F(InstalledSoftwareTest, ReadAccessSufficesForAProductKey) {
  host_.registry().setAccess(
      "HKEY_LOCAL_MACHINE\\" + std::string(kUninstall) + "Editor",
      KeyAccess::ReadOnly);
  EXPECT_EQ(run(listOf("1", {{"HKLM", "Editor", "DisplayVersion", "1.0"}})),
            "Editor");
  host_.registry().setAccess(
      "HKEY_LOCAL_MACHINE\\" + std::string(kUninstall) + "Editor",
      KeyAccess::Denied);
  EXPECT_EQ(run(listOf("1", {{"HKLM", "Editor", "DisplayVersion", "1.0"}})),
            "true");
  EXPECT_EQ(run(listOf("1", {{"HKLM", "Editor", "DisplayVersion", ""}})),
            "Editor")
      << "a refused key reads as empty";
}

TEST_F(InstalledSoftwareTest, RegPathIsAppendedExactlyAsRead) {
  EntryRecorder recorder;
  events_ = &recorder;
  run(listOf("1", {{"HKLM", "Sub\\Key", "V", "x"}}));
  run(listOf("1", {{"HKLM", "", "V", "x"}}));
  EXPECT_EQ(recorder.keyPaths,
            (std::vector<std::string>{std::string(kUninstall) + "Sub\\Key",
                                      kUninstall}));
}

const char16_t kUninstallKey[] =
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::u16string wideEntry(const std::u16string& regPath, const std::u16string& regName,
                         const std::u16string& regValue) {
  return u"[COUNTER]\r\nNUM=1\r\n[CHECK1]\r\nHKEY=HKLM\r\nREGPATH=" + regPath +
         u"\r\nREGNAME=" + regName + u"\r\nREGVALUE=" + regValue + u"\r\n";
}

// Text that the code page lacks: the A calls and the ANSI list reader make
// '?' of each character, so two such values match in the ANSI flavour; the
// Unicode flavours compare the characters.
TEST_F(InstalledSoftwareTest, ValueBeyondTheCodePageMatchesByFlavour) {
  loadRegistry(utf16leFile(u"Windows Registry Editor Version 5.00\r\n" +
                           std::u16string(kUninstallKey) +
                           u"Editor]\r\n\"Greek\"=\"\u03B1\u03B2\"\r\n"));
  struct Case {
    const char* what;
    const char16_t* value;
    const char* ansi;
    const char* unicode;
  } cases[] = {
      {"the same characters", u"\u03B1\u03B2", "Editor", "Editor"},
      {"another character", u"\u03B1\u03B3", "Editor", "true"},
      {"question marks", u"??", "Editor", "true"},
      {"in capitals: the value's case counts", u"\u0391\u0392", "Editor", "true"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(utf16leFile(wideEntry(u"Editor", u"Greek", c.value))),
              kUnicode ? c.unicode : c.ansi)
        << c.what;
  }
}

#if defined(QUORVEN_UNICODE)
// A UTF-16 list names products beyond the code page, and the model finds
// them by the same characters, key names in either case; an ANSI list is
// read in the code page. What is pushed is shown in UTF-8.
TEST_F(InstalledSoftwareTest, ProductsBeyondTheCodePage) {
  loadRegistry(utf16leFile(u"Windows Registry Editor Version 5.00\r\n" +
                           std::u16string(kUninstallKey) +
                           u"\u88FD\u54C1 \u03B1]\r\n\"DisplayVersion\"=\"\u7248\u672C\"\r\n" +
                           kUninstallKey + u"Caf\u00E9]\r\n\"\u00C9t\u00E9\"=\"\u00E9\"\r\n"));
  struct Case {
    const char* what;
    std::string list;
    const char* expected;
  } cases[] = {
      {"found by its characters",
       utf16leFile(wideEntry(u"\u88FD\u54C1 \u03B1", u"DisplayVersion", u"\u7248\u672C")),
       "\xE8\xA3\xBD\xE5\x93\x81 \xCE\xB1"},
      {"the key name in capitals",
       utf16leFile(wideEntry(u"\u88FD\u54C1 \u0391", u"displayversion", u"\u7248\u672C")),
       "\xE8\xA3\xBD\xE5\x93\x81 \xCE\x91"},
      {"another character of the value",
       utf16leFile(wideEntry(u"\u88FD\u54C1 \u03B1", u"DisplayVersion", u"\u7248\u6728")), "true"},
      {"another character of the key",
       utf16leFile(wideEntry(u"\u88FD\u54C2 \u03B1", u"DisplayVersion", u"\u7248\u672C")), "true"},
      {"an ANSI list, read in the code page",
       "[COUNTER]\nNUM=1\n[CHECK1]\nHKEY=HKLM\nREGPATH=CAF\xC9\nREGNAME=\xC9T\xC9\nREGVALUE=\xE9\n",
       "CAF\xC3\x89"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.list), c.expected) << c.what;
  }
}

// The 259 and the 207 count characters, whatever their UTF-8 length: a
// value of 259 CJK characters fits the buffer with its terminator.
TEST_F(InstalledSoftwareTest, LimitsCountCharacters) {
  const std::u16string value259(259, u'\u4E2D');
  const std::u16string path207(207, u'\u8DEF');
  loadRegistry(utf16leFile(u"Windows Registry Editor Version 5.00\r\n" +
                           std::u16string(kUninstallKey) + u"Long]\r\n\"V259\"=\"" + value259 +
                           u"\"\r\n\"V260\"=\"" + value259 + u"\u4E2D\"\r\n" + kUninstallKey +
                           path207 + u"]\r\n\"V\"=\"1\"\r\n"));
  struct Case {
    const char* what;
    std::u16string path, name, value;
    bool found;
  } cases[] = {
      {"259 characters read whole", u"Long", u"V259", value259, true},
      {"260 characters read as empty", u"Long", u"V260", u"", true},
      {"so they match no value", u"Long", u"V260", value259, false},
      {"a value of 260 in the list is cut to 259", u"Long", u"V259", value259 + u"\u4E2D", true},
      {"a REGPATH of 207 characters", path207, u"V", u"1", true},
      {"208 are too long", path207 + u"\u8DEF", u"V", u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(utf16leFile(wideEntry(c.path, c.name, c.value))),
              c.found ? hostText(c.path.c_str()) : "true")
        << c.what;
  }
}
#endif

// Counts the registry calls of a check and hands them to the host's
// registry.
class CountingRegistry final : public ForwardingRegistry {
 public:
  using ForwardingRegistry::ForwardingRegistry;
  long openKey(RegRoot root, const Char* path, uint32_t access,
               RegHandle* key) override {
    ++opens;
    return target_.openKey(root, path, access, key);
  }
  long enumSubkey(RegHandle key, uint32_t index, Char* name,
                  uint32_t* nameSize) override {
    ++enumerations;
    return target_.enumSubkey(key, index, name, nameSize);
  }
  int opens = 0;
  int enumerations = 0;
};

// Keeps every entry event.
class EntryEvents final : public EntryEventsOnly {
 public:
  std::vector<EntryEvent> entries;

  void onEntry(const EntryEvent& e) override { entries.push_back(e); }
};

// What an entry event says of the registry, for comparing two of them.
std::string registryReport(const EntryEvent& e) {
  return hostText(e.keyPath) + (e.keyPathTooLong ? " too long" : "") +
         " open " + std::to_string(e.openResult) + " query " +
         std::to_string(e.queryResult) + " found \"" + hostText(e.found) +
         "\"" + (e.matched ? " match" : "");
}

// A list longer than the uninstall keys have subkeys makes the probe list
// their names once and open only the entries that can be there.
class UninstallListingTest : public CheckTest {
 protected:
  // Runs QUORVEN on list through a counting registry; the view as
  // SetRegView sets it.
  std::string run(const std::string& list, uint32_t view = 0) {
    CountingRegistry registry(host_.registry());
    InstallerFlags flags = {};
    flags.pluginApiVersion = kPluginApiVersion1;
    flags.silent = 1;
    flags.alterRegView = static_cast<int32_t>(view);
    ExtraParameters extra = {&flags};
    const ExportServices counted = services(registry);
    InstallerStack stack(host_.installerMemory());
    stack.push(writeList("list.ini", list));
    CallContext frame = {stack.stringSize(), stack.top(), nullptr};
    callExport(QUORVEN, frame, &extra, counted, module_);
    opens_ = registry.opens;
    enumerations_ = registry.enumerations;
    EXPECT_EQ(host_.registry().openHandles(), 0u) << "every key is closed";
    std::vector<std::string> popped = stack.popAll();
    return popped.empty() ? "<nothing>" : popped[0];
  }

  // Entries that are never installed: REGPATH decoy<n>.
  static std::vector<Entry> decoys(const std::string& hkey, int count) {
    std::vector<Entry> entries;
    for (int n = 0; n < count; ++n)
      entries.push_back({hkey, "decoy" + std::to_string(n), "V", "x"});
    return entries;
  }

  int opens_ = 0;
  int enumerations_ = 0;
};

// Every shape of REGPATH reads as it does when its key is opened: the entry
// alone (opened) and the entry before many others of its root (listed).
TEST_F(UninstallListingTest, VerdictAndReportAsWhenEveryEntryIsOpened) {
  const std::string k207(207, 'k');
  // A 32-bit installer, whose own view has no uninstall key.
  host_.registry().setViews(RegistryViews::Program32);
  loadRegistry("REGEDIT4\n\n"
               "[HKEY_LOCAL_MACHINE\\" + std::string(kUninstall) + "]\n"
               "@=\"machine\"\n"
               "[HKEY_LOCAL_MACHINE\\" + kUninstall + "Editor]\n\"V\"=\"1\"\n"
               "[HKEY_LOCAL_MACHINE\\" + kUninstall + "Editor\\Sub]\n\"V\"=\"2\"\n"
               "[HKEY_LOCAL_MACHINE\\" + kUninstall + "MIXEDcase]\n\"V\"=\"m\"\n"
               "[HKEY_LOCAL_MACHINE\\" + kUninstall + "Odd-Name_1.0 (x64)]\n\"V\"=\"o\"\n"
               "[HKEY_LOCAL_MACHINE\\" + kUninstall + k207 + "]\n\"V\"=\"7\"\n"
               "[HKEY_CURRENT_USER\\" + kUninstall + "Viewer]\n\"V\"=\"3\"\n");
  constexpr uint32_t k64 = 0x100;  // SetRegView 64
  struct Case {
    Entry entry;
    uint32_t view;
    const char* expected;
  } cases[] = {
      {{"HKLM", "Editor", "V", "1"}, k64, "Editor"},
      {{"HKLM", "EDITOR", "V", "1"}, k64, "EDITOR"},
      {{"HKLM", "mixedCASE", "V", "m"}, k64, "mixedCASE"},
      {{"HKLM", "odd-name_1.0 (X64)", "V", "o"}, k64, "odd-name_1.0 (X64)"},
      {{"HKLM", "Editor\\Sub", "V", "2"}, k64, "Editor\\Sub"},
      {{"HKLM", "Editor\\\\Sub", "V", "2"}, k64, "Editor\\\\Sub"},
      {{"HKLM", "Editor\\", "V", "1"}, k64, "Editor\\"},
      {{"HKLM", "\\Editor", "V", "1"}, k64, "\\Editor"},
      {{"HKLM", "\\\\Editor\\Sub\\", "V", "2"}, k64, "\\\\Editor\\Sub\\"},
      {{"HKLM", "Editor\\Absent", "V", ""}, k64, "Editor\\Absent"},
      {{"HKLM", "Edito", "V", "1"}, k64, "true"},
      {{"HKLM", "Editors", "V", "1"}, k64, "true"},
      {{"HKLM", "Edit\\or", "V", "1"}, k64, "true"},
      {{"HKLM", "Absent", "V", ""}, k64, "Absent"},
      {{"HKLM", "Absent", "V", "1"}, k64, "true"},
      {{"HKLM", "", "", "machine"}, k64, ""},
      {{"HKLM", "\\", "", "machine"}, k64, "\\"},
      {{"HKLM", "\\\\", "", "machine"}, k64, "\\\\"},
      {{"HKLM", k207, "V", "7"}, k64, k207.c_str()},
      {{"HKLM", k207 + "k", "V", ""}, k64, "true"},
      {{"HKLM", "Caf\xE9", "V", ""}, k64, "Caf\xE9"},
      {{"HKLM", "Viewer", "V", "3"}, k64, "true"},
      {{"HKCU", "Viewer", "V", "3"}, k64, "Viewer"},
      {{"HKCU", "VIEWER\\", "V", "3"}, k64, "VIEWER\\"},
      {{"HKCU", "Editor", "V", "1"}, k64, "true"},
      {{"", "Viewer", "V", "3"}, k64, "Viewer"},
      {{"HKLM", "Editor", "V", "1"}, 0, "true"},
      {{"HKLM", "Editor", "V", ""}, 0, "Editor"},
      {{"HKLM", "", "", "machine"}, 0, "true"},
      {{"HKCU", "Viewer", "V", "3"}, 0, "Viewer"},
  };
  for (const Case& c : cases) {
    const Entry& entry = c.entry;
    const std::string expected = hostOf(c.expected);  // the list is ANSI
    SCOPED_TRACE(entry.regPath + " under " + entry.hkey + " view " +
                 std::to_string(c.view));
    EntryEvents alone;
    events_ = &alone;
    EXPECT_EQ(run(listOf("1", {entry}), c.view), expected);
    std::vector<Entry> many = {entry};
    for (const Entry& decoy : decoys(entry.hkey, 8)) many.push_back(decoy);
    EntryEvents listed;
    events_ = &listed;
    EXPECT_EQ(run(listOf("9", many), c.view), expected);
    EXPECT_LT(opens_, 9) << "the fast path took part";
    ASSERT_FALSE(alone.entries.empty());
    ASSERT_FALSE(listed.entries.empty());
    EXPECT_EQ(registryReport(listed.entries[0]), registryReport(alone.entries[0]));
  }
}

// What the look at the uninstall keys saves, and where it steps back: each
// entry is opened as before when the names could compare otherwise than the
// registry compares them, when the key cannot be listed, and when it has as
// many subkeys as the list has entries for its root.
TEST_F(UninstallListingTest, OpensOnlyTheKeysThatCanBeThere) {
  const std::string machine = "HKEY_LOCAL_MACHINE\\" + std::string(kUninstall);
  auto products = [&](int count) {
    std::string reg = "REGEDIT4\n\n";
    for (int n = 0; n < count; ++n)
      reg += "[" + machine + "Product" + std::to_string(n) + "]\n\"V\"=\"1\"\n";
    return reg;
  };
  // 200 machine and 200 user entries; the last one is installed.
  std::vector<Entry> large = decoys("HKCU", 200);
  for (const Entry& decoy : decoys("HKLM", 199)) large.push_back(decoy);
  large.push_back({"HKLM", "PRODUCT2", "V", "1"});
  const std::string largeList = listOf("400", large);
  struct Case {
    const char* what;
    std::function<void(MemoryRegistry&)> prepare;
    bool listed;
    int enumerations;  // at most
  } cases[] = {
      {"listed: the machine key and the product, the user key is not there",
       [](MemoryRegistry&) {}, true, 5},
      {"a subkey beyond ASCII",
       [&](MemoryRegistry& r) { r.createKey(machine + hostOf("Caf\xE9")); }, false, 6},
      {"a subkey beyond the code page, which the A calls make '?' of",
       [&](MemoryRegistry& r) {
         std::string error;
         r.loadRegText(utf16leFile(u"Windows Registry Editor Version 5.00\r\n" +
                                   std::u16string(kUninstallKey) + u"\u03B1]\r\n"),
                       "greek.reg", &error);
       },
       false, 6},
      {"a subkey with a question mark",
       [&](MemoryRegistry& r) { r.createKey(machine + "Why?"); }, false, 6},
      {"a subkey whose name does not fit the buffer",
       [&](MemoryRegistry& r) { r.createKey(machine + std::string(300, 'x')); },
       false, 6},
      {"a subkey with a control character",
       [&](MemoryRegistry& r) { r.createKey(machine + "Tab\tbed"); }, false, 6},
      {"the enumeration fails",
       [&](MemoryRegistry& r) { r.failEnumerationAt(machine, 2); }, false, 4},
      {"the uninstall key is refused",
       [&](MemoryRegistry& r) { r.setAccess(machine, KeyAccess::Denied); }, false, 0},
      {"as many subkeys as the list has entries",
       [&](MemoryRegistry& r) {
         std::string error;
         r.loadRegText(products(400), "more.reg", &error);
       },
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.registry().deleteKey("HKEY_LOCAL_MACHINE\\Software");
    loadRegistry(products(3));
    c.prepare(host_.registry());
    EXPECT_EQ(run(largeList), "PRODUCT2");
    // Each entry of the user root is known to be missing: that uninstall
    // key is not there.
    if (c.listed) {
      EXPECT_LE(opens_, 3);
    } else {
      EXPECT_EQ(opens_, 2 + 200);
    }
    EXPECT_LE(enumerations_, c.enumerations);
  }
  // The entries of a short list are opened at once.
  std::vector<Entry> few = {{"HKLM", "Product1", "V", "2"}, {"HKCU", "x", "V", "1"}};
  for (const Entry& decoy : decoys("HKLM", 2)) few.push_back(decoy);
  EXPECT_EQ(run(listOf("4", few)), "true");
  EXPECT_EQ(opens_, 4);
  EXPECT_EQ(enumerations_, 0);
}

}  // namespace
}  // namespace quorven
