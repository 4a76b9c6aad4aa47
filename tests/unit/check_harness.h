// Runs the exported checks on the host as an installer would: a string
// stack of its own, a list file written by the test, and a fresh host
// platform with an empty registry for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/host_platform.h"
#include "plugin/exports.h"
#include "plugin/stack.h"

namespace quorven {

// The installer's side of the string stack.
class InstallerStack {
 public:
  explicit InstallerStack(Platform& platform, int32_t stringSize = 1024);
  ~InstallerStack();
  void push(const std::string& text);
  // Pops and frees every entry; top first.
  std::vector<std::string> popAll();
  StackEntry** top() { return &top_; }
  int32_t stringSize() const { return stringSize_; }

 private:
  Platform& platform_;
  int32_t stringSize_;
  StackEntry* top_ = nullptr;
};

using ExportFunction = void (*)(void*, int32_t, void*, StackEntry**,
                                ExtraParameters*);

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a list file in the test's folder and returns its path, which the
  // host download takes as a URL.
  std::string writeList(const std::string& name, const std::string& text);
  // Loads .reg text into the registry; fails the test on a bad file.
  void loadRegistry(const std::string& regText);

  // Calls the export with url on top of a stack that holds two sentinels
  // below it; returns the strings popped above the sentinels, top first,
  // and checks that the sentinels are untouched.
  std::vector<std::string> call(ExportFunction check, const std::string& url,
                                ExtraParameters* extra = nullptr);

  // True when a list file is left in the temporary directory.
  bool listFileLeft() const;

  HostPlatform host_;
  std::string folder_;
};

}  // namespace quorven
