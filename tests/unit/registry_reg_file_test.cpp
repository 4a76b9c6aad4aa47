// The .reg reader: what regedit writes, in both versions and encodings, and
// what a bad file gives. Names and data are written as the A calls see
// them (tests/unit/code_page_texts.h); the W calls see the same characters.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "code_page_texts.h"
#include "temp_folder.h"
#include "utf16_bytes.h"
#include "platform/host/memory_registry.h"

namespace quorven {
namespace {

// The outcome of one lookup. result is -1 until a registry call sets it, and bytes stays empty
// unless the query succeeded, so look at result before trusting the rest.
struct Read {
  long result = -1;
  uint32_t type = 0;
  std::string bytes;
};

// Opens the key, queries one value and closes the key again. A key that does not open and a value
// that is not there both come back in result, so a caller that must tell them apart has to show by
// other means that the key is there.
Read readValue(MemoryRegistry& registry, RegRoot root, const char* path,
               const char* name) {
  Read read;
  RegHandle key = nullptr;
  read.result = registry.openKey(root, callText(path).c_str(), kKeyRead, &key);
  // No handle was opened, so there is none to close on this way out.
  if (read.result != kRegSuccess) return read;
  uint8_t buffer[1024];
  // Goes in as the room in the buffer and comes out as the length of the data. Only that many
  // bytes are copied below, zeros among them.
  uint32_t size = sizeof buffer;
  read.result =
      registry.queryValue(key, callText(name).c_str(), &read.type, buffer, &size);
  if (read.result == kRegSuccess) {
    read.bytes.assign(reinterpret_cast<char*>(buffer), size);
  }
  registry.closeKey(key);
  return read;
}

// Counts a failed open of whatever kind as a missing key, and leaves no handle open when the key
// is there.
bool keyExists(MemoryRegistry& registry, RegRoot root, const char* path) {
  RegHandle key = nullptr;
  if (registry.openKey(root, callText(path).c_str(), kKeyRead, &key) !=
      kRegSuccess)
    return false;
  registry.closeKey(key);
  return true;
}

// "name" in the UTF-16LE form of a version 5 file, as regedit writes hex(2).
std::string utf16Hex(const std::string& ascii) {
  std::string hex;
  for (char c : ascii) {
    char item[8];
    // The cast keeps a negative char from being widened to eight hex digits. One item takes six
    // characters and the terminator, so it fits in the eight bytes.
    snprintf(item, sizeof item, "%02x,00,", static_cast<unsigned char>(c));
    hex += item;
  }
  // The two bytes are the terminating UTF-16 zero, written without a comma after them because the
  // reader refuses a trailing one. "ab" gives 61,00,62,00,00,00.
  return hex + "00,00";
}

// Uses EXPECT rather than ASSERT, so a test goes on to its other values after a mismatch. The
// expected bytes pass through dataOf with their type, which lets the tests write text in its 8-bit
// form whichever calls are built.
void expectValue(MemoryRegistry& registry, RegRoot root, const char* path,
                 const char* name, uint32_t type, const std::string& bytes) {
  Read read = readValue(registry, root, path, name);
  EXPECT_EQ(read.result, kRegSuccess) << path << " " << name;
  EXPECT_EQ(read.type, type) << path << " " << name;
  EXPECT_EQ(read.bytes, dataOf(type, bytes)) << path << " " << name;
}

TEST(RegFile, Version5EveryValueForm) {
  // One value for each form of data, then the root names in their long form, in lower case and
  // shortened. The load must accept all of it, since one bad line would fail the whole call.
  std::string text =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; a comment line\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App]\r\n"
      "@=\"the default\"\r\n"
      "\"Plain\"=\"text\"\r\n"
      "\"Escapes\"=\"C:\\\\Program Files\\\\\\\"App\\\"\"\r\n"
      "\"Empty\"=\"\"\r\n"
      "\"Quote\\\"Name\"=\"x\"\r\n"
      "\"Number\"=dword:0134ab5f\r\n"
      "\"Small\"=dword:1f\r\n"
      "\"Bytes\"=hex:01,02,ff,A0\r\n"
      "\"NoBytes\"=hex:\r\n"
      "\"Expand\"=hex(2):" + utf16Hex("%TEMP%\\x") + "\r\n"
      "\"Multi\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n"
      "\"Quad\"=hex(b):01,00,00,00,00,00,00,80\r\n"
      "\"None\"=hex(0):\r\n"
      "\"Odd\"=hex(12345678):aa\r\n"
      "  \"Spaced\" = \"around\"  \r\n"
      "\"Long\"=hex:00,01,02,03,\\\r\n"
      "  04,05,\\\r\n"
      "  06\r\n"
      "\r\n"
      "[hkcu\\Software\\Short]\r\n"
      "\"v\"=\"current user\"\r\n"
      "[HKU\\S-1-5-21-0-0-0-1000\\Software]\r\n"
      "@=dword:00000002\r\n";
  MemoryRegistry registry;
  std::string error;
  ASSERT_TRUE(registry.loadRegText(text, "five.reg", &error)) << error;

