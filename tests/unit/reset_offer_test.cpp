// The reset-offer check QUORVEN4: its verdict, the split of the offer URL
// and the series of message boxes.
#include <string.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "check_harness.h"
#include "checks/offer_url.h"
#include "checks/user_profile.h"
#include "code_pages.h"
#include "utf16_bytes.h"

namespace quorven {
namespace {

// Runs QUORVEN4 on generated reset lists and checks the strings it leaves on the installer's
// stack, the boxes it shows and what stays on disk. resetList makes the text; the fixture's run()
// writes it to a file, fixes the number of the call's folder and makes the call. boxes() then
// reads the messages recorded since run() cleared them, so it must come before the next run(). The
// last reported text in module_ is not cleared by run() and carries over from call to call within
// a test. The later tests call splitOfferUrl and containsText directly, partly for one character
// build alone.
std::string resetList(const std::string& key, const std::string& name,
                      const std::string& value, const std::string& date,
                      const std::string& url) {
  // Arguments go in as they are: an empty one leaves its key present with an empty value, and a
  // line break in one would start a new line of the list.
  return "[ResetInfo]\nKey=" + key + "\nname=" + name + "\nvalue=" + value +
         "\ndate=" + date + "\nurl=" + url + "\n";
}

const char kOfferUrl[] = "http://server/dir/setup.exe";

// The stamps are stored below "Software\", while the lists name only "Vendor\Tool": the check puts
// the prefix in front itself.
class ResetOfferTest : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    // A list dated 20260221 is newer than this stamp and gets the offer; one dated 20260220 or
    // earlier does not.
    host_.registry().setString("HKEY_CURRENT_USER\\Software\\Vendor\\Tool",
                               "Stamp", "20260220");
    host_.registry().setString("HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool",
                               "Stamp", "20260101");
    // "Software\" and 250 characters make a path of 259, the longest that these tests expect to
    // open. The old stamp turns an opened key into an offer, so the verdict shows whether it was
    // opened.
    host_.registry().setString(
        "HKEY_CURRENT_USER\\Software\\" + std::string(250, 'n'), "Stamp",
        "20000101");
  }
  // Each call makes its folder under the name of kFolderNumber.
  std::vector<std::string> run(const std::string& listText,
                               const ExtraParameters* extra = nullptr) {
    host_.messages().clear();
    // Queued before the call, which draws the number while it runs; resetPath() is right only for
    // calls prepared this way.
    host_.files().queueRandomNumbers({kFolderNumber});
    return call(QUORVEN4, writeList("reset-source.ini", listText), extra);
  }
  // Texts in the order shown, so index 9 is the tenth box.
  std::vector<std::string> boxes() {
    std::vector<std::string> texts;
    for (const RecordedMessage& m : host_.messages().shown())
      texts.push_back(m.text);
    return texts;
  }
  // Box 1: the list's path in the call's folder.
  std::string resetPath() {
    // The call keeps its copy under a fixed name, whatever the source list is called.
    return host_.files().tempDir() + "quorven-8000f00d\\resetpage.ini";
  }
  static constexpr uint32_t kFolderNumber = 0x8000f00d;
};

using Strings = std::vector<std::string>;

TEST_F(ResetOfferTest, OfferWhenTheStoredStampIsOlder) {
  EXPECT_EQ(run(resetList("HKCU", "Vendor\\Tool", "Stamp", "20260221", kOfferUrl)),
            (Strings{"setup.exe", "http://server/dir/"}));
  // Box 1 is the path, boxes 3 to 6 are the list's fields, boxes 7 and 8 the two stamps compared.
  // The tenth is empty because no earlier check in this test has reported anything; the last two
  // are the halves of the URL.
  EXPECT_EQ(boxes(), (Strings{resetPath(), "Quorven4", "HKCU", "Vendor\\Tool",
                              "Stamp", "20260221", "20260220", "20260221",
                              "ddddd", "", "http://server/dir/", "setup.exe"}));
  for (const RecordedMessage& m : host_.messages().shown()) {
    EXPECT_EQ(m.style, 0x30u);
    EXPECT_FALSE(m.caption.empty());
  }
  EXPECT_FALSE(listFileLeft());
}

