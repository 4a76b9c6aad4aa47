// The list reader: the rules of GetPrivateProfileStringA (and W), one small
// list each, the lines it reports, and a list of 2000 entries read in full.
// The sections, keys and values of the tables are ANSI text
// (tests/unit/code_page_texts.h), as the ANSI lists hold them: the Unicode
// flavours read such a list in the code page, and the same characters. The
// rules of the conversions have an expectation for each flavour.
#include "list/list_reader.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "code_page_texts.h"
#include "code_pages.h"
#include "utf16_bytes.h"
#include "platform/host/host_code_page.h"

namespace quorven {
namespace {

// A module-wide reader must run no code at load or unload.
static_assert(std::is_trivially_destructible<ListReader>::value,
              "ListReader must be trivially destructible");
constexpr ListReader kConstantInitialised{};

#if !defined(QUORVEN_UNICODE)
// Latin-1 as the ANSI code page, with one look-alike as Windows' best fit
// makes it, so that the conversion of UTF-8 and UTF-16 lists is ours to
// know: U+0000-U+00FF as one byte, U+03A9 (Omega) as 'O', anything else '?'.
class Latin1CodePage final : public ForwardingCodePage {
 public:
  using ForwardingCodePage::ForwardingCodePage;
  bool isLeadByte(unsigned char) override { return false; }
  size_t wideToAnsi(const uint16_t* wide, size_t count, char* out,
                    size_t outSize) override {
    size_t written = 0;
    for (size_t i = 0; i < count && written < outSize; ++i) {
      uint16_t unit = wide[i];
      out[written++] = unit < 0x100 ? static_cast<char>(unit)
                       : unit == 0x03A9 ? 'O'
                                        : '?';
    }
    return written;
  }
};
#endif

#if !defined(QUORVEN_UNICODE)
std::string repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}
#endif

std::string letters(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

class ListReaderTest : public ::testing::Test {
 protected:
  void TearDown() override { reader_.clear(); }

  CoreString read(const std::string& list, const std::string& section,
                  const std::string& key) {
    EXPECT_TRUE(reader_.parse(list.data(), list.size(), *codePage_));
    Char buffer[kTextSize];
    std::fill(buffer, buffer + kTextSize, Char(0x55));
    reader_.read(callText(section).c_str(), callText(key).c_str(), buffer);
    EXPECT_NE(std::find(buffer, buffer + kTextSize, Char(0)), buffer + kTextSize)
        << "no terminator";
    return buffer;
  }
  CoreString read(const Char* section, const Char* key) const {
    Char buffer[kTextSize];
    reader_.read(section, key, buffer);
    return buffer;
  }

  HostCodePage windows1252_;
#if defined(QUORVEN_UNICODE)
  CodePage* codePage_ = &windows1252_;
#else
  Latin1CodePage latin1_{windows1252_};
  DoubleByteCodePage doubleByte_{windows1252_};
  CodePage* codePage_ = &latin1_;  // the code page that lists are read in
#endif
  ListReader reader_;
};

// What a list in UTF-8 or UTF-16 reads as in each flavour: converted to the
// code page in ANSI, as it is in Unicode.
struct Conversion {
  const char* rule;
  std::string list;
  std::string section;
  std::string key;
  std::string ansi;
  std::u16string wide;
  const CoreString& expected() const {
#if defined(QUORVEN_UNICODE)
    return wide;
#else
    return ansi;
#endif
  }
};

struct Rule {
  const char* rule;
  std::string list;
  const char* section;
  const char* key;
  std::string expected;
};

const std::string kLong300 = letters(300);

std::vector<Rule> ansiRules() {
  return {
      // Names
      {"section and key ignore ASCII case", "[Counter]\nNum=3\n", "COUNTER", "nUM", "3"},
      {"other letters keep their case", "[Caf\xE9]\nk=v\n", "CAF\xC9", "k", ""},
      {"the same accented name matches", "[Caf\xE9]\n\xE9t\xE9=v\n", "caf\xE9", "\xE9T\xE9", "v"},
      {"section missing", "[S]\nk=v\n", "T", "k", ""},
      {"key missing", "[S]\nk=v\n", "S", "j", ""},
      {"key of another section", "[A]\nk=1\n[B]\nj=2\n", "B", "k", ""},
      // Blanks
      {"blanks around name and value", "[S]\n  key one  =  v  a  \n", "S", "key one", "v  a"},
      {"tab, VT, FF and ^Z are blanks", "[S]\n\tk\x0B=\x0C v\x1A\t\n", "S", "k", "v"},
      {"no-break space is no blank", "[S]\nk=\xA0v\xA0\n", "S", "k", "\xA0v\xA0"},
      {"the names asked for are trimmed", "[S]\nk=v\n", " S\r", "\nk\x1A\t", "v"},
      {"blanks inside brackets", "[ \tS \x0B]\nk=v\n", "S", "k", "v"},
      {"blanks inside a name stay", "[S]\nkey one=v\n", "S", "keyone", ""},
      // Quotes
      {"double quotes come off", "[S]\nk=\"v\"\n", "S", "k", "v"},
      {"single quotes come off", "[S]\nk='v'\n", "S", "k", "v"},
      {"blanks inside quotes stay", "[S]\nk=\"  v \"\n", "S", "k", "  v "},
      {"quotes after the blanks", "[S]\nk=  \"v\"  \n", "S", "k", "v"},
      {"an unbalanced quote stays", "[S]\nk=\"v\n", "S", "k", "\"v"},
      {"a closing quote alone stays", "[S]\nk=v\"\n", "S", "k", "v\""},
      {"quotes of two kinds stay", "[S]\nk=\"v'\n", "S", "k", "\"v'"},
      {"a lone quote stays", "[S]\nk=\"\n", "S", "k", "\""},
      {"two quotes are the empty text", "[S]\nk=''\n", "S", "k", ""},
      {"one pair only", "[S]\nk=\"\"v\"\"\n", "S", "k", "\"v\""},
      {"quotes inside stay", "[S]\nk=a\"b\"\n", "S", "k", "a\"b\""},
      // Lines
      {"no inline comment", "[S]\nk=1 ;c # d\n", "S", "k", "1 ;c # d"},
      {"a ';' line is a key", "[S]\n;x=1\n", "S", ";x", "1"},
      {"a '#' line is a key", "[S]\n#x=1\n", "S", "#x", "1"},
      {"further '=' belong to the value", "[S]\nk=a=b\n", "S", "k", "a=b"},
      {"empty value", "[S]\nk=\nk=later\n", "S", "k", ""},
      {"the empty key name", "[S]\n=v\n", "S", "", "v"},
      {"the blank key name", "[S]\n  =  v\n", "S", " ", "v"},
      {"a line without '=' hides a later key", "[S]\nk\nK=v\n", "S", "k", ""},
      {"a line without '=' is not its own value", "[S]\nk v\n", "S", "k v", ""},
      // Repeats
      {"the first of duplicate keys", "[S]\nk=1\nK=2\n", "S", "k", "1"},
      {"only the first section of a name", "[S]\na=1\n[s]\na=2\nb=3\n", "S", "b", ""},
      {"the first section keeps its keys", "[S]\na=1\n[s]\na=2\n", "s", "a", "1"},
      // Headers
      {"keys before any header", "top=1\n[S]\n", "", "top", "1"},
      {"the blank section is the empty one", "top=1\n[S]\n", " \t", "top", "1"},
      {"[] repeats the section before the headers", "[]\nk=v\n", "", "k", ""},
      {"the last ']' ends the name", "[a]b]\nk=v\n", "a]b", "k", "v"},
      {"text after ']' is ignored", "[a] note\nk=v\n", "a", "k", "v"},
      {"a '[' line without ']' is a key line", "[S]\n[x=1\n", "S", "[x", "1"},
      {"a '[' line without ']' starts no section", "[S]\n[T\nk=v\n", "S", "k", "v"},
      // Line ends
      {"CR alone", "[S]\ra=1\rb=2", "S", "b", "2"},
      {"CR LF", "[S]\r\na=1\r\nb=2\r\n", "S", "a", "1"},
      {"a lone CR among CR LF", "[S]\r\na=1\rb=2\r\n", "S", "b", "2"},
      {"no line end at the end", "[S]\nk=v", "S", "k", "v"},
      // NUL
      {"NUL ends a value", std::string("[S]\nk=ab\0cd\n", 13), "S", "k", "ab"},
      {"NUL ends a name", std::string("[S]\nn\0m=v\n", 11), "S", "n", "v"},
      {"blanks before a NUL stay", std::string("[S]\nk=ab \0 \n", 13), "S", "k", "ab "},
      {"NUL before the closing quote", std::string("[S]\nk=\"a\0\"\n", 12), "S", "k", "\"a"},
      {"NUL ends a section name", std::string("[S\0x]\nk=v\n", 11), "S", "k", "v"},
      // Length
      {"a value of 300 characters", "[S]\nk=" + kLong300 + "\n", "S", "k", letters(259)},
      {"259 characters", "[S]\nk=" + letters(259) + "\n", "S", "k", letters(259)},
      {"260 characters", "[S]\nk=" + letters(260) + "\n", "S", "k", letters(259)},
      {"blanks after 259 characters", "[S]\nk=" + letters(259) + "   \n", "S", "k", letters(259)},
      {"quoted, 257 inside", "[S]\nk=\"" + letters(257) + "\"\n", "S", "k", letters(257)},
      {"quoted, 258 inside", "[S]\nk=\"" + letters(258) + "\"\n", "S", "k", letters(258)},
      {"quoted, 259 inside: the last goes", "[S]\nk='" + letters(259) + "'\n", "S", "k", letters(258)},
      {"quoted, 260 inside", "[S]\nk=\"" + letters(260) + "\"\n", "S", "k", letters(259)},
      {"quoted, 300 inside", "[S]\nk=\"" + kLong300 + "\"\n", "S", "k", letters(259)},
      {"unbalanced quote, long", "[S]\nk=\"" + kLong300 + "\n", "S", "k", "\"" + letters(258)},
  };
}

TEST_F(ListReaderTest, ReadsByTheRulesOfTheSystemReader) {
  for (const Rule& rule : ansiRules()) {
    SCOPED_TRACE(rule.rule);
    EXPECT_EQ(read(rule.list, rule.section, rule.key), callText(rule.expected));
  }
}

TEST_F(ListReaderTest, ReadsUtf8Lists) {
  const Conversion cases[] = {
      {"UTF-8 with BOM", "\xEF\xBB\xBF[S]\nk=caf\xC3\xA9\n", "S", "k", "caf\xE9", u"caf\u00E9"},
      {"UTF-8 BOM, accented section", "\xEF\xBB\xBF[Caf\xC3\xA9]\nk=v\n", "caf\xE9", "k", "v", u"v"},
      {"UTF-8 without BOM is ANSI", "[S]\nk=caf\xC3\xA9\n", "S", "k", "caf\xC3\xA9",
       u"caf\u00C3\u00A9"},
      {"UTF-8 bad lead byte", "\xEF\xBB\xBF[S]\nk=<\x80\xFF>\n", "S", "k", "<?\?>",
       u"<\uFFFD\uFFFD>"},
      {"UTF-8 broken off", "\xEF\xBB\xBF[S]\nk=<\xC3x>\n", "S", "k", "<?x>", u"<\uFFFDx>"},
      {"UTF-8 overlong", "\xEF\xBB\xBF[S]\nk=<\xE0\x80\x80>\n", "S", "k", "<?\?>",
       u"<\uFFFD\uFFFD>"},
      {"UTF-8 surrogate", "\xEF\xBB\xBF[S]\nk=<\xED\xA0\x80>\n", "S", "k", "<?\?>",
       u"<\uFFFD\uFFFD>"},
      {"UTF-8 above U+10FFFF", "\xEF\xBB\xBF[S]\nk=<\xF4\x90\x80\x80>\n", "S", "k",
       "<?\?\?>", u"<\uFFFD\uFFFD\uFFFD>"},
      {"UTF-8 three of four bytes", "\xEF\xBB\xBF[S]\nk=<\xF0\x9F\x98x>\n", "S", "k",
       "<?x>", u"<\uFFFDx>"},
      {"UTF-8 emoji: a surrogate pair", "\xEF\xBB\xBF[S]\nk=<\xF0\x9F\x98\x80>\n", "S",
       "k", "<?\?>", u"<\U0001F600>"},
      {"UTF-8 cut short by the end takes the rest", "\xEF\xBB\xBF[S]\nk=a\xE2\x41", "S",
       "k", "a?", u"a\uFFFD"},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(read(c.list, c.section, c.key), c.expected());
  }
}

TEST_F(ListReaderTest, ReadsUtf16Lists) {
  const Conversion cases[] = {
      {"little-endian", utf16leFile(u"[S]\r\nk=caf\u00E9\r\n"), "S", "k", "caf\xE9", u"caf\u00E9"},
      {"big-endian", utf16beFile(u"[S]\r\nk=caf\u00E9\r\n"), "S", "k", "caf\xE9", u"caf\u00E9"},
      {"accented section", utf16leFile(u"[\u00C9t\u00E9]\nk=v\n"), "\xC9T\xE9", "k", "v", u"v"},
      {"an odd last byte is dropped", utf16leFile(u"[S]\nk=ab") + "c", "S", "k", "ab", u"ab"},
      {"without BOM: NULs everywhere", utf16le(u"[S]\nk=v\n"), "S", "k", "", u""},
      {"Unicode spaces are no blanks", utf16leFile(u"[S]\nk=\u2002v\u00A0\n"), "S", "k", "?v\xA0",
       u"\u2002v\u00A0"},
      {"a character outside the code page", utf16leFile(u"[S]\nk=\u4E2D\n"), "S", "k", "?",
       u"\u4E2D"},
      {"blanks trimmed before conversion", utf16leFile(u"[S]\nk= \u4E2D \n"), "S", "k", "?",
       u"\u4E2D"},
      {"a look-alike section name reaches nothing",
       utf16leFile(u"[\u03A9]\nk=omega\n[O]\nk=plain\n"), "O", "k", "plain", u"plain"},
      {"a look-alike key name reaches nothing",
       utf16leFile(u"[S]\n\u03A9=omega\nO=plain\n"), "S", "O", "plain", u"plain"},
      {"'?' asked for finds no unknown character", utf16leFile(u"[S]\n\u4E2D=v\n"), "S", "?", "",
       u""},
      {"259 units, counted before conversion",
       utf16leFile(u"[S]\nk=\"" + std::u16string(259, u'\u00E9') + u"\"\n"), "S", "k",
       std::string(258, '\xE9'), std::u16string(258, u'\u00E9')},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(read(c.list, c.section, c.key), c.expected());
  }
}

#if defined(QUORVEN_UNICODE)
// UTF-16 is kept as it is: names beyond the code page are found by their
// own characters (only A-Z fold), and the 259 count characters, CJK ones
// as any other.
TEST_F(ListReaderTest, KeepsUtf16AsItIs) {
  const std::u16string cjk259(259, u'\u4E2D');
  struct Case {
    const char* rule;
    std::u16string list, section, key, expected;
  } cases[] = {
      {"a CJK section and key", u"[\u88FD\u54C1]\n\u540D=\u65E5\u672C\n", u"\u88FD\u54C1",
       u"\u540D", u"\u65E5\u672C"},
      {"another CJK character is another name", u"[\u88FD\u54C1]\nk=v\n", u"\u88FD\u54C2",
       u"k", u""},
      {"Greek letters keep their case", u"[\u03A9]\nk=v\n", u"\u03C9", u"k", u""},
      {"'?' finds none of them", u"[\u88FD]\nk=v\n", u"?", u"k", u""},
      {"259 CJK characters", u"[S]\nk=" + cjk259 + u"\n", u"S", u"k", cjk259},
      {"260 CJK characters: 259 of them", u"[S]\nk=" + cjk259 + u"\u4E2D\n", u"S", u"k", cjk259},
      {"a surrogate pair is two units", u"[S]\nk=" + std::u16string(258, u'x') + u"\U0001F600\n",
       u"S", u"k", std::u16string(258, u'x') + u"\xD83D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::string list = utf16leFile(c.list);
    ASSERT_TRUE(reader_.parse(list.data(), list.size(), *codePage_));
    EXPECT_EQ(read(c.section.c_str(), c.key.c_str()), c.expected);
  }
}
#endif

#if !defined(QUORVEN_UNICODE)
TEST_F(ListReaderTest, ReadsDoubleByteCharactersWhole) {
  codePage_ = &doubleByte_;
  const std::string a = "\x82\xA0";   // a Shift-JIS character
  const std::string zo = "\x83]";     // its trail byte is ']'
  struct Case {
    const char* rule;
    std::string list;
    std::string section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"a trail byte ']' closes no header", "[S]\n[x" + zo + "\nk=v\n", "S", "k", "v"},
      {"the header ends at the real ']'", "[T" + zo + "]\nk=v\n", "T" + zo, "k", "v"},
      {"a trail letter keeps its case", "[\x83" "A]\nk=1\n[\x83" "a]\nk=2\n", "\x83" "a", "k", "2"},
      {"the first of them", "[\x83" "A]\nk=1\n[\x83" "a]\nk=2\n", "\x83" "A", "k", "1"},
      {"a lead byte takes the line end", "[S]\nk=a\x83\nj=1\n", "S", "k", "a\x83\nj=1"},
      {"so the next line is gone", "[S]\nk=a\x83\nj=1\n", "S", "j", ""},
      {"cut to whole characters", "[S]\nk=" + std::string(258, 'y') + a + "\n", "S", "k",
       std::string(258, 'y')},
      {"200 characters: 129 fit", "[S]\nk=" + repeat(a, 200) + "\n", "S", "k", repeat(a, 129)},
      {"quoted, 130 characters: 129 fit", "[S]\nk=\"" + repeat(a, 130) + "\"\n", "S", "k",
       repeat(a, 129)},
      // 258 characters inside the quotes, 259 bytes: a byte count would
      // have taken the quirk and dropped a 'y'.
      {"the quirk counts characters", "[S]\nk=\"" + a + std::string(257, 'y') + "\"\n", "S",
       "k", a + std::string(257, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(read(c.list, c.section, c.key), c.expected);
  }
}
#endif

TEST_F(ListReaderTest, ListsTheFirstSectionOfEachName) {
  const std::string list = "top=1\n[B]\nk=1\n[a]\n[b]\nk=2\n[ C ]\n[]\n[  ]\n[A]\n" +
                           std::string("[S\0x]\n", 6) + "[s]\n";
  ASSERT_TRUE(reader_.parse(list.data(), list.size(), *codePage_));
  std::vector<CoreString> names;
  for (size_t i = 0; i < reader_.sectionCount(); ++i) names.push_back(reader_.sectionName(i));
  EXPECT_EQ(names, callTexts({"B", "a", "C", "S"}));
  EXPECT_EQ(CoreString(reader_.sectionName(names.size())), callText(""));
  EXPECT_TRUE(reader_.hasSection(QUORVEN_TEXT("b")));
  EXPECT_TRUE(reader_.hasSection(QUORVEN_TEXT(" c\t")));
  EXPECT_FALSE(reader_.hasSection(QUORVEN_TEXT("")));
  EXPECT_FALSE(reader_.hasSection(QUORVEN_TEXT("D")));
  EXPECT_EQ(read(QUORVEN_TEXT("b"), QUORVEN_TEXT("k")), callText("1"));
}

TEST_F(ListReaderTest, EmptyBeforeParseAndAfterClear) {
  static ListReader untouched;  // zero-initialised, as a module-wide one
  const CoreString stale = callText("stale");
  Char buffer[kTextSize] = {};
  copyText(buffer, stale.c_str());
  untouched.read(QUORVEN_TEXT("S"), QUORVEN_TEXT("k"), buffer);
  EXPECT_EQ(CoreString(buffer), callText(""));
  EXPECT_EQ(untouched.sectionCount(), 0u);
  EXPECT_FALSE(kConstantInitialised.hasSection(QUORVEN_TEXT("S")));

  std::string list = "[S]\nk=v\n";
  ASSERT_TRUE(reader_.parse(list.data(), list.size(), *codePage_));
  list.assign(list.size(), 'x');  // the reader keeps its own copy
  copyText(buffer, stale.c_str());
  reader_.read(QUORVEN_TEXT("S"), QUORVEN_TEXT("k"), buffer);
  EXPECT_EQ(CoreString(buffer), callText("v"));

  const std::string other = "[T]\nk=w\n";
  ASSERT_TRUE(reader_.parse(other.data(), other.size(), *codePage_));
  reader_.read(QUORVEN_TEXT("S"), QUORVEN_TEXT("k"), buffer);
  EXPECT_EQ(CoreString(buffer), callText("")) << "a second parse replaces the first";
  EXPECT_EQ(reader_.sectionCount(), 1u);

  reader_.clear();
  copyText(buffer, stale.c_str());
  reader_.read(QUORVEN_TEXT("T"), QUORVEN_TEXT("k"), buffer);
  EXPECT_EQ(CoreString(buffer), callText(""));
  EXPECT_EQ(reader_.sectionCount(), 0u);
  EXPECT_FALSE(reader_.hasSection(QUORVEN_TEXT("T")));
  ASSERT_TRUE(reader_.parse("", 0, *codePage_));
  EXPECT_EQ(reader_.sectionCount(), 0u);
}

// Only A-Z fold: names that differ in bit 0x20 elsewhere are other names,
// for sections and for keys alike.
TEST_F(ListReaderTest, FoldsTheCaseOfAToZAlone) {
  struct Case {
    std::string first;
    std::string second;
    bool same;
  } cases[] = {
      {"A", "a", true},
      {"Z", "z", true},
      {"Mixed Name", "mIXED nAME", true},
      {"@", "`", false},
      {"[x", "{x", false},
      {"\\", "|", false},
      {"^", "~", false},
      {"_", "\x7F", false},
      {"?", "\x1F", false},
      {"\x80", "\xA0", false},
      {"\xC9", "\xE9", false},
      {"x@y", "X`Y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.first + "] and [" + c.second + "]");
    const CoreString expected = callText(c.same ? "1" : "2");
    const CoreString second = callText(c.second);
    std::string sections = "[" + c.first + "]\nk=1\n[" + c.second + "]\nk=2\n";
    ASSERT_TRUE(reader_.parse(sections.data(), sections.size(), *codePage_));
    EXPECT_EQ(reader_.sectionCount(), c.same ? 1u : 2u);
    EXPECT_TRUE(reader_.hasSection(second.c_str()));
    EXPECT_EQ(read(second.c_str(), QUORVEN_TEXT("k")), expected) << "section";
    std::string keys = "[S]\n" + c.first + "=1\n" + c.second + "=2\n";
    ASSERT_TRUE(reader_.parse(keys.data(), keys.size(), *codePage_));
    EXPECT_EQ(read(QUORVEN_TEXT("S"), second.c_str()), expected) << "key";
  }
}

// The name comparison that the reader exports (for tools that must tell
// which names a read takes for which) is the one its reads go by, and its
// folded names are equal exactly when the names compare equal.
TEST_F(ListReaderTest, ComparesNamesAsItsReadsDo) {
  struct Case {
    std::string first;
    std::string second;
    bool doubleByte;
  } cases[] = {
      {"Name", "nAME", false},
      {"Name", "Names", false},
      {"a@", "A`", false},
      {"\xC9t\xE9", "\xE9T\xC9", false},
      {"COUNTER", "counter", false},
#if !defined(QUORVEN_UNICODE)
      // A trail byte in A-Z is no letter; a letter after a double-byte
      // character is one.
      {"\x83" "A", "\x83" "a", true},
      {"x\x83" "A", "X\x83" "A", true},
      {"\x83" "AB", "\x83" "Ab", true},
      {"\x82\xA0" "A", "\x82\xA0" "a", true},
#endif
  };
  CodePage* const singleByte = codePage_;
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.first + "] and [" + c.second + "]");
    codePage_ = singleByte;
#if !defined(QUORVEN_UNICODE)
    if (c.doubleByte) codePage_ = &doubleByte_;
#endif
    std::string list = "[" + c.first + "]\nk=1\n[" + c.second + "]\nk=2\n";
    const bool readAsOne = read(list, c.second, "k") == callText("1");
    CoreString first = callText(c.first);
    CoreString second = callText(c.second);
    EXPECT_EQ(reader_.compareNames(first.data(), first.size(), second.data(),
                                   second.size()) == 0,
              readAsOne);
    reader_.foldName(&first[0], first.size());
    reader_.foldName(&second[0], second.size());
    EXPECT_EQ(first == second, readAsOne);
  }
}

// Names that differ only in bit 0x20 of bytes outside A-Z: each is a
// section of its own, and a hash that folds that bit would put them all in
// one bucket. A list of them must load about as fast as a list of the same
// shape whose names differ in other bits (a quadratic load is hundreds of
// times slower here), and every one must be found.
TEST_F(ListReaderTest, LoadsCollidingNamesAsFastAsOthers) {
  const int kBits = 14;
  const size_t kCount = size_t(1) << kBits;
  const char kCollidingPairs[][2] = {{'@', '`'}, {'[', '{'}, {'\x80', '\xA0'}, {'^', '~'}};
  std::vector<std::string> colliding, ordinary;
  for (size_t i = 0; i < kCount; ++i) {
    std::string name, other;
    for (int bit = 0; bit < kBits; ++bit) {
      name += kCollidingPairs[bit % 4][i >> bit & 1];
      other += "ab"[i >> bit & 1];
    }
    colliding.push_back(name);
    ordinary.push_back(other);
  }
  auto listOf = [&](const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < kCount; ++i)
      list += "[" + names[i] + "]\nk=" + std::to_string(i) + "\n";
    return list;
  };
  const std::string collidingList = listOf(colliding);
  const std::string ordinaryList = listOf(ordinary);
  ASSERT_EQ(collidingList.size(), ordinaryList.size());
  // The best of three runs each, in microseconds, so that a busy machine
  // does not decide.
  auto parseTime = [&](const std::string& list) {
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
      auto start = std::chrono::steady_clock::now();
      EXPECT_TRUE(reader_.parse(list.data(), list.size(), *codePage_));
      std::chrono::duration<double, std::micro> took =
          std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count());
    }
    return best;
  };
  double ordinaryTime = parseTime(ordinaryList);
  double collidingTime = parseTime(collidingList);
  std::cout << "[ timing   ] " << kCount << " sections: ordinary names "
            << ordinaryTime << " us, colliding names " << collidingTime << " us\n";
  EXPECT_LT(collidingTime, 10 * ordinaryTime);

  ASSERT_EQ(reader_.sectionCount(), kCount);
  int wrong = 0;
  for (size_t i = 0; i < kCount; ++i) {
    const CoreString name = callText(colliding[i]);
    wrong += name != reader_.sectionName(i);
    wrong += callText(std::to_string(i)) != read(name.c_str(), QUORVEN_TEXT("k"));
  }
  EXPECT_EQ(wrong, 0);
  ASSERT_TRUE(reader_.parse(ordinaryList.data(), ordinaryList.size(), *codePage_));
  for (size_t i = 0; i < kCount; ++i) {
    std::string upper = ordinary[i];
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    wrong += callText(std::to_string(i)) !=
             read(callText(upper).c_str(), QUORVEN_TEXT("k"));
  }
  EXPECT_EQ(wrong, 0) << "names asked for in capitals";
}

