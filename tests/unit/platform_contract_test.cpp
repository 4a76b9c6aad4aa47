// The contract of the platform interfaces (platform/*.h), run against every
// back end: the host build runs these cases on the host back end, the
// Windows test program (tests/unit/win32, run under Wine by
// tests/e2e/platform_contract.py) the same cases on the Win32 back end.
// tests/wine/reg_diff.cpp compares the host's registry model with Wine's
// beyond what these cases hold.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "code_page_texts.h"
#include "platform/host/host_text.h"
#include "platform/system.h"
#include "platform_contract.h"

#if !defined(_WIN32)
#include "platform/host/host_system.h"
#endif

namespace quorven {
namespace {

#if !defined(_WIN32)
// The host back end on a folder below /tmp; downloads read plain paths.
struct HostBackEnd final : BackEnd {
  explicit HostBackEnd(const std::string& tempDir) : folder(tempDir) {
    host.files().setTempDir(tempDir);
  }
  SystemServices services() override { return host.services(); }
  bool loadRegistry(const std::string& regText) override {
    std::string error;
    return host.registry().loadRegText(regText, "contract.reg", &error);
  }
  std::string sourceOf(const std::string& name) override {
    return folder + name;
  }
  HostSystem host;
  std::string folder;
};

std::string newHostFolder(std::string* why) {
  char pattern[] = "/tmp/quorven-contract-XXXXXX";
  if (!mkdtemp(pattern)) {
    *why = std::string("mkdtemp: ") + strerror(errno);
    return std::string();
  }
  return pattern;
}
#endif

const BackEndFactory kBackEnds[] = {
#if defined(_WIN32)
    win32BackEnd(),
#else
    {"host", newHostFolder,
     [](const std::string& tempDir) {
       return std::make_unique<HostBackEnd>(tempDir);
     }},
#endif
};

// A name with its control characters as \xNN, for a failure's message.
std::string visibleName(const char* name) {
  std::string shown;
  for (const char* c = name; *c; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02X", *c);
      shown += escape;
    } else {
      shown += *c;
    }
  }
  return shown;
}

class PlatformContract : public ::testing::TestWithParam<BackEndFactory> {
 protected:
  void SetUp() override {
    std::string why;
    folder_ = GetParam().newFolder(&why);
    ASSERT_FALSE(folder_.empty()) << why;
    backEnd_ = GetParam().make(path(""));
  }
  void TearDown() override {
    backEnd_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // A path in the test's folder, in the separator of the system.
  std::string path(const std::string& name) const {
    return (std::filesystem::path(folder_) / name).string();
  }
  // Writes a file into the folder (bytes, or size zeros); returns the
  // address from which the back end downloads it.
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return backEnd_->sourceOf(name);
  }
  std::string writeZeros(const std::string& name, uintmax_t size) {
    write(name, "");
    std::filesystem::resize_file(path(name), size);
    return backEnd_->sourceOf(name);
  }
  bool exists(const std::string& path) const {
    return std::filesystem::exists(path);
  }

  std::string folder_;
  std::unique_ptr<BackEnd> backEnd_;
};

TEST_P(PlatformContract, TempPathEndsWithASeparatorOrIsEmpty) {
  Files& files = backEnd_->services().files;
  Char buffer[kTextSize];
  size_t length = files.tempPath(buffer, kTextSize);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(textLength(buffer), length);
  EXPECT_TRUE(buffer[length - 1] == '/' || buffer[length - 1] == '\\');
  // No room for the path and its terminator: nothing, and the empty text.
  Char small[kTextSize];
  std::fill(small, small + kTextSize, Char('x'));
  EXPECT_EQ(files.tempPath(small, length), 0u);
  EXPECT_EQ(small[0], 0);
}

TEST_P(PlatformContract, DownloadHandsOverEveryByteAndAZeroAfterThem) {
  Files& files = backEnd_->services().files;
  const std::string bytes("[a]\0k=v\xFF", 8);
  std::string source = write("source.ini", bytes);
  std::string target = path("fetched.ini");
  ListBody body;
  ASSERT_TRUE(files.download(coreText(source).c_str(), coreText(target).c_str(),
                             &body));
  EXPECT_EQ(std::string(body.data, body.size), bytes);
  EXPECT_EQ(body.data[body.size], 0);
  std::ifstream landed(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(landed), {}), bytes);
}