// The number of boxes tells how far the check came: 6 when the key does not open, 8 when the
// stamps were compared without an offer, 12 with one.
TEST_F(ResetOfferTest, NoOfferAndFewerBoxesOtherwise) {
  struct Case {
    const char* what;
    std::string list;
    size_t boxCount;
  } cases[] = {
      {"equal stamps", resetList("HKCU", "Vendor\\Tool", "Stamp", "20260220", kOfferUrl), 8},
      {"stored later", resetList("HKCU", "Vendor\\Tool", "Stamp", "20260219", kOfferUrl), 8},
      {"key missing", resetList("HKCU", "Vendor\\Other", "Stamp", "20990101", kOfferUrl), 6},
      {"machine root: 20260101 is not older", resetList("HKLM", "Vendor\\Tool", "Stamp", "20260101", kOfferUrl), 8},
      // The first 250 characters name a key with an older stamp: a path cut
      // to fit would open it.
      {"name too long for the key path", resetList("HKCU", std::string(251, 'n'), "Stamp", "20990101", kOfferUrl), 6},
      // An empty name leaves "Software\", which opens; the empty value
      // name reads its default value, 0, against an empty date, 0.
      {"no ResetInfo at all", "[Other]\nKey=HKCU\n", 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.list), Strings{"true"}) << c.what;
    EXPECT_EQ(boxes().size(), c.boxCount) << c.what;
    EXPECT_FALSE(listFileLeft()) << c.what;
  }
  // The series ends with the list's own fields, as there is no stored stamp to show.
  run(resetList("HKCU", "Vendor\\Other", "Stamp", "20990101", kOfferUrl));
  EXPECT_EQ(boxes(), (Strings{resetPath(), "Quorven4", "HKCU", "Vendor\\Other",
                              "Stamp", "20990101"}));
}

// QUORVEN4 removes its list after box 6 and shows more boxes: from then
// on the folder's name is free for anyone to take. Here a link to another
// folder takes it, which holds a file of the list's name; the end of the
// call must not remove through it.
TEST_F(ResetOfferTest, ListIsRemovedOnceWhileTheNamesAreTheCalls) {
  namespace fs = std::filesystem;
  const std::string outside = folder_ + "/outside";
  fs::create_directory(outside);
  std::ofstream(outside + "/resetpage.ini") << "someone else's";
  // Must be the folder that the call makes for kFolderNumber, or the link below would take an
  // unrelated name.
  const std::string callFolder = host_.files().tempDir() + "quorven-8000f00d";
  // Passes each box on to the recorder and uses the seventh as the moment to act, in the middle of
  // the call.
  struct TakingTheName final : UserMessages {
    RecordedMessages& recorded;
    std::string outside, callFolder;
    size_t shown = 0;
    TakingTheName(RecordedMessages& r, std::string o, std::string f)
        : recorded(r), outside(std::move(o)), callFolder(std::move(f)) {}
    void showMessage(const Char* text) override {
      recorded.showMessage(text);
      // Box 7 is the first after the removal. Creating the link throws if the name still exists,
      // so this also proves that the folder is gone by then.
      if (++shown == 7) fs::create_directory_symlink(outside, callFolder);
    }
  } messages(host_.messages(), outside, callFolder);
  ExportServices taking =
      exportServices(host_.services().with(messages), nullptr);

  host_.messages().clear();
  host_.files().queueRandomNumbers({kFolderNumber});
  // The call is put together by hand so that it takes the services with the replaced messages.
  InstallerStack stack(host_.installerMemory());
  stack.push(writeList("reset-source.ini",
                       resetList("HKCU", "Vendor\\Tool", "Stamp", "20260221",
                                 kOfferUrl)));
  CallContext frame = {stack.stringSize(), stack.top(), nullptr};
  callExport(QUORVEN4, frame, nullptr, taking, module_);
  EXPECT_EQ(stack.popAll(), (Strings{"setup.exe", "http://server/dir/"}));
  ASSERT_EQ(messages.shown, 12u);
  // The link itself must survive too, not only the file behind it.
  EXPECT_TRUE(fs::is_symlink(callFolder));
  std::ifstream kept(outside + "/resetpage.ini");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}),
            "someone else's");
  // Removes the link and not its target; the outside folder goes with the rest of folder_.
  fs::remove(callFolder);
}