  const char* app = "SOFTWARE\\Vendor\\App";
  RegRoot hklm = RegRoot::LocalMachine;
  // The empty name stands for the default value, which the file writes as @. The length is given
  // because a std::string made from a bare literal would stop at the first zero: 11 characters and
  // the terminator make 12.
  expectValue(registry, hklm, app, "", kRegSz, std::string("the default\0", 12));
  expectValue(registry, hklm, app, "Plain", kRegSz, std::string("text\0", 5));
  // In the file a backslash and a quote inside a string each carry a backslash before them. What
  // is left is 22 characters and the terminator.
  expectValue(registry, hklm, app, "Escapes", kRegSz,
              std::string("C:\\Program Files\\\"App\"\0", 23));
  expectValue(registry, hklm, app, "Empty", kRegSz, std::string("\0", 1));
  expectValue(registry, hklm, app, "Quote\"Name", kRegSz, std::string("x\0", 2));
  // A dword is written as a number but kept with its low byte first, so 0134ab5f becomes 5F AB 34
  // 01.
  expectValue(registry, hklm, app, "Number", kRegDword, "\x5F\xAB\x34\x01");
  // Fewer than eight digits are filled up with zeros on the left: 1f is 0000001F, kept as 1F 00 00
  // 00.
  expectValue(registry, hklm, app, "Small", kRegDword, std::string("\x1F\0\0\0", 4));
  expectValue(registry, hklm, app, "Bytes", kRegBinary, "\x01\x02\xFF\xA0");
  expectValue(registry, hklm, app, "NoBytes", kRegBinary, "");
  expectValue(registry, hklm, app, "Expand", kRegExpandSz,
              std::string("%TEMP%\\x\0", 9));
  // The file's twelve bytes are six UTF-16 units: a, zero, b, c, zero, zero. The A form has one
  // byte for each of them.
  expectValue(registry, hklm, app, "Multi", kRegMultiSz, std::string("a\0bc\0\0", 6));
  // hex(b) lists the bytes in the order they are kept, unlike dword, so nothing is turned round
  // here.
  expectValue(registry, hklm, app, "Quad", kRegQword,
              std::string("\x01\0\0\0\0\0\0\x80", 8));
  expectValue(registry, hklm, app, "None", kRegNone, "");
  // The number in the brackets is hexadecimal and is kept as the type even when it is none of the
  // named ones.
  expectValue(registry, hklm, app, "Odd", 0x12345678u, "\xAA");
  expectValue(registry, hklm, app, "Spaced", kRegSz, std::string("around\0", 7));
  // The backslash joins the three lines into one value, and the indentation of the lines that
  // follow is no part of the data.
  expectValue(registry, hklm, app, "Long", kRegBinary,
              std::string("\0\1\2\3\4\5\6", 7));
  expectValue(registry, RegRoot::CurrentUser, "Software\\Short", "v", kRegSz,
              std::string("current user\0", 13));
  expectValue(registry, RegRoot::Users, "S-1-5-21-0-0-0-1000\\Software", "",
              kRegDword, std::string("\2\0\0\0", 4));
}

TEST(RegFile, Version4TakesTextBytesAsTheyAre) {
  MemoryRegistry registry;
  std::string error;
  ASSERT_TRUE(registry.loadRegText(
      "REGEDIT4\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\Old]\n"
      "\"Expand\"=hex(2):25,41,25,00\n"
      "\"Multi\"=hex(7):61,00,62,00,00\n"
      "\"Text\"=\"caf\xE9\"\n",
      "four.reg", &error))
      << error;
  // The same hex(2) form as in version 5, but here one byte is one character: 25,41,25,00 is %A%
  // and its terminator, where version 5 would take it for two UTF-16 units.
  expectValue(registry, RegRoot::CurrentUser, "Software\\Old", "Expand",
              kRegExpandSz, std::string("%A%\0", 4));
  expectValue(registry, RegRoot::CurrentUser, "Software\\Old", "Multi",
              kRegMultiSz, std::string("a\0b\0\0", 5));
  // The byte E9 in quoted text is kept as it stands, since this version's text is already in the
  // code page.
  expectValue(registry, RegRoot::CurrentUser, "Software\\Old", "Text", kRegSz,
              std::string("caf\xE9\0", 5));
}

// regedit ends hex(1), hex(2) and hex(7) data that lack a terminator with
// one, in either version; empty data and other types stay as written.
TEST(RegFile, TextInHexGetsItsTerminator) {
  MemoryRegistry registry;
  std::string error;
  ASSERT_TRUE(registry.loadRegText(
      "REGEDIT4\n"
      "[HKCU\\Four]\n"
      "\"Sz\"=hex(1):41,42\n"
      "\"Expand\"=hex(2):25,41,25\n"
      "\"Multi\"=hex(7):61,00,62\n"
      "\"Ended\"=hex(2):41,00\n"
      "\"Empty\"=hex(2):\n"
      "\"Binary\"=hex:41,42\n"
      "\"Other\"=hex(100):41\n",
      "four.reg", &error))
      << error;
  // A second load adds to what the registry holds, so the keys Four and Five are both there for
  // the checks below.
  ASSERT_TRUE(registry.loadRegText(
      "Windows Registry Editor Version 5.00\n"
      "[HKCU\\Five]\n"
      "\"Sz\"=hex(1):41,00,42,00\n"
      "\"Multi\"=hex(7):61,00,00,00,62,00\n"
      "\"None\"=hex(0):41,00,42,00\n",
      "five.reg", &error))
      << error;
  // What one value must hold after the load. A multi-string that lacks its end gets a single zero,
  // not two: 61,00,62 becomes a, zero, b, zero. In version 5 the zero added is a whole UTF-16
  // unit, which is again one byte in the A form.
  struct Case {
    const char* key;
    const char* name;
    uint32_t type;
    std::string bytes;
  } cases[] = {
      {"Four", "Sz", kRegSz, std::string("AB\0", 3)},
      {"Four", "Expand", kRegExpandSz, std::string("%A%\0", 4)},
      {"Four", "Multi", kRegMultiSz, std::string("a\0b\0", 4)},
      {"Four", "Ended", kRegExpandSz, std::string("A\0", 2)},
      {"Four", "Empty", kRegExpandSz, ""},
      {"Four", "Binary", kRegBinary, "AB"},
      {"Four", "Other", 0x100, "A"},
      {"Five", "Sz", kRegSz, std::string("AB\0", 3)},
      {"Five", "Multi", kRegMultiSz, std::string("a\0b\0", 4)},
      {"Five", "None", kRegNone, std::string("A\0B\0", 4)},
  };
  for (const Case& c : cases) {
    expectValue(registry, RegRoot::CurrentUser, c.key, c.name, c.type, c.bytes);
  }
}


#if !defined(QUORVEN_UNICODE)
TEST(RegFile, Utf16FileIsReadAsAnsi) {
  // é is in Windows-1252 (0xE9), so is € (0x80); Ω and the emoji (a
  // surrogate pair) are not.
  std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n"
      u"\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Caf\u00E9]\r\n"
      u"\"Price\"=\"5 \u20AC \u03A9 \U0001F600!\"\r\n"
      u"\"Path\"=hex(2):43,00,3a,00,e9,00,ac,20,00,00\r\n";
  MemoryRegistry registry;
  std::string error;
  ASSERT_TRUE(registry.loadRegText(utf16leFile(text), "wide.reg", &error)) << error;
  expectValue(registry, RegRoot::CurrentUser, "Software\\Caf\xE9", "Price", kRegSz,
              std::string("5 \x80 ? ?\?!\0", 10));
  // The key is found under CAF although the file writes Caf, as ASCII case does not count in a
  // lookup. The bytes ac,20 are U+20AC with the low byte first, which is 0x80 in the code page.
  expectValue(registry, RegRoot::CurrentUser, "Software\\CAF\xE9", "Path",
              kRegExpandSz, std::string("C:\xE9\x80\0", 5));
}

TEST(RegFile, Utf8FileWithBom) {
  MemoryRegistry registry;
  std::string error;
  // The three bytes in front are the UTF-8 byte order mark. The header must still be recognised
  // right after them, and the text goes from UTF-8 to the code page: C3 A9 to E9, E2 82 AC to 80,
  // and CE A9, which has no place there, to '?'.
  ASSERT_TRUE(registry.loadRegText(
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
      "[HKCU\\Software\\Caf\xC3\xA9]\n"
      "\"v\"=\"\xE2\x82\xAC\xCE\xA9\"\n",
      "utf8.reg", &error))
      << error;
  expectValue(registry, RegRoot::CurrentUser, "Software\\Caf\xE9", "v", kRegSz,
              std::string("\x80?\0", 3));
}

// The model keeps the names as Unicode: one that the code page lacks is
// no '?' name, and two of them are two keys, whose A names are alike.
TEST(RegFile, NamesBeyondTheCodePageStayApart) {
  MemoryRegistry registry;
  std::string error;
  ASSERT_TRUE(registry.loadRegText(
      utf16leFile(u"Windows Registry Editor Version 5.00\r\n"
                  u"[HKEY_USERS\\Q\u03A9]\r\n\"Name\"=\"omega\"\r\n"
                  u"[HKEY_USERS\\Q\u03A3]\r\n\"Name\"=\"sigma\"\r\n"),
      "greek.reg", &error))
      << error;
  std::vector<std::string> names;
  // Asks for one index after another until a call fails, which ends the list.
  for (uint32_t index = 0;; ++index) {
    char name[kTextSize];
    // Set anew in each round, because the call replaces the room with the length of the name. That
    // length leaves out the terminator, as the two-character names expected below show.
    uint32_t size = kTextSize;
    if (registry.enumRootSubkey(RegRoot::Users, index, name, &size) != kRegSuccess) break;
    names.emplace_back(name, size);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Q?", "Q?"}));
  // The '?' is only put in on the way out. A lookup by that name must not reach either key.
  EXPECT_FALSE(keyExists(registry, RegRoot::Users, "Q?"));
}
#else
// The W calls see the file's text as it is: characters beyond the code
// page and surrogate pairs in data, Greek and CJK in names, whose case
// rules are Unicode's.
TEST(RegFile, UnicodeTextReachesTheWCallsWhole) {
  MemoryRegistry registry;
  std::string error;
  // The lookups below use another case than this file on purpose, for key names as well as value
  // names, so they also check that case is folded beyond ASCII.
  ASSERT_TRUE(registry.loadRegText(
      utf16leFile(u"Windows Registry Editor Version 5.00\r\n"
                  u"[HKEY_CURRENT_USER\\Software\\Caf\u00E9\\\u65E5\u672C]\r\n"
                  u"\"Price\"=\"5 \u20AC \u03A9 \U0001F600!\"\r\n"
                  u"\"\u540D\u524D\"=\"\u5024\"\r\n"
                  u"\"Path\"=hex(2):43,00,3a,00,e9,00,ac,20,00,00\r\n"
                  u"[HKEY_USERS\\Q\u03A9]\r\n\"Name\"=\"omega\"\r\n"
                  u"[HKEY_USERS\\Q\u03A3]\r\n"),
      "wide.reg", &error))
      << error;
  ASSERT_TRUE(registry.loadRegText(
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
      "[HKCU\\Software\\\xCE\xB3\xCE\xAC\xCE\xBC\xCE\xBF\xCF\x82]\n"
      "\"v\"=\"\xE2\x82\xAC\xCE\xA9<\xFF>\"\n",
      "utf8.reg", &error))
      << error;
  struct Case {
    RegRoot root;
    std::u16string path, name;
    uint32_t type;
    std::u16string text;  // the data, terminator included
  } cases[] = {
      {RegRoot::CurrentUser, u"Software\\CAF\u00C9\\\u65E5\u672C", u"price", kRegSz,
       std::u16string(u"5 \u20AC \u03A9 \U0001F600!\0", 10)},
      {RegRoot::CurrentUser, u"Software\\Caf\u00E9\\\u65E5\u672C", u"\u540D\u524D",
       kRegSz, std::u16string(u"\u5024\0", 2)},
      {RegRoot::CurrentUser, u"Software\\Caf\u00E9\\\u65E5\u672C", u"Path",
       kRegExpandSz, std::u16string(u"C:\u00E9\u20AC\0", 5)},
      // Γάμος in capitals, final sigma and all; a malformed byte is U+FFFD.
      {RegRoot::CurrentUser, u"Software\\\u0393\u0386\u039C\u039F\u03A3", u"V",
       kRegSz, std::u16string(u"\u20AC\u03A9<\uFFFD>\0", 6)},
      {RegRoot::Users, u"q\u03C9", u"Name", kRegSz, std::u16string(u"omega\0", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hostText(c.path.c_str()) + " " + hostText(c.name.c_str()));
    RegHandle key = nullptr;
    // The paths are UTF-16 already and go to the call without callText. ASSERT ends the test here,
    // as the query below needs an open key.
    ASSERT_EQ(registry.openKey(c.root, c.path.c_str(), kKeyRead, &key), kRegSuccess);
    uint8_t buffer[64];
    uint32_t type = 0;
    // Counted in bytes, not characters: the longest text here has 10 units and takes 20 of the 64.
    uint32_t size = sizeof buffer;
    EXPECT_EQ(registry.queryValue(key, c.name.c_str(), &type, buffer, &size),
              kRegSuccess);
    EXPECT_EQ(type, c.type);
    // The data comes back as raw bytes, so the expected text is turned into UTF-16LE bytes,
    // terminator included, before the two are compared.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), utf16le(c.text));
    registry.closeKey(key);
  }
  // Two names that the code page lacks are two keys; '?' names neither.
  std::vector<std::u16string> names;
  for (uint32_t index = 0;; ++index) {
    Char name[kTextSize];
    uint32_t size = kTextSize;
    if (registry.enumRootSubkey(RegRoot::Users, index, name, &size) != kRegSuccess) break;
    names.emplace_back(name, size);
  }
  // U+03A3 comes before U+03A9 although the file names them the other way round, so the list does
  // not follow the order of loading.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Q\u03A3", u"Q\u03A9"}));
  EXPECT_FALSE(keyExists(registry, RegRoot::Users, "Q?"));
}
#endif

TEST(RegFile, DeletionsOfKeysAndValues) {
  MemoryRegistry registry;
  std::string error;
  // The first file builds the tree that the second one cuts. Naming Leaf alone also makes Tree and
  // Branch above it.
  ASSERT_TRUE(registry.loadRegText(
      "REGEDIT4\n"
      "[HKCU\\Software\\Tree\\Branch\\Leaf]\n"
      "[HKCU\\Software\\Tree\\Other]\n"
      "[HKCU\\Software\\Keep]\n"
      "\"a\"=\"1\"\n"
      "\"b\"=\"2\"\n"
      "@=\"d\"\n",
      "first.reg", &error))
      << error;
  // Removing a key or a value that is not there is no error, or this load would fail. The names to
  // remove are written in another case than the first file uses and must match all the same.
  ASSERT_TRUE(registry.loadRegText(
      "REGEDIT4\n"
      "[-HKEY_CURRENT_USER\\software\\tree\\branch]\n"
      "[-HKCU\\Software\\NotThere]\n"
      "[HKCU\\Software\\Keep]\n"
      "\"A\"=-\n"
      "\"missing\"=-\n"
      "@=-\n",
      "second.reg", &error))
      << error;
  EXPECT_FALSE(keyExists(registry, RegRoot::CurrentUser, "Software\\Tree\\Branch"));
  // Nothing in the file names Leaf: it goes because Branch above it does.
  EXPECT_FALSE(keyExists(registry, RegRoot::CurrentUser,
                         "Software\\Tree\\Branch\\Leaf"));
  EXPECT_TRUE(keyExists(registry, RegRoot::CurrentUser, "Software\\Tree\\Other"));
  EXPECT_EQ(readValue(registry, RegRoot::CurrentUser, "Software\\Keep", "a").result,
            kRegFileNotFound);
  EXPECT_EQ(readValue(registry, RegRoot::CurrentUser, "Software\\Keep", "").result,
            kRegFileNotFound);
  // The value that was not named stays. Reading it also shows that Keep still opens, so the two
  // results above are about missing values and not about a missing key.
  expectValue(registry, RegRoot::CurrentUser, "Software\\Keep", "b", kRegSz,
              std::string("2\0", 2));
}

TEST(RegFile, BadFilesNameFileAndLine) {
  const std::string v5 = "Windows Registry Editor Version 5.00\n";
  const std::string key = "[HKCU\\Software\\T]\n";
  struct Case {
    std::string text;
    int line;
    const char* why;
  } cases[] = {
      {"", 1, "empty file"},
      {"REGEDIT5\n[HKCU\\A]\n", 1, "unknown header"},
      {"\nREGEDIT4\n", 1, "header not on the first line"},
      {"Windows Registry Editor Version 5.0\n", 1, "wrong version"},
      {v5 + "\n[HKEY_CLASSES_ROOT\\x]\n", 3, "unknown root"},
      {v5 + "[HKCR]\n", 2, "unknown short root"},
      {v5 + "[]\n", 2, "no root"},
      {v5 + "[-HKCU]\n", 2, "removing a root"},
      {v5 + "[HKCU\\Software\n", 2, "key without ]"},
      {v5 + "\"a\"=\"b\"\n", 2, "value before any key"},
      {v5 + "[-HKCU\\x]\n\"a\"=\"b\"\n", 3, "value after a removal"},
      {v5 + key + "\"a\"=\"open\n", 3, "unterminated string"},
      {v5 + key + "\"open=\"x\"\n\"b\"=\"c\"\n", 3, "unterminated name"},
      {v5 + key + "\"a\"=\"x\\n\"\n", 3, "unknown escape"},
      {v5 + key + "\"a\"=\"x\"y\n", 3, "text after the string"},
      {v5 + key + "\"a\" \"b\"\n", 3, "no ="},
      {v5 + key + "@\n", 3, "default without ="},
      {v5 + key + "\"a\"=\n", 3, "no data"},
      {v5 + key + "\"a\"=bogus\n", 3, "unknown data"},
      {v5 + key + "\"a\"=dword:\n", 3, "dword without digits"},
      {v5 + key + "\"a\"=dword:123456789\n", 3, "dword of 9 digits"},
      {v5 + key + "\"a\"=dword:12g4\n", 3, "dword not hex"},
      {v5 + key + "\"a\"=hex:01,zz\n", 3, "bad hex byte"},
      {v5 + key + "\"a\"=hex:01,,02\n", 3, "empty hex byte"},
      {v5 + key + "\"a\"=hex:01,02,\n", 3, "trailing comma"},
      {v5 + key + "\"a\"=hex:123\n", 3, "hex byte of 3 digits"},
      {v5 + key + "\"a\"=hex(2:00\n", 3, "unclosed type"},
      {v5 + key + "\"a\"=hex(g):00\n", 3, "type not hex"},
      {v5 + key + "\"a\"=hex():00\n", 3, "empty type"},
      {v5 + key + "\"a\"=hex(2)00\n", 3, "type without :"},
      {v5 + key + "\"a\"=hex(2):41,00,42\n", 3, "odd UTF-16 data"},
      {v5 + key + "\"ok\"=\"1\"\n\n\"a\"=hex:01,\\\n  zz\n", 5,
       "continued line: the line it starts on"},
      {v5 + key + "\"a\"=hex:01,\\\n", 3, "continuation at the end"},
      {v5 + key + "junk\n", 3, "neither key nor value"},
      {v5 + key + "\r\n\r\n=x\r\n", 5, "CRLF lines are counted too"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh registry for each case, so that keys loaded before one error cannot affect the next.
    MemoryRegistry registry;
    std::string error;
    EXPECT_FALSE(registry.loadRegText(c.text, "bad.reg", &error));
    std::string prefix = "bad.reg:" + std::to_string(c.line) + ": ";
    // Compares only the start of the message. The wording after the prefix is left free, and the
    // next check asks only that there is some.
    EXPECT_EQ(error.compare(0, prefix.size(), prefix), 0) << error;
    EXPECT_GT(error.size(), prefix.size()) << "a message follows";
  }
}

TEST(RegFile, KeysBeforeAnErrorStayLoaded) {
  MemoryRegistry registry;
  std::string error;
  // The fourth line lacks its closing bracket. Loading stops there without taking back what came
  // before, so Good is kept and After is never reached.
  EXPECT_FALSE(registry.loadRegText(
      "REGEDIT4\n[HKCU\\Good]\n\"v\"=\"1\"\n[HKCU\\Bad\n[HKCU\\After]\n",
      "partial.reg", &error));
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(error.rfind("partial.reg:4: ", 0), 0u) << error;
  expectValue(registry, RegRoot::CurrentUser, "Good", "v", kRegSz,
              std::string("1\0", 2));
  EXPECT_FALSE(keyExists(registry, RegRoot::CurrentUser, "After"));
}

TEST(RegFile, LoadsFromDiskAndNamesThePath) {
  const TempFolder folder;
  const std::string good = folder.write(
      "good.reg",
      utf16leFile(u"Windows Registry Editor Version 5.00\r\n\r\n"
                  u"[HKEY_USERS\\S-1-5-21-1]\r\n\"uninstall\"=\"20240101\"\r\n"));
  const std::string bad = folder.write("bad.reg", "REGEDIT4\n\n\n[HKXX\\a]\n");

  MemoryRegistry registry;
  std::string error;
  EXPECT_TRUE(registry.loadRegFile(good, &error)) << error;
  expectValue(registry, RegRoot::Users, "S-1-5-21-1", "uninstall", kRegSz,
              std::string("20240101\0", 9));
  EXPECT_FALSE(registry.loadRegFile(bad, &error));
  EXPECT_EQ(error.rfind(bad + ":4: ", 0), 0u) << error;
  // A file that cannot be opened has no line to name, so the message has the path and a colon but
  // no number.
  EXPECT_FALSE(registry.loadRegFile(folder.path() + "/none.reg", &error));
  EXPECT_EQ(error.rfind(folder.path() + "/none.reg: ", 0), 0u) << error;
  // The error text is optional. This also loads the same file a second time over its own keys,
  // which must succeed.
  EXPECT_TRUE(registry.loadRegFile(good, nullptr));
}

// loadRegFile reads a file in pieces of 64 KiB. A line that the end of a
// piece cuts, wherever it falls (in a key line, on a line feed, in a value
// line, in a line that a backslash continues), reads as a whole line, in
// each encoding; a bad line after it is named by its own number.
TEST(RegFile, LinesCutBetweenPiecesReadWhole) {
  constexpr size_t kPiece = 65536;
  const std::string kVersion5 = "Windows Registry Editor Version 5.00\r\n";
  struct Encoding {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    // The 8-bit form ignores the header it is given and writes its own.
    std::string (*encode)(const std::string& header, const std::string& text);
  };
  const Encoding encodings[] = {
      {"REGEDIT4, 8-bit",
       [](const std::string&, const std::string& text) {
         return "REGEDIT4\r\n" + text;
       }},
      {"version 5, UTF-8",
       [](const std::string& header, const std::string& text) {
         return "\xEF\xBB\xBF" + header + text;
       }},
      {"version 5, UTF-16",
       [](const std::string& header, const std::string& text) {
         const std::string ascii = header + text;
         // Widens each char to one UTF-16 unit, which is right only while the text is ASCII, as
         // all of it is here.
         return utf16leFile(std::u16string(ascii.begin(), ascii.end()));
       }},
  };
  // Holds each kind of line the cut may fall in. The last line has no closing bracket, so every
  // load ends in an error whose line number shows whether the lines before it were counted
  // correctly.
  const std::string tail =
      "[HKEY_CURRENT_USER\\Piece]\r\n"
      "\"Joined\"=hex:01,\\\r\n"
      "  02\r\n"
      "\"Name\"=\"value\"\r\n"
      "[HKEY_CURRENT_USER\\Bad\r\n";
  constexpr int kBadLine = 7;  // header, filler, 4 lines, then the bad one

  char folder[] = "/tmp/quorven-regfile-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/cut.reg";
  for (const Encoding& encoding : encodings) {
    // Both sizes are measured from encoded text: head is all that comes before the text, and unit
    // the bytes one character takes.
    const size_t head = encoding.encode(kVersion5, "").size();
    const size_t unit = encoding.encode(kVersion5, "x").size() - head;
    // The piece ends cut characters 0 to tail.size() of the tail.
    for (size_t cut = 0; cut <= tail.size(); ++cut) {
      // Sizes the filler so that the first piece ends after exactly cut characters of the tail. In
      // the 8-bit form head is 10 and unit 1, so a cut of 5 gives 65521 characters of filler: the
      // tail starts at byte 65531 and the piece ends after "[HKEY".
      const size_t fillerChars = (kPiece - head) / unit - cut;
      // The filler is a single comment line. Its semicolon and line end are the three characters
      // taken off the run of x.
      const std::string text =
          ";" + std::string(fillerChars - 3, 'x') + "\r\n" + tail;
      // The stream is a temporary that closes at the end of the statement, so the file is complete
      // on disk before it is loaded.
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          << encoding.encode(kVersion5, text);
      SCOPED_TRACE(std::string(encoding.name) + ", cut at " +
                   std::to_string(cut));

      MemoryRegistry registry;
      std::string error;
      // The load must fail on the last line, yet the values before it stay and can be checked.
      EXPECT_FALSE(registry.loadRegFile(path, &error));
      EXPECT_EQ(error.rfind(path + ":" + std::to_string(kBadLine) + ": ", 0), 0u)
          << error;
      expectValue(registry, RegRoot::CurrentUser, "Piece", "Name", kRegSz,
                  std::string("value\0", 6));
      expectValue(registry, RegRoot::CurrentUser, "Piece", "Joined", kRegBinary,
                  "\x01\x02");
    }
  }
  // The file goes first, as rmdir removes only an empty folder.
  unlink(path.c_str());
  rmdir(folder);
}

// A file past the largest that loads is refused whole, before any of it is
// read: a sparse file, which takes no room on the disk.
TEST(RegFile, RefusesAFileLargerThanTheMostUnread) {
  // An array and not a pointer to a literal, since mkdtemp writes the real name over the X
  // characters.
  char folder[] = "/tmp/quorven-regfile-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/large.reg";
  // Starts with a good header and key. Keys loaded before an error stay, so a key Read found
  // afterwards would show that loading had begun.
  std::ofstream(path, std::ios::binary) << "REGEDIT4\r\n[HKEY_CURRENT_USER\\Read]\r\n";
  // Stretches the file to one byte past the limit, the smallest size that must be refused.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kRegFileMostBytes) + 1), 0);

  MemoryRegistry registry;
  std::string error;
  EXPECT_FALSE(registry.loadRegFile(path, &error));
  // 536870912 is 512 MiB. The message carries no line number, because no line was read.
  EXPECT_EQ(error, path + ": it has more than 536870912 bytes, the most that "
                          "a registry file may have");
  EXPECT_FALSE(keyExists(registry, RegRoot::CurrentUser, "Read"));

  unlink(path.c_str());
  rmdir(folder);
}

// Cut-off and scrambled files are refused with a message, never a crash.
TEST(RegFile, DamagedFilesAreRefusedCleanly) {
  std::string whole =
      "Windows Registry Editor Version 5.00\r\n"
      "[HKCU\\Software\\A]\r\n"
      "\"s\"=\"x\\\\y\\\"z\"\r\n"
      "\"d\"=dword:00000010\r\n"
      "\"h\"=hex(7):61,00,00,00,\\\r\n  00,00\r\n"
      "[-HKCU\\Software\\A]\r\n";
  std::vector<std::string> inputs;
  // Cuts the text after every length from nothing to one character short, so each escape, number
  // and continuation is broken off at each point.
  for (size_t length = 0; length < whole.size(); ++length) {
    inputs.push_back(whole.substr(0, length));
  }
  // The fixed seed gives the same numbers on every run, so an input that fails can be made again.
  std::mt19937 random(20240101);
  for (int round = 0; round < 400; ++round) {
    std::string scrambled = whole;
    for (int flips = 0; flips < 4; ++flips) {
      // Two of the four picks may hit the same place, or write the byte that was there, so a round
      // changes at most four bytes.
      scrambled[random() % scrambled.size()] = static_cast<char>(random() & 0xFF);
    }
    inputs.push_back(scrambled);
    // The mark FF FE makes the reader take the same bytes in pairs as UTF-16, a very different
    // text from the 8-bit one.
    inputs.push_back("\xFF\xFE" + scrambled);
  }
  for (const std::string& input : inputs) {
    MemoryRegistry registry;
    std::string error;
    // Success is allowed, since a file cut at the end of a line can still be valid. Only a refusal
    // is checked, for a message that names the file.
    if (!registry.loadRegText(input, "damaged.reg", &error)) {
      ASSERT_EQ(error.rfind("damaged.reg:", 0), 0u) << error;
    }
  }
}

// A tree as deep as the file makes it is loaded, removed and destroyed
// without a recursion as deep: 200,000 levels overflowed the stack.
TEST(RegFile, DeepTreesLoadRemoveAndGoWithoutRecursion) {
  constexpr size_t kDepth = 200000;
  std::string path = "HKCU";
  for (size_t i = 0; i < kDepth; ++i) path += "\\k";
  // Drops "HKCU\", five characters, because openKey takes the root apart from the path.
  std::string deepest = path.substr(5) + "\\leaf";
  // A single key line makes every level above the leaf as well, so the file stays three lines
  // long.
  const std::string file = "REGEDIT4\n[" + path + "\\leaf]\n\"v\"=\"1\"\n";
  {
    MemoryRegistry registry;
    std::string error;
    ASSERT_TRUE(registry.loadRegText(file, "deep.reg", &error)) << error;
    expectValue(registry, RegRoot::CurrentUser, deepest.c_str(), "v", kRegSz,
                std::string("1\0", 2));
    // Removed while a handle holds a key halfway down: the handle keeps
    // that key and its subtree until it is closed.
    RegHandle middle = nullptr;
    const std::string half = path.substr(5, 2 * kDepth);
    ASSERT_EQ(registry.openKey(RegRoot::CurrentUser, callText(half).c_str(),
                               kKeyRead, &middle),
              kRegSuccess);
    // Takes out the topmost k and with it the whole tree, while middle is still open.
    ASSERT_TRUE(registry.loadRegText("REGEDIT4\n[-HKCU\\k]\n", "remove.reg", &error))
        << error;
    EXPECT_FALSE(keyExists(registry, RegRoot::CurrentUser, "k"));
    uint32_t size = 0;
    // The open handle stays usable but reports that its key was deleted, which is a different
    // result from a value that is not found.
    EXPECT_EQ(registry.queryValue(middle, nullptr, nullptr, nullptr, &size),
              kRegKeyDeleted);
    // Closed before the tree is loaded again, so that no handle is open when the registry is
    // destroyed.
    registry.closeKey(middle);
    // Loaded again, and left for the registry's destruction below.
    ASSERT_TRUE(registry.loadRegText(file, "deep.reg", &error)) << error;
  }
}

}  // namespace
}  // namespace quorven
