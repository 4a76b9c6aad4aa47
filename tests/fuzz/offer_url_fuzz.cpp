// The split of a reset list's offer URL on any text of up to 259
// characters, as a read of the list gives it. In the ANSI core the first
// byte picks the code page: Windows-1252 or one with lead bytes; in the
// Unicode core the rest is UTF-16LE.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "checks/offer_url.h"
#include "fuzz_check.h"
#include "platform/host/host_code_page.h"
#include "tests/unit/code_pages.h"

namespace quorven {
namespace {

using Text = std::basic_string<Char>;

bool isSeparator(Char c) { return c == '/' || c == '\\'; }

// How many characters of text make one, in the code page.
size_t widthAt(CodePage& codePage, const Text& text, size_t at) {
#if defined(QUORVEN_UNICODE)
  (void)codePage, (void)text, (void)at;
  return 1;
#else
  return codePage.isLeadByte(static_cast<unsigned char>(text[at])) &&
                 at + 1 < text.size()
             ? 2
             : 1;
#endif
}

void checkSplit(CodePage& codePage, const Text& text) {
  SplitUrl parts;
  splitOfferUrl(codePage, text.c_str(), &parts);
  const Text directory = parts.directory;
  const Text name = parts.name;
  FUZZ_CHECK(directory.size() <= 255 && name.size() <= 510);
  // The name holds no separator, but within a double-byte character.
  for (size_t i = 0; i < name.size(); i += widthAt(codePage, name, i))
    FUZZ_CHECK(widthAt(codePage, name, i) == 2 || !isSeparator(name[i]));
  const Text rest =
      text.size() >= 2 && text[1] == ':' ? text.substr(2) : text;
  if (rest.size() > 255) return;
  // Nothing is cut: the two parts are the URL, the directory up to its
  // last separator.
  FUZZ_CHECK(directory + name == rest);
  if (!directory.empty()) FUZZ_CHECK(isSeparator(directory.back()));
}

}  // namespace
}  // namespace quorven

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorven;
  if (size == 0) return 0;
  HostCodePage windows1252;
  Text text;
#if defined(QUORVEN_UNICODE)
  CodePage& codePage = windows1252;
  for (size_t i = 1; i + 1 < size && text.size() < kTextLimit; i += 2) {
    Char unit = static_cast<Char>(data[i] | data[i + 1] << 8);
    if (unit == 0) break;
    text += unit;
  }
#else
  DoubleByteCodePage shiftJis(windows1252);
  CodePage& codePage =
      data[0] & 1 ? static_cast<CodePage&>(shiftJis) : windows1252;
  for (size_t i = 1; i < size && text.size() < kTextLimit && data[i]; ++i)
    text += static_cast<Char>(data[i]);
#endif
  checkSplit(codePage, text);
  return 0;
}
