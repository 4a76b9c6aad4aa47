// Which listed product is installed: the walk over check entries, the
// registry read and the comparison, through the QUORVEN export.
#include <chrono>
#include <string>
#include <vector>

#include "check_harness.h"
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
class EntryRecorder final : public CheckEvents {
 public:
  std::vector<std::string> sections;
  std::vector<std::string> keyPaths;

  void onListFetch(const ListFetchEvent&) override {}
  void onCounter(const CounterEvent&) override {}
  void onEntry(const EntryEvent& e) override {
    sections.push_back(hostText(e.section));
    keyPaths.push_back(hostText(e.keyPath));
  }
  void onMissingEntries(const MissingEntriesEvent&) override {}
  void onProfileCandidate(const ProfileCandidateEvent&) override {}
  void onProfileEnumerationEnd(const ProfileEnumerationEndEvent&) override {}
  void onHistory(const HistoryEvent&) override {}
  void onReset(const ResetEvent&) override {}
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

std::string utf16le(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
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
  loadRegistry(utf16le(u"Windows Registry Editor Version 5.00\r\n" +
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
    EXPECT_EQ(run(utf16le(wideEntry(u"Editor", u"Greek", c.value))),
              kUnicode ? c.unicode : c.ansi)
        << c.what;
  }
}

#if defined(QUORVEN_UNICODE)
// A UTF-16 list names products beyond the code page, and the model finds
// them by the same characters, key names in either case; an ANSI list is
// read in the code page. What is pushed is shown in UTF-8.
TEST_F(InstalledSoftwareTest, ProductsBeyondTheCodePage) {
  loadRegistry(utf16le(u"Windows Registry Editor Version 5.00\r\n" +
                       std::u16string(kUninstallKey) +
                       u"\u88FD\u54C1 \u03B1]\r\n\"DisplayVersion\"=\"\u7248\u672C\"\r\n" +
                       kUninstallKey + u"Caf\u00E9]\r\n\"\u00C9t\u00E9\"=\"\u00E9\"\r\n"));
  struct Case {
    const char* what;
    std::string list;
    const char* expected;
  } cases[] = {
      {"found by its characters",
       utf16le(wideEntry(u"\u88FD\u54C1 \u03B1", u"DisplayVersion", u"\u7248\u672C")),
       "\xE8\xA3\xBD\xE5\x93\x81 \xCE\xB1"},
      {"the key name in capitals",
       utf16le(wideEntry(u"\u88FD\u54C1 \u0391", u"displayversion", u"\u7248\u672C")),
       "\xE8\xA3\xBD\xE5\x93\x81 \xCE\x91"},
      {"another character of the value",
       utf16le(wideEntry(u"\u88FD\u54C1 \u03B1", u"DisplayVersion", u"\u7248\u6728")), "true"},
      {"another character of the key",
       utf16le(wideEntry(u"\u88FD\u54C2 \u03B1", u"DisplayVersion", u"\u7248\u672C")), "true"},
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
  loadRegistry(utf16le(u"Windows Registry Editor Version 5.00\r\n" +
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
    EXPECT_EQ(run(utf16le(wideEntry(c.path, c.name, c.value))),
              c.found ? hostText(c.path.c_str()) : "true")
        << c.what;
  }
}
#endif

}  // namespace
}  // namespace quorven
