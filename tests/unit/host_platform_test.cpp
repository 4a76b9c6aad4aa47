// The host back end's own services: stack entries, the temporary folder,
// files, the date, message boxes and the code page.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/host_files.h"
#include "platform/host/host_system.h"
#include "platform/host/host_text.h"
#include "temp_folder.h"

namespace quorven {
namespace {

void fill(Char* buffer, size_t size) { std::fill(buffer, buffer + size, Char('x')); }

TEST(HostEntries, CountedZeroFilledAndFailingOnRequest) {
  HostInstallerMemory memory;
  auto* first = static_cast<unsigned char*>(memory.allocEntry(1032));
  ASSERT_NE(first, nullptr);
  for (size_t i = 0; i < 1032; ++i) ASSERT_EQ(first[i], 0) << i;
  EXPECT_EQ(memory.entriesAllocated(), 1u);

  memory.failNextAllocations(2);
  EXPECT_EQ(memory.allocEntry(16), nullptr);
  EXPECT_EQ(memory.allocEntry(16), nullptr);
  void* third = memory.allocEntry(16);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(memory.entriesAllocated(), 2u)
      << "failed allocations are not counted";

  memory.freeEntry(first);
  memory.freeEntry(third);
  memory.freeEntry(nullptr);
  EXPECT_EQ(memory.entriesFreed(), 2u);
}

class HostFolder : public ::testing::Test {
 protected:
  TempFolder temp_;
  const std::string folder_ = temp_.path();
};

TEST_F(HostFolder, TempPathRules) {
  HostFiles files;
  Char buffer[kTextSize];

  files.setTempDir(folder_);
  EXPECT_EQ(files.tempDir(), folder_ + "/");
  EXPECT_EQ(files.tempPath(buffer, kTextSize), folder_.size() + 1);
  EXPECT_EQ(hostText(buffer), folder_ + "/");

  files.setTempDir(folder_ + "/");
  EXPECT_EQ(files.tempDir(), folder_ + "/");

  // The path and its terminator must fit: size - 1 characters at most.
  size_t length = folder_.size() + 1;
  fill(buffer, kTextSize);
  EXPECT_EQ(files.tempPath(buffer, length + 1), length);
  EXPECT_EQ(hostText(buffer), folder_ + "/");
  fill(buffer, kTextSize);
  EXPECT_EQ(files.tempPath(buffer, length), 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(files.tempPath(buffer, 0), 0u);

  files.setTempDir("");
  fill(buffer, kTextSize);
  EXPECT_EQ(files.tempPath(buffer, kTextSize), 0u);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(HostFolder, DefaultTempDirIsMadeBelowTmpdir) {
  const char* saved = getenv("TMPDIR");
  std::string savedText = saved ? saved : "";
  setenv("TMPDIR", (folder_ + "/").c_str(), 1);
  std::string expected = folder_ + "/quorven-" + std::to_string(getuid()) + "/";
  {
    HostFiles files;
    Char buffer[kTextSize];
    EXPECT_EQ(files.tempPath(buffer, kTextSize), expected.size());
    EXPECT_EQ(hostText(buffer), expected);
    struct stat info;
    ASSERT_EQ(stat(expected.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    HostFiles again;  // the folder is there already
    EXPECT_EQ(again.tempDir(), expected);
  }
  if (saved) {
    setenv("TMPDIR", savedText.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST_F(HostFolder, WindowsPathsLandInTheFolder) {
  EXPECT_EQ(hostPath("C:\\dir\\file.ini"), "C:/dir/file.ini");
  // The temporary directory and the checks' "\\instpage.ini".
  EXPECT_EQ(hostPath("/tmp/run/\\instpage.ini"), "/tmp/run/instpage.ini");
  EXPECT_EQ(hostPath("//server\\\\share/\\a"), "//server/share/a");
  EXPECT_EQ(hostPath(static_cast<const char*>(nullptr)), "");

  HostFiles files;
  files.setTempDir(folder_);
  std::string listPath = files.tempDir() + "\\instpage.ini";
  temp_.write("instpage.ini", "[COUNTER]\nNUM=1\n");

  // The file of the Windows path, as the host reads it.
  auto read = [](const std::string& path, std::string* bytes) {
    return readWholeFile(hostPathFromCore(coreText(path).c_str()), bytes,
                         kMaxListBytes);
  };
  std::string bytes;
  ASSERT_TRUE(read(listPath, &bytes));
  EXPECT_EQ(bytes, "[COUNTER]\nNUM=1\n");

  files.deleteFile(coreText(listPath).c_str());
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/instpage.ini"));
  files.deleteFile(coreText(listPath).c_str());  // nothing there: no harm
  EXPECT_FALSE(read(listPath, &bytes));
  EXPECT_FALSE(read(folder_, &bytes)) << "a folder";

  temp_.write("empty.ini", "");
  ASSERT_TRUE(read(folder_ + "/empty.ini", &bytes));
  EXPECT_EQ(bytes.size(), 0u);
}

// The temporary directory as each flavour gets it, and what a call makes in
// it. The ANSI flavour gets the name in the code page, where a character
// that the code page lacks reads as '?', which Windows refuses in names:
// nothing is made there. A name that the code page holds is made where the
// host names it, in every flavour.
TEST_F(HostFolder, TempDirAsTheFlavourGetsIt) {
  const struct {
    const char* name;  // the host's, in UTF-8
    const char* ansi;  // as the ANSI flavour gets it
    PathRefusal ansiRefusal;
    PathRefusal unicodeRefusal;
    char refused;  // the character refused, in either
  } cases[] = {
      {"café", "caf\xE9", PathRefusal::None, PathRefusal::None, 0},
      // Characters that the code page keeps at 0x80 to 0x9F.
      {"€ „x“", "\x80 \x84x\x93", PathRefusal::None, PathRefusal::None, 0},
      {"日本", "??", PathRefusal::BeyondCodePage, PathRefusal::None, '?'},
      {"Ωmega", "?mega", PathRefusal::BeyondCodePage, PathRefusal::None, '?'},
      {"what?", "what?", PathRefusal::ReservedCharacter,
       PathRefusal::ReservedCharacter, '?'},
      {"日?", "??", PathRefusal::BeyondCodePage,
       PathRefusal::ReservedCharacter, '?'},
      {"a:b", "a:b", PathRefusal::ReservedCharacter,
       PathRefusal::ReservedCharacter, ':'},
  };
  const std::string source = temp_.write("source.ini", "[COUNTER]\nNUM=0\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string hostDir = folder_ + "/" + c.name;
    ASSERT_TRUE(std::filesystem::create_directory(hostDir));
    HostFiles files;
    files.setTempDir(hostDir);

    Char buffer[kTextSize];
    ASSERT_GT(files.tempPath(buffer, kTextSize), 0u);
    const CoreString expected = kUnicode
        ? coreText(hostDir + "/")
        : coreText(folder_ + "/" + c.ansi + "/");
    EXPECT_EQ(CoreString(buffer), expected);

    const PathRefusal refusal = kUnicode ? c.unicodeRefusal : c.ansiRefusal;
    const CoreString call = CoreString(buffer) + QUORVEN_TEXT("quorven-1");
    const CoreString list = call + QUORVEN_TEXT("\\instpage.ini");
    ListBody body;
    if (refusal == PathRefusal::None) {
      ASSERT_EQ(files.createFolder(call.c_str()), FolderCreation::Created);
      EXPECT_TRUE(std::filesystem::is_directory(hostDir + "/quorven-1"));
      EXPECT_TRUE(
          files.download(coreText(source).c_str(), list.c_str(), &body));
      EXPECT_TRUE(std::filesystem::is_regular_file(hostDir +
                                                   "/quorven-1/instpage.ini"));
      files.deleteFile(list.c_str());
      files.removeFolder(call.c_str());
      EXPECT_EQ(files.refusal(), PathRefusal::None);
      EXPECT_EQ(files.refusedCharacter(), 0);
    } else {
      EXPECT_EQ(files.createFolder(call.c_str()), FolderCreation::Failed);
      EXPECT_EQ(files.refusal(), refusal);
      EXPECT_EQ(files.refusedCharacter(), static_cast<Char>(c.refused));
      EXPECT_EQ(files.download(coreText(source).c_str(), list.c_str(), &body)
                    .failure,
                DownloadFailure::NotWritten);
    }
    EXPECT_TRUE(std::filesystem::is_empty(hostDir));
  }
  // Nothing was made beside the cases' folders, under a name of '?'s.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}),
            static_cast<long>(std::size(cases)) + 1);
}

// Windows' own list of characters that no file name holds.
TEST(HostPaths, RefusedNameCharacters) {
  const struct {
    const char* path;
    char refused;
  } cases[] = {
      {"C:\\Temp\\quorven-1\\instpage.ini", 0},
      {"/tmp/run/\\instpage.ini", 0},
      {"/tmp/café/日本 (x) [y] {z} ~!@#$%^&+=,;'`\x7F", 0},
      {"c:\\a:b", ':'},
      {"c:/x", 0},
      {"a:b\\quorven-1", ':'},  // a relative host folder, no drive
      {"/tmp/a:b", ':'},
      {"1:\\x", ':'},
      {"/tmp/a?b", '?'},
      {"/tmp/a*b", '*'},
      {"/tmp/a<b", '<'},
      {"/tmp/a>b", '>'},
      {"/tmp/a\"b", '"'},
      {"/tmp/a|b", '|'},
      {"/tmp/a\x01", '\x01'},
      {"/tmp/a\tb", '\t'},
      {"/tmp/a\x1F", '\x1F'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(refusedNameCharacter(coreText(c.path).c_str()),
              static_cast<Char>(c.refused))
        << c.path;
  EXPECT_EQ(refusedNameCharacter(nullptr), 0);
}

// A path that the checks composed names the host's file: in the ANSI
// flavour each character of the code page by its own name.
TEST(HostPaths, CorePathsNameTheHostsFiles) {
  const CoreString path = kUnicode
      ? coreText("/tmp/café €/\\instpage.ini")
      : coreText("/tmp/caf\xE9 \x80/\\instpage.ini");
  EXPECT_EQ(hostPathFromCore(path.c_str()), "/tmp/café €/instpage.ini");
  EXPECT_EQ(hostPathFromCore(nullptr), "");
}

TEST(HostDate, SetTodayOrTheLocalDate) {
  HostClock clock;
  Char buffer[kTextSize];
  struct Case {
    const char* stamp;
    const char* expected;
  } cases[] = {
      {"20240131", "20240131"}, {"20240229", "20240229"},
      {"20000229", "20000229"}, {"19991231", "19991231"},
      {"20230229", ""},         {"19000229", ""},
      {"20241301", ""},         {"20240100", ""},
      {"20240431", ""},         {"2024011", ""},
      {"202401011", ""},        {"2024-1-1", ""},
      {" 20240101", ""},        {"", ""},
  };
  for (const Case& c : cases) {
    clock.setToday(c.stamp);
    fill(buffer, kTextSize);
    clock.localDate(buffer, kTextSize);
    EXPECT_EQ(hostText(buffer), c.expected) << c.stamp;
  }

  // No room for the whole date: the empty text, as the Windows back end
  // gives it, never a cut number.
  clock.setToday("20240131");
  fill(buffer, kTextSize);
  clock.localDate(buffer, 8);
  EXPECT_EQ(hostText(buffer), "");
  clock.localDate(buffer, 9);
  EXPECT_EQ(hostText(buffer), "20240131");

  clock.clearToday();
  time_t now = time(nullptr);
  struct tm local;
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  char expected[16];
  strftime(expected, sizeof expected, "%Y%m%d", &local);
  clock.localDate(buffer, kTextSize);
  // Around midnight the day may turn between the two readings.
  if (hostText(buffer) != expected) {
    now = time(nullptr);
    localtime_r(&now, &local);
    strftime(expected, sizeof expected, "%Y%m%d", &local);
  }
  EXPECT_EQ(hostText(buffer), expected);
}

TEST(HostMessages, RecordedWithTheExecutableAsCaption) {
  RecordedMessages messages;
  char exe[4096];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(length, 0);
  std::string caption(exe, static_cast<size_t>(length));
  if (caption.size() > 259) caption.resize(259);

  messages.showMessage(QUORVEN_TEXT("first"));
  messages.showMessage(QUORVEN_TEXT(""));
  messages.showMessage(nullptr);
  ASSERT_EQ(messages.shown().size(), 3u);
  EXPECT_EQ(messages.shown()[0].text, "first");
  EXPECT_EQ(messages.shown()[1].text, "");
  EXPECT_EQ(messages.shown()[2].text, "");
  for (const RecordedMessage& message : messages.shown()) {
    EXPECT_EQ(message.caption, caption);
    EXPECT_EQ(message.style, 0x30u);
  }
  messages.clear();
  EXPECT_TRUE(messages.shown().empty());
}

#if !defined(QUORVEN_UNICODE)
TEST(HostCodePage, WideToAnsiIsWindows1252) {
  HostCodePage codePage;
  struct Case {
    std::u16string wide;
    std::string ansi;
  } cases[] = {
      {u"plain ASCII", "plain ASCII"},
      {u"caf\u00E9 \u00FF\u00A0", "caf\xE9 \xFF\xA0"},
      {u"\u20AC\u201A\u0192\u2122\u0178\u017E", "\x80\x82\x83\x99\x9F\x9E"},
      {u"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},
      {u"\u0080\u0100\u03A9\u4E2D", "????"},
      {u"a\U0001F600b", "a?\?b"},          // each half of a pair, as Wine does
      {std::u16string(u"x\xD800y", 3), "x?y"},  // lone high surrogate
      {std::u16string(u"x\xDC00", 2), "x?"},    // lone low surrogate
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    char out[64];
    memset(out, 'Z', sizeof out);
    size_t written =
        codePage.wideToAnsi(reinterpret_cast<const uint16_t*>(c.wide.data()),
                            c.wide.size(), out, sizeof out);
    EXPECT_EQ(std::string(out, written), c.ansi);
    EXPECT_EQ(out[written], 'Z') << "no terminator";
  }
  // The output bound holds: a text that does not fit is not written at all.
  const std::u16string wide = u"abcdef";
  char out[8] = "0123456";
  EXPECT_EQ(codePage.wideToAnsi(reinterpret_cast<const uint16_t*>(wide.data()),
                                wide.size(), out, 3),
            0u);
  EXPECT_EQ(std::string(out, 4), "0123");
  EXPECT_FALSE(codePage.isLeadByte(0x81));
  EXPECT_FALSE(codePage.isLeadByte(0xE0));
}
#else
// Every byte of Windows-1252 is one character; the five that it leaves out
// stand for the C1 controls of the same number.
TEST(HostCodePage, AnsiToWideIsWindows1252) {
  HostCodePage codePage;
  struct Case {
    std::string ansi;
    std::u16string wide;
  } cases[] = {
      {"plain ASCII", u"plain ASCII"},
      {"caf\xE9 \xFF\xA0", u"caf\u00E9 \u00FF\u00A0"},
      {"\x80\x82\x83\x99\x9F\x9E", u"\u20AC\u201A\u0192\u2122\u0178\u017E"},
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    uint16_t out[64];
    size_t written = codePage.ansiToWide(c.ansi.data(), c.ansi.size(), out);
    EXPECT_EQ(std::u16string(out, out + written), c.wide) << c.ansi;
  }
}

// A message in UTF-16 is recorded in UTF-8.
TEST(HostMessages, RecordedInUtf8) {
  RecordedMessages messages;
  messages.showMessage(u"\u4E2D\u6587 \u00E9 \U0001F600");
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text,
            "\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9 \xF0\x9F\x98\x80");
}
#endif

TEST(HostRegistry, CallsReachTheHostsRegistry) {
  HostSystem host;
  host.registry().setString("HKU\\S-1-5-21-1\\Software", "uninstall", "20240101");
  Registry& platform = host.services().registry;
  Char name[kTextSize];
  uint32_t nameSize = kTextSize;
  ASSERT_EQ(platform.enumRootSubkey(RegRoot::Users, 0, name, &nameSize),
            kRegSuccess);
  EXPECT_EQ(hostText(name), "S-1-5-21-1");
  RegHandle key = nullptr;
  ASSERT_EQ(platform.openKey(RegRoot::Users, QUORVEN_TEXT("S-1-5-21-1\\Software"),
                             0x2001F, &key),
            kRegSuccess);
  Char value[kTextSize] = {};
  uint32_t size = sizeof value;
  EXPECT_EQ(platform.queryValue(key, QUORVEN_TEXT("uninstall"), nullptr,
                                reinterpret_cast<uint8_t*>(value), &size),
            kRegSuccess);
  EXPECT_EQ(hostText(value), "20240101");
  EXPECT_EQ(host.registry().openHandles(), 1u);
  platform.closeKey(key);
  EXPECT_EQ(host.registry().openHandles(), 0u);
}

// Each service of a host system is the one that its knobs set up; the
// build's own services are those of the one host system.
TEST(HostRegistry, SystemServicesAreTheHostOnes) {
  HostSystem host;
  const SystemServices services = host.services();
  EXPECT_EQ(&services.files, static_cast<Files*>(&host.files()));
  EXPECT_EQ(&services.registry, static_cast<Registry*>(&host.registry()));
  EXPECT_EQ(&services.clock, static_cast<Clock*>(&host.clock()));
  EXPECT_EQ(&services.messages, static_cast<UserMessages*>(&host.messages()));
  EXPECT_EQ(&services.codePage, static_cast<CodePage*>(&host.codePage()));
  EXPECT_EQ(&services.memory,
            static_cast<InstallerMemory*>(&host.installerMemory()));

  const SystemServices& system = systemServices();
  EXPECT_EQ(&system.files, static_cast<Files*>(&hostSystem().files()));
  EXPECT_EQ(&system.registry, static_cast<Registry*>(&hostSystem().registry()));
  EXPECT_EQ(&system.memory,
            static_cast<InstallerMemory*>(&hostSystem().installerMemory()));
  EXPECT_EQ(&hostSystem(), &hostSystem());
}

}  // namespace
}  // namespace quorven
