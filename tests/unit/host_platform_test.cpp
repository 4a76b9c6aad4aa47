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
#include "platform/host/host_platform.h"
#include "platform/host/host_text.h"

namespace quorven {
namespace {

void fill(Char* buffer, size_t size) { std::fill(buffer, buffer + size, Char('x')); }

TEST(HostEntries, CountedZeroFilledAndFailingOnRequest) {
  HostPlatform host;
  auto* first = static_cast<unsigned char*>(host.allocEntry(1032));
  ASSERT_NE(first, nullptr);
  for (size_t i = 0; i < 1032; ++i) ASSERT_EQ(first[i], 0) << i;
  EXPECT_EQ(host.entriesAllocated(), 1u);

  host.failNextAllocations(2);
  EXPECT_EQ(host.allocEntry(16), nullptr);
  EXPECT_EQ(host.allocEntry(16), nullptr);
  void* third = host.allocEntry(16);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(host.entriesAllocated(), 2u) << "failed allocations are not counted";

  host.freeEntry(first);
  host.freeEntry(third);
  host.freeEntry(nullptr);
  EXPECT_EQ(host.entriesFreed(), 2u);
}

class HostFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorven-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string folder_;
};

TEST_F(HostFolder, TempPathRules) {
  HostPlatform host;
  Char buffer[kTextSize];

  host.setTempDir(folder_);
  EXPECT_EQ(host.tempDir(), folder_ + "/");
  EXPECT_EQ(host.tempPath(buffer, kTextSize), folder_.size() + 1);
  EXPECT_EQ(hostText(buffer), folder_ + "/");

  host.setTempDir(folder_ + "/");
  EXPECT_EQ(host.tempDir(), folder_ + "/");

  // The path and its terminator must fit: size - 1 characters at most.
  size_t length = folder_.size() + 1;
  fill(buffer, kTextSize);
  EXPECT_EQ(host.tempPath(buffer, length + 1), length);
  EXPECT_EQ(hostText(buffer), folder_ + "/");
  fill(buffer, kTextSize);
  EXPECT_EQ(host.tempPath(buffer, length), 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(host.tempPath(buffer, 0), 0u);

  host.setTempDir("");
  fill(buffer, kTextSize);
  EXPECT_EQ(host.tempPath(buffer, kTextSize), 0u);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(HostFolder, DefaultTempDirIsMadeBelowTmpdir) {
  const char* saved = getenv("TMPDIR");
  std::string savedText = saved ? saved : "";
  setenv("TMPDIR", (folder_ + "/").c_str(), 1);
  std::string expected = folder_ + "/quorven-" + std::to_string(getuid()) + "/";
  {
    HostPlatform host;
    Char buffer[kTextSize];
    EXPECT_EQ(host.tempPath(buffer, kTextSize), expected.size());
    EXPECT_EQ(hostText(buffer), expected);
    struct stat info;
    ASSERT_EQ(stat(expected.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    HostPlatform again;  // the folder is there already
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

  HostPlatform host;
  host.setTempDir(folder_);
  std::string listPath = host.tempDir() + "\\instpage.ini";
  std::ofstream(folder_ + "/instpage.ini", std::ios::binary) << "[COUNTER]\nNUM=1\n";

  // The file of the Windows path, as the host reads it.
  auto read = [](const std::string& path, std::string* bytes) {
    return readWholeFile(hostPath(coreText(path).c_str()), bytes, kMaxListBytes);
  };
  std::string bytes;
  ASSERT_TRUE(read(listPath, &bytes));
  EXPECT_EQ(bytes, "[COUNTER]\nNUM=1\n");

  host.deleteFile(coreText(listPath).c_str());
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/instpage.ini"));
  host.deleteFile(coreText(listPath).c_str());  // nothing there: no harm
  EXPECT_FALSE(read(listPath, &bytes));
  EXPECT_FALSE(read(folder_, &bytes)) << "a folder";

  std::ofstream(folder_ + "/empty.ini", std::ios::binary);
  ASSERT_TRUE(read(folder_ + "/empty.ini", &bytes));
  EXPECT_EQ(bytes.size(), 0u);
}

TEST(HostDate, SetTodayOrTheLocalDate) {
  HostPlatform host;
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
    host.setToday(c.stamp);
    fill(buffer, kTextSize);
    host.localDate(buffer, kTextSize);
    EXPECT_EQ(hostText(buffer), c.expected) << c.stamp;
  }

  // No room for the whole date: the empty text, as the Windows back end
  // gives it, never a cut number.
  host.setToday("20240131");
  fill(buffer, kTextSize);
  host.localDate(buffer, 8);
  EXPECT_EQ(hostText(buffer), "");
  host.localDate(buffer, 9);
  EXPECT_EQ(hostText(buffer), "20240131");

  host.clearToday();
  time_t now = time(nullptr);
  struct tm local;
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  char expected[16];
  strftime(expected, sizeof expected, "%Y%m%d", &local);
  host.localDate(buffer, kTextSize);
  // Around midnight the day may turn between the two readings.
  if (hostText(buffer) != expected) {
    now = time(nullptr);
    localtime_r(&now, &local);
    strftime(expected, sizeof expected, "%Y%m%d", &local);
  }
  EXPECT_EQ(hostText(buffer), expected);
}

TEST(HostMessages, RecordedWithTheExecutableAsCaption) {
  HostPlatform host;
  char exe[4096];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(length, 0);
  std::string caption(exe, static_cast<size_t>(length));
  if (caption.size() > 259) caption.resize(259);

  host.showMessage(QUORVEN_TEXT("first"));
  host.showMessage(QUORVEN_TEXT(""));
  host.showMessage(nullptr);
  ASSERT_EQ(host.messages().size(), 3u);
  EXPECT_EQ(host.messages()[0].text, "first");
  EXPECT_EQ(host.messages()[1].text, "");
  EXPECT_EQ(host.messages()[2].text, "");
  for (const RecordedMessage& message : host.messages()) {
    EXPECT_EQ(message.caption, caption);
    EXPECT_EQ(message.style, 0x30u);
  }
  host.clearMessages();
  EXPECT_TRUE(host.messages().empty());
}

#if !defined(QUORVEN_UNICODE)
TEST(HostCodePage, WideToAnsiIsWindows1252) {
  HostPlatform host;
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
    size_t written = host.wideToAnsi(
        reinterpret_cast<const uint16_t*>(c.wide.data()), c.wide.size(), out,
        sizeof out);
    EXPECT_EQ(std::string(out, written), c.ansi);
    EXPECT_EQ(out[written], 'Z') << "no terminator";
  }
  // The output bound holds: a text that does not fit is not written at all.
  const std::u16string wide = u"abcdef";
  char out[8] = "0123456";
  EXPECT_EQ(host.wideToAnsi(reinterpret_cast<const uint16_t*>(wide.data()),
                            wide.size(), out, 3),
            0u);
  EXPECT_EQ(std::string(out, 4), "0123");
  EXPECT_FALSE(host.isLeadByte(0x81));
  EXPECT_FALSE(host.isLeadByte(0xE0));
}
#else
// Every byte of Windows-1252 is one character; the five that it leaves out
// stand for the C1 controls of the same number.
TEST(HostCodePage, AnsiToWideIsWindows1252) {
  HostPlatform host;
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
    size_t written = host.ansiToWide(c.ansi.data(), c.ansi.size(), out);
    EXPECT_EQ(std::u16string(out, out + written), c.wide) << c.ansi;
  }
}

// A message in UTF-16 is recorded in UTF-8.
TEST(HostMessages, RecordedInUtf8) {
  HostPlatform host;
  host.showMessage(u"\u4E2D\u6587 \u00E9 \U0001F600");
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].text,
            "\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9 \xF0\x9F\x98\x80");
}
#endif

TEST(HostRegistry, CallsReachTheHostsRegistry) {
  HostPlatform host;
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

TEST(HostRegistry, SystemServicesAreTheHostOnes) {
  SystemServices system = systemServices();
  EXPECT_EQ(&system.files, static_cast<Files*>(&hostPlatform()));
  EXPECT_EQ(&system.registry,
            static_cast<Registry*>(&hostPlatform().registry()));
  EXPECT_EQ(&hostPlatform(), &hostPlatform());
}

}  // namespace
}  // namespace quorven