TEST_F(ResetOfferTest, FailedDownloadShowsTwoBoxesAndLeavesNetworkError) {
  host_.messages().clear();
  // run() would write a list, and here there must be none, so its preparations are repeated.
  host_.files().queueRandomNumbers({kFolderNumber});
  EXPECT_EQ(call(QUORVEN4, folder_ + "/missing.ini"), Strings{"true"});
  EXPECT_EQ(boxes(), (Strings{resetPath(), "else"}));
  EXPECT_EQ(outcome_.verdict, Verdict::ListNotFetched);
  EXPECT_EQ(hostText(module_.lastReportedText), "network_error");
  // The next offer shows it in its tenth box.
  run(resetList("HKCU", "Vendor\\Tool", "Stamp", "20260221", kOfferUrl));
  // Stops the test here if boxes are missing, since the next line indexes the tenth.
  ASSERT_EQ(boxes().size(), 12u);
  EXPECT_EQ(boxes()[9], "network_error");
}

TEST_F(ResetOfferTest, TenthBoxShowsWhatTheLastCheckLeft) {
  std::string offer = resetList("HKCU", "Vendor\\Tool", "Stamp", "20260221", kOfferUrl);
  run(offer);
  run(resetList("HKCU", "Vendor\\Tool", "Stamp", "20260221", "http://other/x.exe"));
  // The tenth box comes before the new URL replaces the old text, so it lags one report behind.
  EXPECT_EQ(boxes()[9], kOfferUrl) << "the url of the earlier offer";
  std::string install = writeList(
      "install.ini",
      "[COUNTER]\nNUM=1\n[CHECK1]\nREGPATH=Found\nREGNAME=x\nREGVALUE=\n");
  // QUORVEN reports into the same module_, so its "Found" reaches the next reset offer.
  EXPECT_EQ(call(QUORVEN, install), Strings{"Found"});
  run(offer);
  EXPECT_EQ(boxes()[9], "Found");
}

// Leading blanks are skipped, digits count up to the first other character, and text without a
// number gives 0, as does a missing value. So "-1" against an empty date is -1 < 0, an offer,
// while 20260220 against "later" is compared with 0 and gives none.
TEST_F(ResetOfferTest, StampsConvertLikeAtoi) {
  MemoryRegistry& registry = host_.registry();
  const std::string key = "HKEY_CURRENT_USER\\Software\\Vendor\\Tool";
  struct Case {
    const char* stored;  // nullptr: the value is missing
    const char* date;
    bool offered;
  } cases[] = {
      {nullptr, "20260221", true},
      {nullptr, "", false},
      {"-1", "", true},
      {"0", "", false},
      {"  20260220 installed", "20260221", true},
      {"  20260221 installed", "20260221", false},
      {"v20260220", "1", true},  // a letter first: 0
      {"20260220", "20260221 and more", true},
      {"20260220", "later", false},
  };
  for (const Case& c : cases) {
    // Clears the previous case's stamp, which the case without a stored value would otherwise
    // read.
    registry.deleteValue(key, "Stamp");
    if (c.stored) registry.setString(key, "Stamp", c.stored);
    Strings popped = run(resetList("HKCU", "Vendor\\Tool", "Stamp", c.date, "a/b"));
    EXPECT_EQ(popped, (c.offered ? Strings{"b", "a/"} : Strings{"true"}))
        << (c.stored ? c.stored : "(missing)") << " vs " << c.date;
  }
}

// The user's stamp, 20260220, is later than the list's 20100101 and the machine's, 20000101, is
// earlier, so an offer proves that the machine root was read. Any other key text here falls back
// to the user's root.
TEST_F(ResetOfferTest, OnlyExactHKLMSelectsTheMachineRoot) {
  host_.registry().setString("HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool",
                             "Stamp", "20000101");
  struct Case {
    const char* key;
    bool machine;
  } cases[] = {{"HKLM", true}, {"hklm", false}, {"HKCU", false},
               {"\"HKLM \"", false}, {"", false}};
  for (const Case& c : cases) {
    // Only the machine's stamp is older than the list's.
    Strings popped = run(resetList(c.key, "Vendor\\Tool", "Stamp", "20100101", "u/v"));
    EXPECT_EQ(popped, (c.machine ? Strings{"v", "u/"} : Strings{"true"})) << c.key;
  }
}

