// Runs the exported checks on the host as an installer would: a string
// stack of its own, a list file written by the test, and a fresh host
// platform with an empty registry for every test. The tests' texts are
// host texts (platform/host/host_text.h): what the ANSI flavour sees byte
// for byte, UTF-8 for the Unicode flavours; the stack converts them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nsis/exports.h"
#include "platform/host/host_system.h"
#include "platform/host/host_text.h"
#include "temp_folder.h"

namespace quorven {

// The exports by the names an installer calls them (nsis/export_table.h).
#define QUORVEN_HARNESS_KIND(name, kind) constexpr CheckKind name = CheckKind::kind;
QUORVEN_EXPORT_TABLE(QUORVEN_HARNESS_KIND)
#undef QUORVEN_HARNESS_KIND

// The installer's side of the string stack.
class InstallerStack {
 public:
  explicit InstallerStack(InstallerMemory& memory, int32_t stringSize = 1024);
  ~InstallerStack();
  void push(const std::string& text);
  // Pops and frees every entry; top first.
  std::vector<std::string> popAll();
  StackEntry** top() { return &top_; }
  int32_t stringSize() const { return stringSize_; }

 private:
  InstallerMemory& memory_;
  int32_t stringSize_;
  StackEntry* top_ = nullptr;
};

// Events of which a test looks at the entries alone: it overrides onEntry.
class EntryEventsOnly : public CheckEvents {
 public:
  void onListFetch(const ListFetchEvent&) override {}
  void onCounter(const CounterEvent&) override {}
  void onMissingEntries(const MissingEntriesEvent&) override {}
  void onProfileCandidate(const ProfileCandidateEvent&) override {}
  void onProfileEnumerationEnd(const ProfileEnumerationEndEvent&) override {}
  void onHistory(const HistoryEvent&) override {}
  void onReset(const ResetEvent&) override {}
};

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Writes a list file in the test's folder and returns its path, which the
  // host download takes as a URL.
  std::string writeList(const std::string& name, const std::string& text);
  // Loads .reg text into the registry; fails the test on a bad file.
  void loadRegistry(const std::string& regText);

  // The services of host_, with events going to events_.
  ExportServices services();
  // The same with registry in place of host_'s (one that counts or records
  // the calls on their way to it).
  ExportServices services(Registry& registry);
  // Calls the export with url on top of a stack that holds two sentinels
  // below it; returns the strings popped above the sentinels, top first,
  // and checks that the sentinels are untouched. The check's outcome is
  // kept in outcome_.
  std::vector<std::string> call(CheckKind check, const std::string& url,
                                const ExtraParameters* extra = nullptr);
  // The same with a stack of the caller's.
  CheckOutcome callOn(CheckKind check, int32_t stringSize,
                      StackEntry** stackTop,
                      const ExtraParameters* extra = nullptr);

  // True when a call left anything in the temporary directory: a list
  // file, or a folder of its own.
  bool listFileLeft() const;

  HostSystem host_;
  CheckEvents* events_ = nullptr;  // where calls report their steps
  // What the module keeps between calls: the tests of a fixture share it,
  // as the calls of one installer share a loaded module.
  ModuleState module_ = {};
  CheckOutcome outcome_ = {};
  // The test's folder: its lists, and the temporary directory "temp".
  TempFolder temp_;
  const std::string folder_ = temp_.path();
};

}  // namespace quorven
