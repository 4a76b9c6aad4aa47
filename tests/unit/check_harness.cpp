/*
 * Runs exported checks against a string stack and a temporary folder that belong to one test.
 * call() builds the stack, hands the export the address of its top, then unwinds what is left and
 * compares it with the sentinels pushed first; callOn() leaves the stack to the caller. Both pass
 * module_, so state the export keeps there carries over to the next call in the same test.
 */
#include "check_harness.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace quorven {

InstallerStack::InstallerStack(InstallerMemory& memory, int32_t stringSize)
    : memory_(memory), stringSize_(stringSize) {}

InstallerStack::~InstallerStack() { popAll(); }

void InstallerStack::push(const std::string& text) {
  auto* entry =
      static_cast<StackEntry*>(memory_.allocEntry(entryBytes(stringSize_)));
  // The named local keeps the converted text alive while its characters are copied. At most
  // stringSize_ - 1 of them go in, 1023 at the default 1024; the subtraction is unsigned, so
  // stringSize_ must be at least 1.
  const CoreString pushed = coreText(text);
  copyChars(entry->text, pushed.c_str(),
            std::min(pushed.size(), static_cast<size_t>(stringSize_) - 1));
  entry->next = top_;
  top_ = entry;
}

std::vector<std::string> InstallerStack::popAll() {
  std::vector<std::string> texts;
  while (top_) {
    StackEntry* entry = top_;
    // The link and the text are both read out of the entry before it is freed.
    top_ = entry->next;
    texts.push_back(hostText(entry->text));
    memory_.freeEntry(entry);
  }
  return texts;
}

void CheckTest::SetUp() {
  std::filesystem::create_directory(folder_ + "/temp");
  host_.files().setTempDir(folder_ + "/temp/");
}

std::string CheckTest::writeList(const std::string& name,
                                 const std::string& text) {
  return temp_.write(name, text);
}

void CheckTest::loadRegistry(const std::string& regText) {
  std::string error;
  // A failed ASSERT returns from this helper only; the calling test runs on, marked as failed.
  ASSERT_TRUE(host_.registry().loadRegText(regText, "fixture.reg", &error))
      << error;
}

ExportServices CheckTest::services() {
  return exportServices(host_.services(), events_);
}

ExportServices CheckTest::services(Registry& registry) {
  return exportServices(host_.services().with(registry), events_);
}

CheckOutcome CheckTest::callOn(CheckKind check, int32_t stringSize,
                               StackEntry** stackTop,
                               const ExtraParameters* extra) {
  CallContext call = {stringSize, stackTop, nullptr};
  return callExport(check, call, extra, services(), module_);
}

std::vector<std::string> CheckTest::call(CheckKind check,
                                         const std::string& url,
                                         const ExtraParameters* extra) {
  InstallerStack stack(host_.installerMemory());
  stack.push("sentinel-bottom");
  stack.push("sentinel-top");
  stack.push(url);
  CallContext frame = {stack.stringSize(), stack.top(), nullptr};
  outcome_ = callExport(check, frame, extra, services(), module_);
  std::vector<std::string> texts = stack.popAll();
  EXPECT_GE(texts.size(), 2u);
  // EXPECT_GE does not stop the function, and the unsigned size() - 2 below would wrap for fewer
  // than two texts.
  if (texts.size() < 2) return texts;
  EXPECT_EQ(texts[texts.size() - 2], "sentinel-top");
  EXPECT_EQ(texts[texts.size() - 1], "sentinel-bottom");
  // Three texts left, for example, put the sentinels at 1 and 2, and the resize keeps the one
  // above them.
  texts.resize(texts.size() - 2);
  return texts;
}

bool CheckTest::listFileLeft() const {
  return !std::filesystem::is_empty(folder_ + "/temp");
}

}  // namespace quorven