struct Event {
  char kind;  // 'S' section, 'K' key, 'O' other line
  int line;
  CoreString name;
  CoreString value;
  bool operator==(const Event& other) const {
    return kind == other.kind && line == other.line && name == other.name &&
           value == other.value;
  }
};

// An event of ANSI texts.
Event event(char kind, int line, const std::string& name,
            const std::string& value = "") {
  return {kind, line, callText(name), callText(value)};
}

std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << e.kind << e.line << " [" << hostText(e.name.c_str()) << "] ["
             << hostText(e.value.c_str()) << "]";
}

// Where a line's parts begin: the line, its column, and a key's value's
// column (0 for the others).
struct Place {
  int line;
  int column;
  int valueColumn;
  bool operator==(const Place& other) const {
    return line == other.line && column == other.column &&
           valueColumn == other.valueColumn;
  }
};

std::ostream& operator<<(std::ostream& out, const Place& p) {
  return out << p.line << ":" << p.column << " value " << p.valueColumn;
}

class Recorder final : public ListObserver {
 public:
  void onSection(int line, int column, const Char* name,
                 size_t length) override {
    events.push_back({'S', line, CoreString(name, length), CoreString()});
    places.push_back({line, column, 0});
  }
  void onKey(int line, int column, const Char* name, size_t nameLength,
             int valueColumn, const Char* value, size_t valueLength) override {
    events.push_back({'K', line, CoreString(name, nameLength),
                      CoreString(value, valueLength)});
    places.push_back({line, column, valueColumn});
  }
  void onOtherLine(int line, int column, const Char* text,
                   size_t length) override {
    events.push_back({'O', line, CoreString(text, length), CoreString()});
    places.push_back({line, column, 0});
  }
  std::vector<Event> events;
  std::vector<Place> places;
};