TEST_F(ResetOfferTest, SilentInstallerShowsNoBoxAndPushesTheSame) {
  InstallerFlags flags = {};
  flags.pluginApiVersion = kPluginApiVersion1;
  flags.silent = 1;
  ExtraParameters extra = {&flags};
  std::string offer = resetList("HKCU", "Vendor\\Tool", "Stamp", "20260221", kOfferUrl);
  EXPECT_EQ(run(offer, &extra), (Strings{"setup.exe", "http://server/dir/"}));
  EXPECT_TRUE(boxes().empty());
  // Silence covers the path without an offer as well, and the verdict is still pushed.
  EXPECT_EQ(run(resetList("HKCU", "Vendor\\Other", "", "", ""), &extra), Strings{"true"});
  EXPECT_TRUE(boxes().empty());

  flags.silent = 0;
  run(offer, &extra);
  EXPECT_EQ(boxes().size(), 12u);
  flags.silent = 1;
  flags.pluginApiVersion = 0;  // an installer before the flag existed
  run(offer, &extra);
  EXPECT_EQ(boxes().size(), 12u);
  run(offer, nullptr);
  EXPECT_EQ(boxes().size(), 12u);
}

TEST_F(ResetOfferTest, NameOf250CharactersStillFits) {
  EXPECT_EQ(run(resetList("HKCU", std::string(250, 'n'), "Stamp", "20990101", "a/b")),
            (Strings{"b", "a/"}));
}

// The stamps alone decide the offer. An empty URL still pushes two strings, where a refusal pushes
// the single "true".
TEST_F(ResetOfferTest, OfferWithEmptyUrlPushesTwoEmptyStrings) {
  EXPECT_EQ(run(resetList("HKCU", "Vendor\\Tool", "Stamp", "20260221", "")),
            (Strings{"", ""}));
}

TEST(SplitOfferUrl, DividesLikeAFilePath) {
  // The directory with its slash is 258 characters and is cut to 255, which loses the slash. In
  // the cases below, the name's 255 do not include the extension: 300 characters and ".exe" keep
  // 255 and the whole ".exe".
  std::string long259 = std::string(257, 'd') + "/n";
  struct Case {
    std::string text, directory, name;
  } cases[] = {
      {"scheme://server/dir/file.exe", "scheme://server/dir/", "file.exe"},
      {"scheme://server/get.php?f=a/b.exe", "scheme://server/get.php?f=a/", "b.exe"},
      {"scheme://server/pkg.dir/setup", "scheme://server/pkg.dir/", "setup"},
      {"scheme://server/dir/", "scheme://server/dir/", ""},
      {"scheme://server/dir\\file.exe", "scheme://server/dir\\", "file.exe"},
      {"file.exe", "", "file.exe"},
      {"x:file.exe", "", "file.exe"},
      {"", "", ""},
      {"a.b.c", "", "a.b.c"},
      {long259, std::string(255, 'd'), "n"},
      {"d/" + std::string(300, 'n'), "d/", std::string(255, 'n')},
      {"d/" + std::string(300, 'n') + ".exe", "d/", std::string(255, 'n') + ".exe"},
  };
  HostCodePage windows1252;
  for (const Case& c : cases) {
    SplitUrl parts;
    splitOfferUrl(windows1252, coreText(c.text).c_str(), &parts);
    EXPECT_EQ(hostText(parts.directory), c.directory) << c.text;
    EXPECT_EQ(hostText(parts.name), c.name) << c.text;
  }
}