TEST_P(PlatformContract, DownloadTakesABodyUpToTheLimit) {
  Files& files = backEnd_->services().files;
  std::string atTheLimit = writeZeros("limit.ini", kMaxListBytes);
  std::filesystem::create_directory(path("folder.ini"));
  std::string target = path("fetched.ini");
  for (const std::string& source :
       {backEnd_->sourceOf("missing.ini"), backEnd_->sourceOf("folder.ini")}) {
    ListBody body;
    EXPECT_FALSE(files.download(coreText(source).c_str(),
                                coreText(target).c_str(), &body))
        << source;
    EXPECT_EQ(body.data, nullptr) << source;
  }
  ListBody body;
  ASSERT_TRUE(files.download(coreText(atTheLimit).c_str(),
                             coreText(target).c_str(), &body));
  EXPECT_EQ(body.size, kMaxListBytes);
}

TEST_P(PlatformContract, FailedDownloadWritesNoFile) {
  Files& files = backEnd_->services().files;
  std::string target = path("fetched.ini");
  // A body over the limit (a back end that takes plain paths copies it).
  std::string tooLarge = writeZeros("large.ini", kMaxListBytes + 1);
  for (const std::string& url :
       {std::string("http://127.0.0.1:1/list.ini"), std::string(), tooLarge}) {
    ListBody body;
    EXPECT_FALSE(files.download(coreText(url).c_str(), coreText(target).c_str(),
                                &body))
        << url;
    EXPECT_FALSE(exists(target)) << url;
    EXPECT_EQ(body.data, nullptr) << url;
  }
}

// A folder is made new or not at all: a name that anything holds stays as
// it is, and nothing is made in a folder that is missing.
TEST_P(PlatformContract, CreateFolderMakesOnlyANewOne) {
  Files& files = backEnd_->services().files;
  write("file", "kept");
  std::filesystem::create_directory(folder_ + "/folder");
  const struct {
    const char* name;
    FolderCreation expected;
  } cases[] = {{"new", FolderCreation::Created},
               {"file", FolderCreation::NameTaken},
               {"folder", FolderCreation::NameTaken},
               {"missing/new", FolderCreation::Failed}};
  for (const auto& c : cases) {
    EXPECT_EQ(files.createFolder(coreText(path(c.name)).c_str()), c.expected)
        << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(path("new")));
  EXPECT_TRUE(std::filesystem::is_regular_file(path("file")));
  EXPECT_FALSE(exists(path("missing")));
}

// A link that holds the name, to a folder or to nothing, is a taken name:
// nothing is made through it.
TEST_P(PlatformContract, CreateFolderFollowsNoLink) {
#if defined(_WIN32)
  GTEST_SKIP() << "MinGW's runtime makes no links; the end-to-end cases "
                  "(temp.names_untouched) plant them from the Unix side";
#endif
  Files& files = backEnd_->services().files;
  std::filesystem::create_directory(folder_ + "/elsewhere");
  std::filesystem::create_directory_symlink(folder_ + "/elsewhere",
                                            folder_ + "/link");
  std::filesystem::create_symlink(folder_ + "/gone", folder_ + "/dangling");
  for (const char* name : {"link", "dangling"}) {
    EXPECT_EQ(files.createFolder(coreText(path(name)).c_str()),
              FolderCreation::NameTaken)
        << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_ + "/elsewhere"));
  EXPECT_FALSE(exists(folder_ + "/gone"));
}

TEST_P(PlatformContract, RemoveFolderTakesOnlyAnEmptyOne) {
  Files& files = backEnd_->services().files;
  std::filesystem::create_directory(folder_ + "/empty");
  std::filesystem::create_directory(folder_ + "/full");
  write("full/list.ini", "[a]");
  files.removeFolder(coreText(folder_ + "/empty").c_str());
  files.removeFolder(coreText(folder_ + "/full").c_str());
  files.removeFolder(coreText(folder_ + "/empty").c_str());  // gone: nothing
  EXPECT_FALSE(exists(folder_ + "/empty"));
  EXPECT_TRUE(exists(folder_ + "/full/list.ini"));
}

