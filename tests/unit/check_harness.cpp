#include "check_harness.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "plugin/check_run.h"

namespace quorven {

InstallerStack::InstallerStack(Platform& platform, int32_t stringSize)
    : platform_(platform), stringSize_(stringSize) {}

InstallerStack::~InstallerStack() { popAll(); }

void InstallerStack::push(const std::string& text) {
  auto* entry = static_cast<StackEntry*>(
      platform_.allocEntry(entryBytes(stringSize_)));
  strncpy(entry->text, text.c_str(), static_cast<size_t>(stringSize_) - 1);
  entry->next = top_;
  top_ = entry;
}

std::vector<std::string> InstallerStack::popAll() {
  std::vector<std::string> texts;
  while (top_) {
    StackEntry* entry = top_;
    top_ = entry->next;
    texts.emplace_back(entry->text);
    platform_.freeEntry(entry);
  }
  return texts;
}

void CheckTest::SetUp() {
  char pattern[] = "/tmp/quorven-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  std::filesystem::create_directory(folder_ + "/temp");
  host_.setTempDir(folder_ + "/temp/");
  usePlatform(&host_);
}

void CheckTest::TearDown() {
  usePlatform(nullptr);
  std::filesystem::remove_all(folder_);
}

std::string CheckTest::writeList(const std::string& name,
                                 const std::string& text) {
  std::string path = folder_ + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

void CheckTest::loadRegistry(const std::string& regText) {
  std::string error;
  ASSERT_TRUE(host_.registry().loadRegText(regText, "fixture.reg", &error))
      << error;
}

std::vector<std::string> CheckTest::call(ExportFunction check,
                                         const std::string& url,
                                         ExtraParameters* extra) {
  InstallerStack stack(host_);
  stack.push("sentinel-bottom");
  stack.push("sentinel-top");
  stack.push(url);
  check(nullptr, stack.stringSize(), nullptr, stack.top(), extra);
  EXPECT_EQ(resultFlag, 0) << "every check clears the flag on its way out";
  std::vector<std::string> texts = stack.popAll();
  EXPECT_GE(texts.size(), 2u);
  if (texts.size() < 2) return texts;
  EXPECT_EQ(texts[texts.size() - 2], "sentinel-top");
  EXPECT_EQ(texts[texts.size() - 1], "sentinel-bottom");
  texts.resize(texts.size() - 2);
  return texts;
}

bool CheckTest::listFileLeft() const {
  for (const auto& entry :
       std::filesystem::directory_iterator(folder_ + "/temp")) {
    std::string name = entry.path().filename().string();
    if (name.find(".ini") != std::string::npos) return true;
  }
  return false;
}

}  // namespace quorven