#if defined(QUORVEN_UNICODE)
// The split counts characters, whatever their UTF-8 length: 255 of them
// in each piece, a CJK name cut as a Latin one is.
TEST(SplitOfferUrl, CountsCharacters) {
  // A limit counted in bytes would keep only 85 of these characters, 255 / 3, instead of 255.
  const std::string cjk = "\xE4\xB8\xAD";  // 中, three bytes in UTF-8
  auto times = [](const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
  };
  struct Case {
    std::string text, directory, name;
  } cases[] = {
      {"http://s/" + times(cjk, 3) + "/" + times(cjk, 2) + ".exe",
       "http://s/" + times(cjk, 3) + "/", times(cjk, 2) + ".exe"},
      {"d/" + times(cjk, 300), "d/", times(cjk, 255)},
      {"d/" + times(cjk, 300) + ".exe", "d/", times(cjk, 255) + ".exe"},
      {times(cjk, 257) + "/n", times(cjk, 255), "n"},
  };
  HostCodePage windows1252;
  for (const Case& c : cases) {
    SplitUrl parts;
    splitOfferUrl(windows1252, coreText(c.text).c_str(), &parts);
    EXPECT_EQ(hostText(parts.directory), c.directory) << c.text;
    EXPECT_EQ(hostText(parts.name), c.name) << c.text;
  }
}

// A reset list in UTF-16 names its key and its offer beyond the code page.
TEST_F(ResetOfferTest, OfferBeyondTheCodePage) {
  // The same names as in the list below, here in UTF-8: the key is 中文 and its value 日.
  host_.registry().setString("HKEY_CURRENT_USER\\Software\\\xE4\xB8\xAD\xE6\x96\x87",
                             "\xE6\x97\xA5", "20260220");
  EXPECT_EQ(run(utf16leFile(u"[ResetInfo]\r\nKey=HKCU\r\nname=\u4E2D\u6587\r\n"
                            u"value=\u65E5\r\ndate=20260221\r\n"
                            u"url=http://s/\u00E9\u03A9/\u8A2D\u5B9A.exe\r\n")),
            (Strings{"\xE8\xA8\xAD\xE5\xAE\x9A.exe", "http://s/\xC3\xA9\xCE\xA9/"}));
  EXPECT_EQ(boxes()[3], "\xE4\xB8\xAD\xE6\x96\x87");
  // Another character of the same code page's '?' is another key.
  EXPECT_EQ(run(utf16leFile(u"[ResetInfo]\r\nKey=HKCU\r\nname=\u4E2D\u6588\r\n"
                            u"value=\u65E5\r\ndate=20260221\r\nurl=a/b\r\n")),
            Strings{"true"});
}
#endif

#if !defined(QUORVEN_UNICODE)
class DoubleByteTest : public CheckTest {
 protected:
  // Wraps the host's code page, which belongs to the base class and so exists before this member.
  DoubleByteCodePage doubleByte_{host_.codePage()};
};

TEST_F(DoubleByteTest, SplitNeverSeesATrailByteAsASeparator) {
  // 0x95 0x5C is one character whose trail byte is a backslash.
  SplitUrl parts;
  // A search byte by byte would split at the 0x5C and give the name "b.exe".
  splitOfferUrl(doubleByte_, "http://s/a\x95\\b.exe", &parts);
  EXPECT_STREQ(parts.directory, "http://s/");
  EXPECT_STREQ(parts.name, "a\x95\\b.exe");
  // A cut that would split a character leaves out its lead byte.
  std::string directory = std::string(254, 'd') + "\x95\x5C" + "/";
  // The directory is 254 + 2 + 1 = 257 bytes. A cut at 255 would keep 0x95 without its trail byte,
  // so 254 remain.
  splitOfferUrl(doubleByte_, (directory + "n").c_str(), &parts);
  EXPECT_EQ(std::string(parts.directory), std::string(254, 'd'));
  EXPECT_STREQ(parts.name, "n");
}

TEST_F(DoubleByteTest, MarkersCountOnlyAtCharacterBoundaries) {
  // 0x81 swallows the "S" behind it: no "S-1-5-21-" starts a character.
  EXPECT_FALSE(containsText(doubleByte_, "\x81S-1-5-21-7", "S-1-5-21-"));
  // Here 0x81 takes the "x" instead, and the "S" starts a character again.
  EXPECT_TRUE(containsText(doubleByte_, "\x81xS-1-5-21-7", "S-1-5-21-"));
  EXPECT_TRUE(containsText(doubleByte_, "S-1-5-21-7_Classes", "Classes"));
  // The lead byte takes the "C", leaving "lasses" at the next boundary.
  EXPECT_FALSE(containsText(doubleByte_, "S-1-5-21-7_\x81" "Classes", "Classes"));
}

#endif

}  // namespace
}  // namespace quorven
