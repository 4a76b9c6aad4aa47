// `quorven lint` on any list, in the rules of the core it is built for
// (--flavour): the first byte picks the byte order mark put in front of
// the rest (none, UTF-16LE, UTF-16BE, UTF-8); the list is read as the tool
// reads it and linted as the kind it shows and as either kind (--kind).
// Each warning has its text and a line of the list.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "list/list_reader.h"
#include "platform/host/host_code_page.h"
#include "tools/lint_list.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {
namespace {

const char* const kMarks[4] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};

// The last line the reader reports, or 1.
class LastLine final : public ListObserver {
 public:
  void onSection(int line, int, const Char*, size_t) override { see(line); }
  void onKey(int line, int, const Char*, size_t, int, const Char*,
             size_t) override {
    see(line);
  }
  void onOtherLine(int line, int, const Char*, size_t) override { see(line); }
  int last = 1;

 private:
  void see(int line) { last = std::max(last, line); }
};

// Every warning names a line that the reader reported, or the first, and a
// column of it; the count takes in every warning shown.
void checkLint(const LintResult& result, int lastLine) {
  FUZZ_CHECK(result.count >= result.warnings.size());
  for (const Warning& warning : result.warnings) {
    FUZZ_CHECK(warning.line >= 1 && warning.line <= lastLine);
    FUZZ_CHECK(warning.column >= 1);
    FUZZ_CHECK(!warning.text.empty());
  }
}

// The list linted as kind, or as the kind its sections show (Unknown).
void lintAs(const std::string& file, ListKind kind, int lastLine) {
  HostCodePage windows1252;
  ListReader reader;
  LineCollector lines(reader);
  FUZZ_CHECK(reader.parse(file.data(), file.size(), windows1252, &lines));
  if (kind == ListKind::Unknown) kind = detectKind(lines, reader);
  // A list of neither kind is linted only when it is empty.
  if (kind != ListKind::Unknown || !lines.hasContent)
    checkLint(lintList(kind, lines, reader), lastLine);
  reader.clear();
}

}  // namespace
}  // namespace quorven::tool::QUORVEN_TOOL_CORE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorven;
  using namespace quorven::tool;
  using namespace quorven::tool::QUORVEN_TOOL_CORE;
  if (size == 0) return 0;
  std::string file = kMarks[data[0] & 3];
  file.append(reinterpret_cast<const char*>(data + 1), size - 1);
  HostCodePage windows1252;
  LastLine lines;
  ListReader reader;
  FUZZ_CHECK(reader.parse(file.data(), file.size(), windows1252, &lines));
  reader.clear();
  // A lint ends its collector's lines: one read of the list for each.
  for (ListKind kind : {ListKind::Unknown, ListKind::Install, ListKind::Reset})
    lintAs(file, kind, lines.last);
  return 0;
}
