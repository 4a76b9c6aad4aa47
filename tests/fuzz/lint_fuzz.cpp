// `quorven lint` on any list: the first byte picks the byte order mark put
// in front of the rest (none, UTF-16LE, UTF-16BE, UTF-8); the list is read
// as the tool reads it and linted as the kind it shows and as either kind
// (--kind). Each warning has its text and a line of the list.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "list/list_reader.h"
#include "platform/host/host_platform.h"
#include "tools/lint_rules.h"

namespace quorven::tool {
namespace {

const char* const kMarks[4] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};

// Every warning names a line that the reader reported, or the first.
void checkWarnings(const std::vector<Warning>& warnings,
                   const LineCollector& lines) {
  int last = 1;
  for (int line : lines.contentLines) last = std::max(last, line);
  for (const auto& comment : lines.commentLines)
    last = std::max(last, comment.first);
  for (const Warning& warning : warnings) {
    FUZZ_CHECK(warning.line >= 1 && warning.line <= last);
    FUZZ_CHECK(!warning.text.empty());
  }
}

}  // namespace
}  // namespace quorven::tool

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorven;
  using namespace quorven::tool;
  if (size == 0) return 0;
  std::string file = kMarks[data[0] & 3];
  file.append(reinterpret_cast<const char*>(data + 1), size - 1);
  HostPlatform host;
  LineCollector lines;
  ListReader reader;
  FUZZ_CHECK(reader.parse(file.data(), file.size(), host, &lines));
  ListKind shown = detectKind(lines, reader);
  if (shown != ListKind::Unknown || lines.contentLines.empty())
    checkWarnings(lintList(shown, lines, reader), lines);
  checkWarnings(lintList(ListKind::Install, lines, reader), lines);
  checkWarnings(lintList(ListKind::Reset, lines, reader), lines);
  reader.clear();
  return 0;
}