// A name that holds a character Windows refuses in file names is never
// made, as a folder or as a list file. '?' is the one that matters: the
// ANSI flavour gets it for each character of the temporary directory's
// name that the code page lacks.
TEST_P(PlatformContract, RefusedNamesAreNeverMade) {
  Files& files = backEnd_->services().files;
  std::string source = write("source.ini", "[a]\nk=v\n");
  for (const char* name :
       {"a?b", "a*b", "a<b", "a>b", "a|b", "a\"b", "a:b", "a\tb", "a\x1F"}) {
    EXPECT_EQ(files.createFolder(coreText(path(name)).c_str()),
              FolderCreation::Failed)
        << visibleName(name);
    ListBody body;
    EXPECT_FALSE(files.download(coreText(source).c_str(),
                                coreText(path(name)).c_str(), &body))
        << visibleName(name);
    EXPECT_EQ(body.data, nullptr) << visibleName(name);
  }
  // The source alone: nothing was made under another name either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}),
            1);
}

TEST_P(PlatformContract, RandomNumbersDiffer) {
  Files& files = backEnd_->services().files;
  uint32_t numbers[4] = {};
  for (uint32_t& number : numbers) ASSERT_TRUE(files.randomNumber(&number));
  // Four equal numbers from a 32-bit source: once in 2^96.
  EXPECT_FALSE(numbers[0] == numbers[1] && numbers[1] == numbers[2] &&
               numbers[2] == numbers[3]);
}

// The list file is made new: a whole download onto a name that a file
// holds already fails and leaves that file as it was.
TEST_P(PlatformContract, DownloadNeverReplacesAFile) {
  Files& files = backEnd_->services().files;
  std::string source = write("source.ini", "[a]\nk=v\n");
  write("fetched.ini", "the user's own");
  std::string target = path("fetched.ini");
  ListBody body;
  EXPECT_FALSE(files.download(coreText(source).c_str(),
                              coreText(target).c_str(), &body));
  EXPECT_EQ(body.data, nullptr);
  std::ifstream kept(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}),
            "the user's own");
}

TEST_P(PlatformContract, DeleteFileRemovesAndIgnoresWhatIsMissing) {
  Files& files = backEnd_->services().files;
  write("list.ini", "[a]");
  std::string list = path("list.ini");
  files.deleteFile(coreText(list).c_str());
  EXPECT_FALSE(exists(list));
  files.deleteFile(coreText(list).c_str());  // already gone: nothing happens
}

const char kRegistry[] = R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Contract]
"Text"="12345"
@="default"

[HKEY_CURRENT_USER\Software\Contract\B]
[HKEY_CURRENT_USER\Software\Contract\a]
)";

TEST_P(PlatformContract, RegistryResultsAreTheWindowsOnes) {
  ASSERT_TRUE(backEnd_->loadRegistry(kRegistry));
  Registry& registry = backEnd_->services().registry;
  RegHandle key = reinterpret_cast<RegHandle>(1);
  EXPECT_EQ(registry.openKey(RegRoot::CurrentUser, QUORVEN_TEXT("Software\\Missing"),
                             kKeyRead, &key),
            kRegFileNotFound);
  EXPECT_EQ(key, nullptr) << "a failed open leaves no handle";

  // Sizes in bytes: of ANSI text in the ANSI flavour, of UTF-16 in Unicode.
  uint8_t data[kTextSize * sizeof(Char)];
  uint32_t size = sizeof data;
  EXPECT_EQ(registry.queryValue(nullptr, QUORVEN_TEXT("Text"), nullptr, data, &size),
            kRegInvalidHandle);

  ASSERT_EQ(registry.openKey(RegRoot::CurrentUser, QUORVEN_TEXT("software\\CONTRACT"),
                             kKeyRead, &key),
            kRegSuccess);
  uint32_t type = 0;
  size = sizeof data;
  ASSERT_EQ(registry.queryValue(key, QUORVEN_TEXT("text"), &type, data, &size),
            kRegSuccess);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size),
            dataOf(kRegSz, std::string("12345\0", 6)));
  size = 3;
  EXPECT_EQ(registry.queryValue(key, QUORVEN_TEXT("Text"), &type, data, &size),
            kRegMoreData);
  EXPECT_EQ(size, 6 * sizeof(Char)) << "the size the data need";
  size = sizeof data;
  EXPECT_EQ(registry.queryValue(key, QUORVEN_TEXT(""), &type, data, &size), kRegSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size),
            dataOf(kRegSz, std::string("default\0", 8)));
  size = sizeof data;
  EXPECT_EQ(registry.queryValue(key, QUORVEN_TEXT("Missing"), &type, data, &size),
            kRegFileNotFound);
  registry.closeKey(key);
  registry.closeKey(nullptr);  // ignored
}

