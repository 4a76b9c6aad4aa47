// The text helpers that every layer shares: ASCII case folding and the
// comparison built on it, the width of a character in a double-byte code
// page, and the scheme of a URL.
#include "platform/text.h"

#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/host/host_text.h"

namespace quorven {
namespace {

TEST(TextTest, FoldsAToZAlone) {
  const struct {
    char16_t unit;
    char16_t folded;
  } cases[] = {
      {'A', 'a'}, {'Z', 'z'}, {'a', 'a'}, {'m', 'm'},
      // The neighbours of A-Z, and letters beyond ASCII, keep their case.
      {'@', '@'}, {'[', '['}, {'`', '`'}, {'{', '{'},
      {u'\u00C9', u'\u00C9'}, {u'\u0391', u'\u0391'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unit));
    EXPECT_EQ(foldAsciiCase(c.unit), c.folded);
    if (c.unit < 0x80) {
      EXPECT_EQ(foldAsciiCase(static_cast<char>(c.unit)),
                static_cast<char>(c.folded));
    }
  }
  // A byte beyond ASCII in a signed char stays as it is.
  EXPECT_EQ(foldAsciiCase('\xC9'), '\xC9');
}

TEST(TextTest, TakesADoubleByteCharacterWhole) {
  // Shift-JIS's lead bytes; the trail byte may be any byte, ']' and 'A' too.
  auto isLead = [](unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  };
  const struct {
    const char* rule;
    std::string text;
    size_t at;
    size_t ansiWidth;
  } cases[] = {
      {"an ASCII character", "ab", 0, 1},
      {"a lead byte and its trail", "\x83]x", 0, 2},
      {"a trail letter goes with its lead", "\x83" "A", 0, 2},
      {"a lead byte at the end stands alone", "a\x83", 1, 1},
      {"a byte that leads nothing", "\xA0x", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    CoreString text(c.text.begin(), c.text.end());
    for (Char& unit : text) unit = static_cast<Char>(static_cast<unsigned char>(unit));
    size_t width = characterWidth(text.data() + c.at, text.data() + text.size(),
                                  isLead);
    // In UTF-16 every unit is a character of its own.
    EXPECT_EQ(width, kUnicode ? 1u : c.ansiWidth);
  }
}

TEST(TextTest, FindsTheSchemeBeforeColonSlashSlash) {
  const struct {
    const char* text;
    size_t length;
  } cases[] = {
      {"http://example.com/list.ini", 4},
      {"HTTPS://example.com/", 5},
      {"file:///tmp/list.ini", 4},
      {"svn+ssh://host/", 7},
      {"a1.b-c://x", 6},
      {"x://", 1},
      // No scheme: a digit or a sign first, nothing before "://", a
      // character that no scheme holds, or "://" incomplete.
      {"1http://x", 0},
      {"+a://x", 0},
      {"://x", 0},
      {"ht tp://x", 0},
      {"a:b://x", 0},
      {"http:/x", 0},
      {"http:", 0},
      {"http", 0},
      {"C:\\lists\\list.ini", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(urlSchemeLength(c.text), c.length);
    std::u16string wide(c.text, c.text + strlen(c.text));
    EXPECT_EQ(urlSchemeLength(wide.c_str()), c.length) << "UTF-16";
  }
}

// How URL schemes, header names and encodings compare: the whole text,
// letters in either case, nothing beyond ASCII folded.
TEST(TextTest, ComparesWithFoldedAsciiWhole) {
  const struct {
    const char* text;
    const char* lower;
    bool equal;
  } cases[] = {
      {"https", "https", true},
      {"HtTpS", "https", true},
      {"Content-Length", "content-length", true},
      {"", "", true},
      // A prefix either way, another letter, a byte beyond ASCII.
      {"http", "https", false},
      {"https", "http", false},
      {"identitx", "identity", false},
      {"\xC9", "\xE9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(equalsFoldedAscii(c.text, strlen(c.text), c.lower), c.equal);
    std::u16string wide(c.text, c.text + strlen(c.text));
    EXPECT_EQ(equalsFoldedAscii(wide.c_str(), wide.size(), c.lower), c.equal)
        << "UTF-16";
  }
}

}  // namespace
}  // namespace quorven