TEST_F(ListReaderTest, TellsTheObserverAboutEveryLine) {
  const std::string quoted259 = letters(259);
  const std::string list =
      "top = 1\r\n"                        // 1
      "\r\n"                               // 2 blank: not reported
      "  [ Main ]  ; note\r\n"             // 3
      "  key =  \"quoted value\"  \r\n"    // 4
      "noequals here\r"                    // 5
      "[open\n"                            // 6
      "long=" + kLong300 + "\n"            // 7
      "q=\"" + quoted259 + "\"\n"          // 8
      "\n\r"                               // 9 and 10: two line ends
      "[main]\n"                           // 11 repeated section
      "hidden=still reported\n"            // 12
      "\t\x1A\n"                           // 13 blank
      "=\n";                               // 14
  Recorder recorder;
  ASSERT_TRUE(reader_.parse(list.data(), list.size(), *codePage_, &recorder));
  std::vector<Event> expected = {
      event('K', 1, "top", "1"),
      event('S', 3, "Main", ""),
      event('K', 4, "key", "quoted value"),
      event('O', 5, "noequals here", ""),
      event('O', 6, "[open", ""),
      event('K', 7, "long", kLong300),
      event('K', 8, "q", quoted259),
      event('S', 11, "main", ""),
      event('K', 12, "hidden", "still reported"),
      event('K', 14, "", ""),
  };
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(read(QUORVEN_TEXT("Main"), QUORVEN_TEXT("q")), callText(letters(258)))
      << "the read cuts, the observer does not";
}

// Columns count the units a line is read in: blanks and tabs one each, a
// UTF-8 character as the UTF-16 units it decodes to, a character beyond
// U+FFFF two, and in the ANSI flavour a double-byte character one.
TEST_F(ListReaderTest, TellsTheObserverWhereEachPartBegins) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<Place> places;
  };
  std::vector<Case> cases = {
      {"blanks and tabs", " \t[ S ]\n  key \t= \t\"v\"\n   bare\n\t[open\n",
       {{1, 3, 0}, {2, 3, 11}, {3, 4, 0}, {4, 2, 0}}},
      {"an empty value stands past the line's last character",
       "k =  \n k2=\n", {{1, 1, 4}, {2, 2, 5}}},
      {"UTF-8 counts characters, not bytes",
       "\xEF\xBB\xBF\xC3\xA9\xC3\xA9=\xE4\xB8\xAD x\n"
       "\xC3\xA9\xC3\xA9 = \xE4\xB8\xAD\n",
       {{1, 1, 4}, {2, 1, 6}}},
      {"UTF-16: a surrogate pair counts two",
       utf16leFile(u"\U0001F600 k=v\n \u00E9=\u00E9\n"), {{1, 1, 6}, {2, 2, 4}}},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    ASSERT_TRUE(reader_.parse(c.list.data(), c.list.size(), *codePage_,
                              &recorder))
        << c.name;
    EXPECT_EQ(recorder.places, c.places) << c.name;
    reader_.clear();
  }
#if !defined(QUORVEN_UNICODE)
  // 0x82 0xA0 is one character of Shift-JIS.
  const std::string list = "\x82\xA0\x82\xA0=v\n";
  Recorder recorder;
  ASSERT_TRUE(reader_.parse(list.data(), list.size(), doubleByte_, &recorder));
  EXPECT_EQ(recorder.places, (std::vector<Place>{{1, 1, 4}}));
#endif
}

TEST_F(ListReaderTest, TellsTheObserverConvertedText) {
  const std::string list = utf16leFile(u"[Caf\u00E9]\n\u00E9=\"\u4E2D\"\nrest \u00E9\n");
  Recorder recorder;
  ASSERT_TRUE(reader_.parse(list.data(), list.size(), *codePage_, &recorder));
  std::vector<Event> expected = {
      event('S', 1, "Caf\xE9", ""),
#if defined(QUORVEN_UNICODE)
      {'K', 2, u"\u00E9", u"\u4E2D"},
#else
      event('K', 2, "\xE9", "?"),
#endif
      event('O', 3, "rest \xE9", ""),
  };
  EXPECT_EQ(recorder.events, expected);
}

// 2000 entries of four keys, as an install-check list holds them, read in
// the order of the checks: every value must come back. The time is shown,
// not judged.
TEST_F(ListReaderTest, ReadsEveryKeyOfALargeList) {
  const int kEntries = 2000;
  std::string list = "[COUNTER]\nNUM=2000\n";
  for (int n = 1; n <= kEntries; ++n) {
    char entry[256];
    snprintf(entry, sizeof entry,
             "[CHECK%d]\nHKEY=%s\nREGPATH=Product %d\nREGNAME=DisplayVersion\n"
             "REGVALUE=%d.0\n",
             n, n % 2 ? "HKLM" : "HKCU", n, n);
    list += entry;
  }
  // The names and values, made before the clock starts; the checks in the
  // loop are a few compares each.
  std::vector<CoreString> sections, paths, versions;
  for (int n = 1; n <= kEntries; ++n) {
    sections.push_back(callText((n % 3 ? "CHECK" : "check") + std::to_string(n)));
    paths.push_back(callText("Product " + std::to_string(n)));
    versions.push_back(callText(std::to_string(n) + ".0"));
  }
  const Char* const hkeys[] = {QUORVEN_TEXT("HKLM"), QUORVEN_TEXT("HKCU")};
  auto parseStart = std::chrono::steady_clock::now();
  ASSERT_TRUE(reader_.parse(list.data(), list.size(), *codePage_));
  auto readStart = std::chrono::steady_clock::now();
  int wrong = 0;
  Char value[kTextSize];
  for (int i = 0; i < kEntries; ++i) {
    const Char* section = sections[i].c_str();
    reader_.read(section, QUORVEN_TEXT("HKEY"), value);
    wrong += !sameText(value, hkeys[i % 2]);
    reader_.read(section, QUORVEN_TEXT("REGPATH"), value);
    wrong += !sameText(value, paths[i].c_str());
    reader_.read(section, QUORVEN_TEXT("REGNAME"), value);
    wrong += !sameText(value, QUORVEN_TEXT("DisplayVersion"));
    reader_.read(section, QUORVEN_TEXT("REGVALUE"), value);
    wrong += !sameText(value, versions[i].c_str());
  }
  auto readEnd = std::chrono::steady_clock::now();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(read(QUORVEN_TEXT("CHECK2001"), QUORVEN_TEXT("HKEY")), callText(""));
  EXPECT_EQ(read(QUORVEN_TEXT("COUNTER"), QUORVEN_TEXT("NUM")), callText("2000"));
  ASSERT_EQ(reader_.sectionCount(), static_cast<size_t>(kEntries + 1));
  EXPECT_EQ(CoreString(reader_.sectionName(0)), callText("COUNTER"));
  EXPECT_EQ(CoreString(reader_.sectionName(kEntries)), callText("CHECK2000"));
  using us = std::chrono::microseconds;
  std::cout << "[ timing   ] parse "
            << std::chrono::duration_cast<us>(readStart - parseStart).count()
            << " us, " << 4 * kEntries << " reads "
            << std::chrono::duration_cast<us>(readEnd - readStart).count()
            << " us\n";
}

}  // namespace
}  // namespace quorven