TEST_P(PlatformContract, EnumerationEndsWithNoMoreItems) {
  ASSERT_TRUE(backEnd_->loadRegistry(R"(Windows Registry Editor Version 5.00

[HKEY_USERS\S-1-5-21-9]
)"));
  Registry& registry = backEnd_->services().registry;
  uint32_t index = 0;
  long result = kRegSuccess;
  bool found = false;
  for (; index < 1000; ++index) {
    Char name[kTextSize];
    uint32_t size = kTextSize;
    result = registry.enumRootSubkey(RegRoot::Users, index, name, &size);
    if (result != kRegSuccess) break;
    EXPECT_EQ(textLength(name), size);
    found = found || sameText(name, QUORVEN_TEXT("S-1-5-21-9"));
  }
  EXPECT_EQ(result, kRegNoMoreItems);
  EXPECT_TRUE(found);
}

TEST_P(PlatformContract, LocalDateIsEightDigitsOrEmpty) {
  Clock& clock = backEnd_->services().clock;
  Char date[kTextSize];
  clock.localDate(date, kTextSize);
  ASSERT_EQ(textLength(date), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(date[i] >= '0' && date[i] <= '9');
  Char small[8];
  std::fill(small, small + 8, Char('x'));
  clock.localDate(small, 8);
  EXPECT_EQ(small[0], 0) << "no room for the date";
}

TEST_P(PlatformContract, EntriesAreZeroFilled) {
  InstallerMemory& memory = backEnd_->services().memory;
  auto* entry = static_cast<unsigned char*>(memory.allocEntry(1032));
  ASSERT_NE(entry, nullptr);
  for (size_t i = 0; i < 1032; ++i) ASSERT_EQ(entry[i], 0) << i;
  memory.freeEntry(entry);
  EXPECT_FALSE(memory.isReadable(nullptr, 4));
  int here = 0;
  EXPECT_TRUE(memory.isReadable(&here, sizeof here));
}

#if !defined(QUORVEN_UNICODE)
TEST_P(PlatformContract, ConversionIsWholeOrNothing) {
  CodePage& codePage = backEnd_->services().codePage;
  const uint16_t wide[] = {'a', 0x00E9, 'b'};
  char out[9] = {};
  EXPECT_EQ(codePage.wideToAnsi(wide, 3, out, sizeof out), 3u);
  EXPECT_EQ(std::string(out, 3), "a\xE9" "b");
  EXPECT_EQ(codePage.wideToAnsi(wide, 3, out, 2), 0u);
  EXPECT_FALSE(codePage.isLeadByte('a'));
}
#else
// Windows-1252 is single-byte: one unit a byte, a NUL among them too.
TEST_P(PlatformContract, ConversionOfAnAnsiText) {
  CodePage& codePage = backEnd_->services().codePage;
  uint16_t out[8] = {};
  EXPECT_EQ(codePage.ansiToWide("a\xE9\0\x80", 4, out), 4u);
  EXPECT_EQ(std::u16string(out, out + 4), std::u16string(u"a\u00E9\0\u20AC", 4));
  EXPECT_EQ(codePage.ansiToWide("", 0, out), 0u);
}
#endif

INSTANTIATE_TEST_SUITE_P(EveryBackEnd, PlatformContract,
                         ::testing::ValuesIn(kBackEnds),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorven
