// The in-memory registry against the rules of the Windows calls it stands
// in for: open, query, enumerate, close. Names and data are written as the
// A calls see them (tests/unit/code_page_texts.h); the W calls see the same
// characters, and the tests of their own rules come last.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "code_page_texts.h"
#include "utf16_bytes.h"
#include "platform/host/host_text.h"
#include "platform/host/memory_registry.h"

namespace quorven {
namespace {

// Checks MemoryRegistry by calling it as a program calls the Windows registry and comparing result
// codes, sizes and bytes. A test builds a tree with setup calls that take full paths in host text,
// then opens keys by root and relative path in the text of the flavour being built, and reads
// through the handle. tryOpen, enumerate and queried wrap the open, enumerate and query calls,
// while RegistryQuery shares one filled registry and one open key among its tests. A handle that a
// test opens must be closed again, because several tests end by counting the open ones. The mask
// below is 0x20019 with 0x2 and 0x4 added, so it asks for more than reading.
constexpr uint32_t kOldMask = 0x2001F;  // KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY

// Opens and closes again; returns the open's result and checks that the
// handle is set exactly when the open succeeds.
long tryOpen(MemoryRegistry& registry, RegRoot root, const char* path,
             uint32_t access = kKeyRead) {
  RegHandle key = reinterpret_cast<RegHandle>(0x1);  // must be overwritten
  // A null path must reach openKey as null, yet the text needs something to convert, so it is
  // built from "" and then passed over. It is a named variable because its c_str() has to stay
  // valid during the call.
  const CoreString text = callText(path ? path : "");
  long result = registry.openKey(root, path ? text.c_str() : nullptr, access, &key);
  EXPECT_EQ(result == kRegSuccess, key != nullptr) << path;
  if (key) registry.closeKey(key);
  return result;
}

// Collects names from index 0 upwards until a call does not succeed, and hands that result to
// lastResult, so that a caller can tell the normal end from a failure. The loop has no bound of
// its own: it relies on the registry to refuse some index.
std::vector<CoreString> enumerate(MemoryRegistry& registry, RegRoot root,
                                  long* lastResult = nullptr) {
  std::vector<CoreString> names;
  for (uint32_t index = 0;; ++index) {
    Char name[kTextSize];
    // Set again for each index, because the call replaces the capacity with the length of the
    // name. Left alone, a short name would shrink the room offered for the next one.
    uint32_t size = kTextSize;
    long result = registry.enumRootSubkey(root, index, name, &size);
    if (result != kRegSuccess) {
      if (lastResult) *lastResult = result;
      return names;
    }
    EXPECT_EQ(size, textLength(name));
    names.push_back(name);
  }
}

// Queries name through key, expecting the result given; the data that came
// back, or after a failure whatever was written into the zeroed buffer.
std::string queried(MemoryRegistry& registry, RegHandle key, const char* name,
                    long expected = kRegSuccess) {
  // The zeros matter for failed queries: a byte other than zero found afterwards can only have
  // come from the call.
  uint8_t buffer[kTextSize * sizeof(Char)] = {};
  uint32_t size = sizeof buffer;
  long result =
      registry.queryValue(key, callText(name).c_str(), nullptr, buffer, &size);
  EXPECT_EQ(result, expected) << name;
  if (result == kRegSuccess) return std::string(reinterpret_cast<char*>(buffer), size);
  // After a failure the size cannot say how much was written, so the end is found by stepping back
  // over zeros. An untouched buffer gives the empty string, which is what the callers that expect
  // a failure compare with.
  size_t written = sizeof buffer;
  while (written > 0 && buffer[written - 1] == 0) --written;
  return std::string(reinterpret_cast<char*>(buffer), written);
}

// Runs a table of opens against one tree. A null or empty path opens the root itself, a trailing
// or doubled inner backslash is tolerated, and a leading one is refused as a bad path name. Access
// is judged after the path is found, by the mark on the key that is opened.
TEST(RegistryOpen, PathAndAccessRules) {
  MemoryRegistry registry;
  ASSERT_TRUE(registry.createKey("HKEY_CURRENT_USER\\Software\\Vendor\\Product"));
  ASSERT_TRUE(registry.createKey("HKLM\\SOFTWARE\\Locked\\Inner"));
  ASSERT_TRUE(registry.createKey("HKLM\\SOFTWARE\\Shared"));
  // The mark goes on Locked alone. Inner below it still opens with the full old mask, so a mark is
  // neither inherited nor checked on the way down to a deeper key.
  ASSERT_TRUE(registry.setAccess("HKLM\\SOFTWARE\\Locked", KeyAccess::Denied));
  ASSERT_TRUE(registry.setAccess("HKLM\\SOFTWARE\\Shared", KeyAccess::ReadOnly));

  // For a ReadOnly key the bits beyond KEY_READ decide: 0x20006 has 0x6 left over after 0x20019 is
  // taken away and is refused, while 0x1 lies within it and passes. The WOW64 view flag is no
  // access right, so adding it to kKeyRead does not turn the open into a refusal.
  struct Case {
    RegRoot root;
    const char* path;
    uint32_t access;
    long expected;
  } cases[] = {
      {RegRoot::CurrentUser, "Software\\Vendor\\Product", kKeyRead, kRegSuccess},
      {RegRoot::CurrentUser, "software\\VENDOR\\pRoDuCt", kKeyRead, kRegSuccess},
      {RegRoot::CurrentUser, "", kKeyRead, kRegSuccess},
      {RegRoot::CurrentUser, nullptr, kKeyRead, kRegSuccess},
      {RegRoot::CurrentUser, "\\", kKeyRead, kRegBadPathname},
      {RegRoot::CurrentUser, "\\\\", kKeyRead, kRegBadPathname},
      {RegRoot::CurrentUser, "Software\\Vendor\\", kKeyRead, kRegSuccess},
      {RegRoot::CurrentUser, "Software\\\\Vendor", kKeyRead, kRegSuccess},
      {RegRoot::CurrentUser, "\\Software\\Vendor", kKeyRead, kRegBadPathname},
      {RegRoot::CurrentUser, "Software\\Vendor\\Other", kKeyRead, kRegFileNotFound},
      {RegRoot::CurrentUser, "Software\\Vendo", kKeyRead, kRegFileNotFound},
      {RegRoot::CurrentUser, "Software\\Vendor\\Product\\Deeper", kKeyRead,
       kRegFileNotFound},
      {RegRoot::LocalMachine, "Software\\Vendor", kKeyRead, kRegFileNotFound},
      {RegRoot::Users, "Software", kKeyRead, kRegFileNotFound},
      // Marks: Denied refuses everything, ReadOnly whatever asks for more
      // than KEY_READ, which is what the old access mask does.
      {RegRoot::LocalMachine, "SOFTWARE\\Locked", kKeyRead, kRegAccessDenied},
      {RegRoot::LocalMachine, "SOFTWARE\\Locked", 0x1, kRegAccessDenied},
      {RegRoot::LocalMachine, "SOFTWARE\\Locked\\Inner", kOldMask, kRegSuccess},
      {RegRoot::LocalMachine, "SOFTWARE\\Shared", kOldMask, kRegAccessDenied},
      {RegRoot::LocalMachine, "SOFTWARE\\Shared", 0x20006, kRegAccessDenied},
      {RegRoot::LocalMachine, "SOFTWARE\\Shared", kKeyRead, kRegSuccess},
      {RegRoot::LocalMachine, "SOFTWARE\\Shared", 0x1, kRegSuccess},
      {RegRoot::LocalMachine, "SOFTWARE\\Shared", kKeyRead | kKeyWow64View32,
       kRegSuccess},
      {RegRoot::LocalMachine, "SOFTWARE", kOldMask, kRegSuccess},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tryOpen(registry, c.root, c.path, c.access), c.expected)
        << (c.path ? c.path : "(null)") << " access " << std::hex << c.access;
  }
  // tryOpen closes what it opens, so a count above zero here would mean that a refused open had
  // still registered a handle.
  EXPECT_EQ(registry.openHandles(), 0u);
  // Called directly, since tryOpen always supplies a place for the handle. The key exists, so the
  // missing out pointer is the sole reason for the failure.
  EXPECT_EQ(registry.openKey(RegRoot::CurrentUser, QUORVEN_TEXT("Software"),
                             kKeyRead, nullptr),
            kRegInvalidParameter);
}

TEST(RegistryOpen, FullPathsNameRootsByLongOrShortName) {
  MemoryRegistry registry;
  EXPECT_TRUE(registry.createKey("hkcu\\A"));
  EXPECT_TRUE(registry.createKey("HKU\\B"));
  EXPECT_TRUE(registry.createKey("hkey_local_machine\\C"));
  // A root outside the three that the model knows is refused, and so is a path with no root at
  // all. HKCUX shows that the first part of the path must match a root name as a whole, not merely
  // begin with one.
  EXPECT_FALSE(registry.createKey("HKEY_CLASSES_ROOT\\D"));
  EXPECT_FALSE(registry.createKey("HKCUX\\D"));
  EXPECT_FALSE(registry.setString("Software\\D", "v", "x"));
  EXPECT_EQ(tryOpen(registry, RegRoot::CurrentUser, "a"), kRegSuccess);
  EXPECT_EQ(tryOpen(registry, RegRoot::Users, "B"), kRegSuccess);
  EXPECT_EQ(tryOpen(registry, RegRoot::LocalMachine, "c"), kRegSuccess);
  // The root holds A alone, in the spelling it was created with, although it was opened as "a".
  // None of the refused paths left a key here.
  EXPECT_EQ(enumerate(registry, RegRoot::CurrentUser), callTexts({"A"}));
}

// Windows compares names by the Unicode case forms of their characters,
// beyond ASCII too: é/É, š/Š, œ/Œ, ž/Ž, ÿ/Ÿ (Ÿ is 0x9F in Windows-1252).
TEST(RegistryOpen, NamesMatchInEitherCaseOfTheCodePage) {
  MemoryRegistry registry;
  // The pairs are chosen so that no fixed distance between capital and small letter works: é and É
  // are 0x20 apart in the code page, š and Š 0x10, ÿ and Ÿ 0x60.
  ASSERT_TRUE(registry.createKey(hostOf("HKCU\\Caf\xE9\\\x9A\x9C\x9E\\\xFF")));
  ASSERT_TRUE(registry.createKey(hostOf("HKCU\\\xF7")));  // ÷, no letter
  // Names keys that exist already in the other case. The call still reports success and makes
  // nothing new, which the enumeration further down confirms.
  ASSERT_TRUE(registry.createKey(hostOf("HKCU\\CAF\xC9\\\x8A\x8C\x8E")));
  ASSERT_TRUE(registry.setString(hostOf("HKCU\\Caf\xE9"), hostOf("\xE9t\xE9"), "summer"));
  // Both the key and the value are spelled in another case than one line before, so this must
  // replace "summer" and not add a second value.
  ASSERT_TRUE(registry.setString(hostOf("HKCU\\caf\xC9"), hostOf("\xC9T\xC9"), "winter"));

  struct Case {
    const char* path;
    long expected;
  } cases[] = {
      {"Caf\xE9\\\x9A\x9C\x9E\\\xFF", kRegSuccess},
      {"CAF\xC9\\\x8A\x8C\x8E\\\x9F", kRegSuccess},
      {"cAf\xC9\\\x8A\x9C\x8E", kRegSuccess},
      {"\xF7", kRegSuccess},
      {"\xD7", kRegFileNotFound},  // ×, 0x20 below ÷ like a capital
      {"Caf\xE8", kRegFileNotFound},
      {"Cafe", kRegFileNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tryOpen(registry, RegRoot::CurrentUser, c.path), c.expected) << c.path;
  }
  // Two subkeys, not three: the spelling of the first creation stays, and later ones in another
  // case only find it.
  EXPECT_EQ(enumerate(registry, RegRoot::CurrentUser),
            callTexts({"Caf\xE9", "\xF7"}));

  RegHandle key = nullptr;
  ASSERT_EQ(registry.openKey(RegRoot::CurrentUser, callText("CAF\xC9").c_str(),
                             kKeyRead, &key),
            kRegSuccess);
  // A third spelling, mixed in case, reads the data written last. Seven bytes of ANSI text are the
  // six letters and the terminator; dataOf turns them into what the call of this flavour returns.
  EXPECT_EQ(queried(registry, key, "\xC9t\xE9"),
            dataOf(kRegSz, std::string("winter\0", 7)));
  registry.closeKey(key);
}

// Gives each test a fresh registry with one key, Software\App, and a handle to it in key_. The key
// holds a value of each kind that queries treat differently: text, unnamed text, a number, empty
// data, and data that lack a terminator.
class RegistryQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_.setString("HKCU\\Software\\App", "Version", "1.2.3");
    registry_.setString("HKCU\\Software\\App", "", "default text");
    // Numbers are kept with the low byte first, so this one is expected back as 5F 6B 34 01, in
    // both flavours alike.
    registry_.setDword("HKCU\\Software\\App", "Stamp", 0x01346B5Fu);
    RegistryValue empty;
    empty.type = kRegBinary;
    registry_.setValue("HKCU\\Software\\App", "Empty", empty);
    // Text without its terminator, as RegSetValueExA can store it.
    for (uint32_t type : {kRegSz, kRegMultiSz, kRegBinary}) {
      RegistryValue bare;
      bare.type = type;
      // The length of 3 is given because the text contains a NUL, at which a plain literal would
      // end. In the wide flavour the two text types come to 6 bytes and the binary one stays at 3.
      std::string data = dataOf(type, std::string("a\0c", 3));
      bare.data.assign(data.begin(), data.end());
      // The type number becomes part of the name, which yields Bare1 for kRegSz, Bare7 for
      // kRegMultiSz and Bare3 for kRegBinary. The result tables refer to these names.
      registry_.setValue("HKCU\\Software\\App", "Bare" + std::to_string(type), bare);
    }
    ASSERT_EQ(registry_.openKey(RegRoot::CurrentUser, QUORVEN_TEXT("Software\\App"),
                                kKeyRead, &key_),
              kRegSuccess);
  }
  void TearDown() override {
    registry_.closeKey(key_);
    // Holds the tests of this fixture to closing the handles they open beyond key_.
    EXPECT_EQ(registry_.openHandles(), 0u);
  }

  // One query of key_ and all that it gives back.
  struct QueryCase {
    const Char* name;
    // Bytes offered in *size, not characters. It must not exceed the buffer in expectResults,
    // since the registry would take it as room that is really there.
    uint32_t capacity;
    // False passes a null data pointer, which makes the call a question for the size: it succeeds
    // however small the capacity is.
    bool withBuffer;
    long expected;
    uint32_t type;      // what comes back in *type
    std::string bytes;  // data written (untouched buffer: none)
    uint32_t size;      // what comes back in *size
  };
  // Runs the cases in order against key_ and compares the result, type, size and bytes. The array
  // is taken by reference so that its length is deduced and a table can grow without a count to
  // keep in step.
  template <size_t count>
  void expectResults(const QueryCase (&cases)[count]) {
    for (const QueryCase& c : cases) {
      SCOPED_TRACE(c.name ? hostText(c.name) : "(null)");
      uint8_t buffer[kTextSize];
      // Filled with 0xAA and not with zeros, so that a terminator the call adds can be told from a
      // byte it never touched.
      memset(buffer, 0xAA, sizeof buffer);
      // A type that none of the tables expects, so a call that left *type alone would show.
      uint32_t type = 77;
      uint32_t size = c.capacity;
      EXPECT_EQ(registry_.queryValue(key_, c.name, &type,
                                     c.withBuffer ? buffer : nullptr, &size),
                c.expected);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(size, c.size);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), c.bytes.size()),
                c.bytes);
      // Whatever lies beyond the expected bytes must still be 0xAA. For "Bare1" with room for 260,
      // four bytes are expected although the size says 3, and the check starts at the fifth.
      for (size_t i = c.bytes.size(); i < sizeof buffer; ++i) {
        ASSERT_EQ(buffer[i], 0xAA) << "byte " << i << " written";
      }
    }
  }

  MemoryRegistry registry_;
  RegHandle key_ = nullptr;
};

#if !defined(QUORVEN_UNICODE)
// The A call: sizes of the converted text, a one-byte terminator.
TEST_F(RegistryQuery, Results) {
  // "1.2.3" needs 6 bytes with its terminator: 6 are enough, 5 give kRegMoreData with 6 in the
  // size and nothing written. A capacity of 0 with a buffer is also too small, not a size query;
  // the null pointer makes that difference. An empty name and a null one both mean the unnamed
  // value.
  const QueryCase cases[] = {
      {"Version", 260, true, kRegSuccess, kRegSz, std::string("1.2.3\0", 6), 6},
      {"version", 6, true, kRegSuccess, kRegSz, std::string("1.2.3\0", 6), 6},
      {"VERSION", 5, true, kRegMoreData, kRegSz, "", 6},
      {"Version", 0, true, kRegMoreData, kRegSz, "", 6},
      {"Version", 3, false, kRegSuccess, kRegSz, "", 6},
      {"", 260, true, kRegSuccess, kRegSz, std::string("default text\0", 13), 13},
      {nullptr, 260, true, kRegSuccess, kRegSz, std::string("default text\0", 13), 13},
      {"Stamp", 260, true, kRegSuccess, kRegDword, "\x5F\x6B\x34\x01", 4},
      {"Empty", 260, true, kRegSuccess, kRegBinary, "", 0},
      // Text that does not end with a terminator gets one where the buffer
      // has room for it; the size leaves it out. Other data do not.
      {"Bare1", 260, true, kRegSuccess, kRegSz, std::string("a\0c\0", 4), 3},
      {"Bare1", 4, true, kRegSuccess, kRegSz, std::string("a\0c\0", 4), 3},
      {"Bare1", 3, true, kRegSuccess, kRegSz, std::string("a\0c", 3), 3},
      {"Bare1", 2, true, kRegMoreData, kRegSz, "", 3},
      {"Bare7", 260, true, kRegSuccess, kRegMultiSz, std::string("a\0c\0", 4), 3},
      {"Bare3", 260, true, kRegSuccess, kRegBinary, std::string("a\0c", 3), 3},
      // A missing value: the type becomes REG_NONE (Windows leaves it
      // undefined), a size query's size 0; a buffer's size stays.
      {"Missing", 260, true, kRegFileNotFound, kRegNone, "", 260},
      {"Missing", 260, false, kRegFileNotFound, kRegNone, "", 0},
      {"Versio", 260, true, kRegFileNotFound, kRegNone, "", 260},
  };
  expectResults(cases);
}

#endif

#if defined(QUORVEN_UNICODE)
// The W call: sizes in bytes of UTF-16LE data, a two-byte terminator.
TEST_F(RegistryQuery, ResultsOfTheWCall) {
  // The count of 6 keeps the NUL at the end, which a string built from the literal alone would
  // drop. Six units make the 12 bytes that the table expects.
  const std::string version = utf16le(std::u16string(u"1.2.3\0", 6));
  const std::string bare = utf16le(std::u16string(u"a\0c", 3));
  const std::string bareEnded = utf16le(std::u16string(u"a\0c\0", 4));
  // Capacities are bytes here too, so odd ones matter. Bare text of 6 bytes gets its terminator
  // with 8 bytes of room, none with 7, and not half of one; with 5 nothing is written. Numbers and
  // binary data have the same sizes as in the A call.
  const QueryCase cases[] = {
      {u"Version", 260, true, kRegSuccess, kRegSz, version, 12},
      {u"version", 12, true, kRegSuccess, kRegSz, version, 12},
      {u"VERSION", 11, true, kRegMoreData, kRegSz, "", 12},
      {u"Version", 6, true, kRegMoreData, kRegSz, "", 12},
      {u"Version", 3, false, kRegSuccess, kRegSz, "", 12},
      {u"", 260, true, kRegSuccess, kRegSz,
       utf16le(std::u16string(u"default text\0", 13)), 26},
      {nullptr, 260, true, kRegSuccess, kRegSz,
       utf16le(std::u16string(u"default text\0", 13)), 26},
      {u"Stamp", 260, true, kRegSuccess, kRegDword, "\x5F\x6B\x34\x01", 4},
      {u"Empty", 260, true, kRegSuccess, kRegBinary, "", 0},
      // A terminator of two bytes where the buffer has room for both.
      {u"Bare1", 260, true, kRegSuccess, kRegSz, bareEnded, 6},
      {u"Bare1", 8, true, kRegSuccess, kRegSz, bareEnded, 6},
      {u"Bare1", 7, true, kRegSuccess, kRegSz, bare, 6},
      {u"Bare1", 6, true, kRegSuccess, kRegSz, bare, 6},
      {u"Bare1", 5, true, kRegMoreData, kRegSz, "", 6},
      {u"Bare7", 260, true, kRegSuccess, kRegMultiSz, bareEnded, 6},
      {u"Bare3", 260, true, kRegSuccess, kRegBinary, std::string("a\0c", 3), 3},
      {u"Missing", 260, true, kRegFileNotFound, kRegNone, "", 260},
      {u"Missing", 260, false, kRegFileNotFound, kRegNone, "", 0},
  };
  expectResults(cases);
}

// Names and data beyond the code page: found in either case where the
// letters have one, told apart by the characters the code page lacks, and
// counted in characters.
TEST(RegistryNames, BeyondTheCodePage) {
  MemoryRegistry registry;
  // Host texts are UTF-8 here: 日本, Ελλάδα, 名前, 名刺, 値.
  const std::string key = "HKCU\\Software\\\xE6\x97\xA5\xE6\x9C\xAC\\"
                          "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1";
  ASSERT_TRUE(registry.setString(key, "\xE5\x90\x8D\xE5\x89\x8D", "\xE5\x80\xA4"));
  // The second path is the first in capitals, accented letter included, and is found. The third
  // has a plain alpha for the accented one and is another name. Question marks, which a trip
  // through the code page would make of the Japanese letters, do not match either, and neither
  // does the first half of a name.
  struct Case {
    const char16_t* path;
    long expected;
  } cases[] = {
      {u"Software\\\u65E5\u672C\\\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", kRegSuccess},
      {u"SOFTWARE\\\u65E5\u672C\\\u0395\u039B\u039B\u0386\u0394\u0391", kRegSuccess},
      {u"Software\\\u65E5\u672C\\\u0395\u03BB\u03BB\u03B1\u03B4\u03B1", kRegFileNotFound},
      {u"Software\\??\\\u0395\u03BB\u03BB\u03AC\u03B4\u03B1", kRegFileNotFound},
      {u"Software\\\u65E5", kRegFileNotFound},
  };
  for (const Case& c : cases) {
    RegHandle handle = nullptr;
    EXPECT_EQ(registry.openKey(RegRoot::CurrentUser, c.path, kKeyRead, &handle),
              c.expected)
        << hostText(c.path);
    // Also reached after a failed open, when the handle is null; closing null does nothing.
    registry.closeKey(handle);
  }
  RegHandle handle = nullptr;
  ASSERT_EQ(registry.openKey(RegRoot::CurrentUser,
                             u"Software\\\u65E5\u672C\\\u0395\u03BB\u03BB\u03AC\u03B4\u03B1",
                             kKeyRead, &handle),
            kRegSuccess);
  uint8_t data[16];
  uint32_t size = sizeof data;
  EXPECT_EQ(registry.queryValue(handle, u"\u540D\u524D", nullptr, data, &size), kRegSuccess);
  // One character and its terminator, so 4 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size),
            utf16le(std::u16string(u"\u5024\0", 2)));
  size = sizeof data;
  // This name shares its first character with the stored one and differs in the second. Were both
  // reduced to the code page, they would become the same text and the query would succeed.
  EXPECT_EQ(registry.queryValue(handle, u"\u540D\u523A", nullptr, data, &size),
            kRegFileNotFound);
  registry.closeKey(handle);

  // Subkeys in the order of their upper-case forms: A, Ä, Ω, 日.
  for (const char* name : {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xCF\x89", "\xC3\x84", "a"}) {
    registry.createKey(std::string("HKU\\") + name);
  }
  // The keys were created in exactly the reverse of this order, so an enumeration by creation
  // could not pass. Upper-case forms serve for comparing only: the names come back in the small
  // letters they were given.
  EXPECT_EQ(enumerate(registry, RegRoot::Users),
            (std::vector<CoreString>{u"a", u"\u00C4", u"\u03C9", u"\u65E5\u672C\u8A9E"}));
  // 日本語: three characters, so four with the terminator.
  Char name[kTextSize];
  uint32_t capacity = 4;
  EXPECT_EQ(registry.enumRootSubkey(RegRoot::Users, 3, name, &capacity), kRegSuccess);
  EXPECT_EQ(capacity, 3u);
  capacity = 3;
  EXPECT_EQ(registry.enumRootSubkey(RegRoot::Users, 3, name, &capacity), kRegMoreData);
}
#endif

TEST_F(RegistryQuery, BadHandlesWriteNothing) {
  RegHandle closed = nullptr;
  ASSERT_EQ(registry_.openKey(RegRoot::CurrentUser, QUORVEN_TEXT("Software\\App"),
                              kKeyRead, &closed),
            kRegSuccess);
  // The handle was good until here, and key_ stays open on the same key. A closed handle must be
  // refused even though its key still exists and is in use.
  registry_.closeKey(closed);
  RegHandle made_up = reinterpret_cast<RegHandle>(
      reinterpret_cast<uintptr_t>(key_) + 1);
  for (RegHandle handle : {RegHandle(nullptr), closed, made_up}) {
    uint8_t buffer[kTextSize] = {};
    uint32_t type = 77;
    uint32_t size = kTextSize;
    EXPECT_EQ(registry_.queryValue(handle, QUORVEN_TEXT("Version"), &type, buffer,
                                   &size),
              kRegInvalidHandle);
    // A bad handle leaves type, size and buffer as they were. That differs from a missing value,
    // where the type is overwritten with kRegNone.
    EXPECT_EQ(type, 77u);
    EXPECT_EQ(size, kTextSize);
    EXPECT_EQ(buffer[0], 0);
  }
  registry_.closeKey(nullptr);  // neither a crash nor a change
  registry_.closeKey(closed);
  // Closing a handle a second time must not count again; key_ is the one that remains open.
  EXPECT_EQ(registry_.openHandles(), 1u);
}

TEST_F(RegistryQuery, ValuesReplaceWithoutRegardToCase) {
  registry_.setString("HKCU\\Software\\App", "VERSION", "2.0");
  registry_.setDword("hkcu\\software\\app", "stamp", 7);
  // key_ was opened before the change and still sees it, so a handle refers to the live key and
  // not to a copy made at the open.
  EXPECT_EQ(queried(registry_, key_, "Version"), dataOf(kRegSz, std::string("2.0\0", 4)));
  uint8_t buffer[kTextSize] = {};
  uint32_t type = 0;
  uint32_t size = kTextSize;
  ASSERT_EQ(registry_.queryValue(key_, QUORVEN_TEXT("Stamp"), &type, buffer, &size),
            kRegSuccess);
  EXPECT_EQ(type, kRegDword);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], 7);
  EXPECT_TRUE(registry_.deleteValue("HKCU\\Software\\App", "VeRsIoN"));
  // The first deletion removed the single value that both spellings name, so nothing is left for
  // the second to find.
  EXPECT_FALSE(registry_.deleteValue("HKCU\\Software\\App", "Version"));
  EXPECT_EQ(queried(registry_, key_, "Version", kRegFileNotFound), "");
}

TEST(RegistryEnumeration, SortedWithoutRegardToCaseByDefault) {
  MemoryRegistry registry;
  // Thirteen names make twelve keys, as the last one is the first "été" in capitals. "\x9A" and
  // "a" are separate literals because a hex escape would otherwise take the a as a further digit.
  for (const char* name : {"S-1-5-21-7_Classes", "\x80", "zeta", "\xFF",
                           "S-1-5-21-7", "a_b", "\xE9t\xE9", "aB", ".DEFAULT",
                           "\x9A" "a", "Alpha", "S-1-5-19", "\xC9T\xC9"}) {
    registry.createKey(hostOf(std::string("HKU\\") + name));
  }
  registry.createKey("HKLM\\Other");
  long last = 0;
  // By the upper-case forms of the characters in UTF-16, as Windows
  // compares: '_' after the letters, then É (U+00C9), Š (U+0160),
  // Ÿ (U+0178), € (U+20AC). "ÉTÉ" named "été" again.
  EXPECT_EQ(enumerate(registry, RegRoot::Users, &last),
            callTexts({".DEFAULT", "aB", "Alpha", "a_b", "S-1-5-19", "S-1-5-21-7",
                       "S-1-5-21-7_Classes", "zeta", "\xE9t\xE9", "\x9A" "a",
                       "\xFF", "\x80"}));
  EXPECT_EQ(last, kRegNoMoreItems);

  // Switched after the keys were made and read once in order, so the registry must still know the
  // order of creation. "été" keeps the place of its first creation.
  registry.setSortedEnumeration(false);
  EXPECT_EQ(enumerate(registry, RegRoot::Users),
            callTexts({"S-1-5-21-7_Classes", "\x80", "zeta", "\xFF", "S-1-5-21-7",
                       "a_b", "\xE9t\xE9", "aB", ".DEFAULT", "\x9A" "a", "Alpha",
                       "S-1-5-19"}));
  EXPECT_EQ(enumerate(registry, RegRoot::LocalMachine), callTexts({"Other"}));
  EXPECT_TRUE(enumerate(registry, RegRoot::CurrentUser, &last).empty());
  EXPECT_EQ(last, kRegNoMoreItems);
}

// A name of 22 characters needs 23 units with its terminator, so 23 succeeds and 22 does not. On
// success the size returned leaves the terminator out.
TEST(RegistryEnumeration, NameCapacity) {
  MemoryRegistry registry;
  registry.createKey("HKU\\S-1-5-21-11-22-33-1001");  // 22 characters
  struct Case {
    uint32_t capacity;
    long expected;
  } cases[] = {{260, kRegSuccess}, {23, kRegSuccess}, {22, kRegMoreData},
               {1, kRegMoreData}, {0, kRegMoreData}};
  for (const Case& c : cases) {
    Char name[kTextSize];
    std::fill(name, name + kTextSize, Char('x'));
    uint32_t size = c.capacity;
    EXPECT_EQ(registry.enumRootSubkey(RegRoot::Users, 0, name, &size), c.expected)
        << c.capacity;
    if (c.expected == kRegSuccess) {
      EXPECT_EQ(CoreString(name), callText("S-1-5-21-11-22-33-1001"));
      EXPECT_EQ(size, 22u);
    } else {
      // Unlike a value query, a failed enumeration does not report the size needed: the capacity
      // stays as given and the buffer is not written. A caller learns only that its buffer is too
      // small.
      EXPECT_EQ(size, c.capacity);
      EXPECT_EQ(name[0], 'x');
    }
  }
}

TEST(RegistryEnumeration, FailureFromAGivenIndex) {
  MemoryRegistry registry;
  registry.setSortedEnumeration(false);
  for (int i = 0; i < 6; ++i) {
    registry.createKey("HKEY_USERS\\K" + std::to_string(i));
  }
  ASSERT_TRUE(registry.failEnumerationAt("HKEY_USERS", 3));
  // Index 6 lies past the six keys and would normally end the list. From the marked index on the
  // failure comes first, so a caller that skips the failing entries never sees kRegNoMoreItems.
  long expected[] = {kRegSuccess, kRegSuccess, kRegSuccess, kRegAccessDenied,
                     kRegAccessDenied, kRegAccessDenied, kRegAccessDenied};
  for (uint32_t index = 0; index < 7; ++index) {
    Char name[kTextSize];
    uint32_t size = kTextSize;
    EXPECT_EQ(registry.enumRootSubkey(RegRoot::Users, index, name, &size),
              expected[index])
        << index;
  }
  // Other roots go on as before.
  registry.createKey("HKCU\\A");
  EXPECT_EQ(enumerate(registry, RegRoot::CurrentUser), callTexts({"A"}));
}

// Lookups find a name without a scan and a walk over every index is
// linear: 100,000 subkeys or values under one key took 50 s and 17 s, and
// the walk over 10,000 user hives minutes, with a scan for each name and a
// sort for each index. The limit leaves room for a loaded machine.
TEST(RegistryScale, ManyNamesUnderOneKey) {
  constexpr int kNames = 100000;
  constexpr int kHives = 10000;
  const auto start = std::chrono::steady_clock::now();
  MemoryRegistry registry;
  auto name = [](const char* prefix, int i) {
    return prefix + std::to_string(i);
  };
  // Fills one key with subkeys and another with values, so that a lookup slowed by its neighbours
  // would show for either kind.
  for (int i = 0; i < kNames; ++i) {
    ASSERT_TRUE(registry.createKey("HKLM\\Software\\" + name("App", i)));
    ASSERT_TRUE(registry.setString("HKLM\\Software\\Vendor", name("v", i), "x"));
  }
  for (int i = 0; i < kHives; ++i) {
    registry.createKey("HKU\\" + name("S-1-5-21-", i));
  }
  EXPECT_EQ(tryOpen(registry, RegRoot::LocalMachine, "SOFTWARE\\app99999"),
            kRegSuccess);
  // One past the last name created, so a miss among many subkeys is covered as well as a hit.
  EXPECT_EQ(tryOpen(registry, RegRoot::LocalMachine, "Software\\App100000"),
            kRegFileNotFound);
  RegHandle vendor = nullptr;
  ASSERT_EQ(registry.openKey(RegRoot::LocalMachine,
                             callText("Software\\Vendor").c_str(), kKeyRead,
                             &vendor),
            kRegSuccess);
  for (int i = 0; i < kNames; ++i) {
    uint32_t size = 0;
    // Stored with a small v and asked for with a capital, so these lookups go through the
    // comparison without regard to case. The null buffer asks for the size alone and succeeds with
    // a capacity of 0.
    ASSERT_EQ(registry.queryValue(vendor, callText(name("V", i)).c_str(), nullptr,
                                  nullptr, &size),
              kRegSuccess);
  }
  registry.closeKey(vendor);
  const std::vector<CoreString> hives = enumerate(registry, RegRoot::Users);
  ASSERT_EQ(hives.size(), static_cast<size_t>(kHives));
  // In the order of their names: "S-1-5-21-0", "S-1-5-21-1", "S-1-5-21-10".
  EXPECT_EQ(hives[2], callText("S-1-5-21-10"));
  EXPECT_EQ(hives.back(), callText("S-1-5-21-9999"));
  const double seconds = std::chrono::duration<double>(
                             std::chrono::steady_clock::now() - start)
                             .count();
  // The clock started before the first key was made, so the limit covers building the tree as well
  // as the lookups and the walk.
  EXPECT_LT(seconds, 10.0);
}

// The subkeys of an open key, by the same rules as those of a root: its
// own subkeys only, in order, then kRegNoMoreItems.
TEST(RegistryEnumeration, ThroughAnOpenKey) {
  MemoryRegistry registry;
  // "c\deeper" makes two keys, of which the listing may show c alone.
  for (const char* name : {"b", "A", "c\\deeper", "\xE9"})
    registry.createKey(hostOf(std::string("HKLM\\Software\\Vendor\\") + name));
  RegHandle key = nullptr;
  ASSERT_EQ(registry.openKey(RegRoot::LocalMachine, callText("Software\\Vendor").c_str(),
                             kKeyRead, &key),
            kRegSuccess);
  std::vector<CoreString> names;
  long result = kRegSuccess;
  for (uint32_t index = 0; result == kRegSuccess; ++index) {
    Char name[kTextSize];
    uint32_t size = kTextSize;
    result = registry.enumSubkey(key, index, name, &size);
    // Built from the returned size and not from the terminator, so a wrong length would show in
    // the comparison of names.
    if (result == kRegSuccess) names.push_back(CoreString(name, size));
  }
  EXPECT_EQ(names, callTexts({"A", "b", "c", "\xE9"}));
  EXPECT_EQ(result, kRegNoMoreItems);

  Char name[kTextSize];
  // Room for the terminator only; even the one letter of "A" needs 2.
  uint32_t size = 1;
  EXPECT_EQ(registry.enumSubkey(key, 0, name, &size), kRegMoreData);
  ASSERT_TRUE(registry.failEnumerationAt("HKLM\\Software\\Vendor", 1));
  size = kTextSize;
  EXPECT_EQ(registry.enumSubkey(key, 0, name, &size), kRegSuccess);
  EXPECT_EQ(registry.enumSubkey(key, 1, name, &size), kRegAccessDenied);
  ASSERT_TRUE(registry.deleteKey("HKLM\\Software\\Vendor"));
  // The handle outlives its key and says so with a result of its own. Index 0 lies before the
  // failure set above, so the deletion alone explains this result.
  EXPECT_EQ(registry.enumSubkey(key, 0, name, &size), kRegKeyDeleted);
  registry.closeKey(key);
  // Once closed, the same handle is merely invalid; that its key was deleted is no longer
  // reported.
  EXPECT_EQ(registry.enumSubkey(key, 0, name, &size), kRegInvalidHandle);
  EXPECT_EQ(registry.enumSubkey(nullptr, 0, name, &size), kRegInvalidHandle);
}

// WOW64: which key an open reaches in each view, told by its "Name" value.
TEST(RegistryViews, Wow64RedirectsTheMachinesSoftware) {
  MemoryRegistry registry;
  // The same path below Software exists in both views with different data, so the value read tells
  // which key the open reached. The user's key and Other exist once and show what is not
  // redirected.
  registry.setString("HKLM\\Software\\Vendor", "Name", "64");
  registry.setString("HKLM\\Software\\WOW6432Node\\Vendor", "Name", "32");
  registry.setString("HKLM\\Software", "Name", "software 64");
  registry.setString("HKLM\\Software\\WOW6432Node", "Name", "software 32");
  registry.setString("HKCU\\Software\\Vendor", "Name", "user");
  registry.setString("HKLM\\Other", "Name", "other");
  EXPECT_TRUE(registry.hasWow64Node());

  const uint32_t k64 = kKeyRead | kKeyWow64View64, k32 = kKeyRead | kKeyWow64View32,
                 both = kKeyRead | kKeyWow64Views;
  const RegistryViews P32 = RegistryViews::Program32, P64 = RegistryViews::Program64,
                      Win32 = RegistryViews::None;
  const RegRoot HKLM = RegRoot::LocalMachine, HKCU = RegRoot::CurrentUser;
  const long ok = kRegSuccess, invalid = kRegInvalidParameter;
  // The 32-bit view redirects Software itself as well as what lies below it, but a path that
  // already names WOW6432Node is not redirected again. Asking for both views at once is an invalid
  // parameter for the two 64-bit Windows settings and is ignored where there is one view.
  struct Case {
    RegistryViews views;
    RegRoot root;
    const char* path;
    uint32_t access;
    long result;
    const char* name;  // of the key opened
  } cases[] = {
      {P32, HKLM, "Software\\Vendor", kKeyRead, ok, "32"},
      {P32, HKLM, "SOFTWARE\\vendor", kKeyRead, ok, "32"},
      {P32, HKLM, "Software\\Vendor", k64, ok, "64"},
      {P32, HKLM, "Software\\Vendor", k32, ok, "32"},
      {P32, HKLM, "Software", kKeyRead, ok, "software 32"},
      {P32, HKLM, "Software\\", kKeyRead, ok, "software 32"},
      {P32, HKLM, "Software\\WOW6432Node\\Vendor", kKeyRead, ok, "32"},
      {P32, HKLM, "Other", kKeyRead, ok, "other"},
      {P32, HKCU, "Software\\Vendor", kKeyRead, ok, "user"},
      {P32, HKLM, "Software\\Vendor", both, invalid, nullptr},
      {P64, HKLM, "Software\\Vendor", kKeyRead, ok, "64"},
      {P64, HKLM, "Software\\Vendor", k64, ok, "64"},
      {P64, HKLM, "Software\\Vendor", k32, ok, "32"},
      {P64, HKCU, "Software\\Vendor", k32, ok, "user"},
      {P64, HKLM, "Software\\Vendor", both, invalid, nullptr},
      // 32-bit Windows: one view, the flags change nothing.
      {Win32, HKLM, "Software\\Vendor", kKeyRead, ok, "64"},
      {Win32, HKLM, "Software\\Vendor", k32, ok, "64"},
      {Win32, HKLM, "Software\\Vendor", both, ok, "64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " access " + std::to_string(c.access) + " views " +
                 std::to_string(static_cast<int>(c.views)));
    // The tree stays the same from case to case; the setting only changes which key a later open
    // reaches.
    registry.setViews(c.views);
    RegHandle key = nullptr;
    ASSERT_EQ(registry.openKey(c.root, callText(c.path).c_str(), c.access, &key),
              c.result);
    // A null name marks a case whose open is refused, which leaves no handle to query or close.
    if (!c.name) continue;
    EXPECT_EQ(queried(registry, key, "Name"),
              dataOf(kRegSz, std::string(c.name) + std::string(1, '\0')));
    registry.closeKey(key);
  }
  EXPECT_EQ(registry.openHandles(), 0u);

  // In the 32-bit view a machine key that only the 64-bit view has is
  // missing, as on Windows.
  registry.setString("HKLM\\Software\\Only64", "Name", "64");
  registry.setViews(RegistryViews::Program32);
  EXPECT_EQ(tryOpen(registry, RegRoot::LocalMachine, "Software\\Only64"), kRegFileNotFound);
  // The flag overrides the view of the program for this one open, so the key missing one line
  // earlier is found.
  EXPECT_EQ(tryOpen(registry, RegRoot::LocalMachine, "Software\\Only64",
                    kKeyRead | kKeyWow64View64),
            kRegSuccess);
  // A new registry has no such node; the one above got it from the values set below WOW6432Node.
  EXPECT_FALSE(MemoryRegistry().hasWow64Node());
}

// A handle belongs to the key it was opened on, not to its path. Handles to a parent, its child
// and the root are held while the parent is deleted and the same path is created again.
TEST(RegistryHandles, OutliveDeletedKeys) {
  MemoryRegistry registry;
  registry.setString("HKCU\\Software\\Gone\\Child", "v", "old");
  RegHandle parent = nullptr;
  RegHandle child = nullptr;
  RegHandle root = nullptr;
  ASSERT_EQ(registry.openKey(RegRoot::CurrentUser, QUORVEN_TEXT("Software\\Gone"),
                             kKeyRead, &parent),
            kRegSuccess);
  ASSERT_EQ(registry.openKey(RegRoot::CurrentUser,
                             QUORVEN_TEXT("Software\\Gone\\Child"), kKeyRead, &child),
            kRegSuccess);
  ASSERT_EQ(registry.openKey(RegRoot::CurrentUser, QUORVEN_TEXT(""), kKeyRead, &root),
            kRegSuccess);
  EXPECT_NE(parent, child);
  EXPECT_EQ(registry.openHandles(), 3u);

  // Takes the whole branch, Child included, and finds it in another case. The second call has
  // nothing left to delete, and a root can never be deleted.
  EXPECT_TRUE(registry.deleteKey("HKCU\\software\\GONE"));
  EXPECT_FALSE(registry.deleteKey("HKCU\\Software\\Gone"));
  EXPECT_FALSE(registry.deleteKey("HKCU"));
  // The same path made anew is another key.
  registry.setString("HKCU\\Software\\Gone\\Child", "v", "new");

  // The path exists again with new data, yet the old handles must go on reporting the deletion.
  // Reading "new" through one of them would mean that it had been looked up again by name.
  EXPECT_EQ(queried(registry, child, "v", kRegKeyDeleted), "");
  EXPECT_EQ(queried(registry, parent, "", kRegKeyDeleted), "");
  // The root was not deleted, so its handle still works and merely finds no value of that name.
  EXPECT_EQ(queried(registry, root, "v", kRegFileNotFound), "");

  RegHandle fresh = nullptr;
  ASSERT_EQ(registry.openKey(RegRoot::CurrentUser,
                             QUORVEN_TEXT("Software\\Gone\\Child"), kKeyRead, &fresh),
            kRegSuccess);
  EXPECT_EQ(queried(registry, fresh, "v"), dataOf(kRegSz, std::string("new\0", 4)));

  // Handles to deleted keys stay open until they are closed and count until then, so they are
  // closed like the others.
  for (RegHandle handle : {parent, child, root, fresh}) registry.closeKey(handle);
  EXPECT_EQ(registry.openHandles(), 0u);
}

TEST(RegistryHandles, MarksGoWithTheKey) {
  MemoryRegistry registry;
  // The key was not created beforehand, yet the open below is denied and not answered with
  // kRegFileNotFound: marking is enough to make the path known.
  registry.setAccess("HKCU\\Software\\Locked", KeyAccess::Denied);
  EXPECT_EQ(tryOpen(registry, RegRoot::CurrentUser, "Software\\Locked"),
            kRegAccessDenied);
  registry.deleteKey("HKCU\\Software\\Locked");
  registry.createKey("HKCU\\Software\\Locked");
  // The new key has the old path but not the old mark, so a mark is a property of the key and goes
  // when it is deleted.
  EXPECT_EQ(tryOpen(registry, RegRoot::CurrentUser, "Software\\Locked"), kRegSuccess);
  registry.setAccess("HKCU\\Software\\Locked", KeyAccess::ReadOnly);
  EXPECT_EQ(tryOpen(registry, RegRoot::CurrentUser, "Software\\Locked", kOldMask),
            kRegAccessDenied);
  // Open lifts a mark without deleting the key: the old mask, refused just before, is granted
  // again.
  registry.setAccess("HKCU\\Software\\Locked", KeyAccess::Open);
  EXPECT_EQ(tryOpen(registry, RegRoot::CurrentUser, "Software\\Locked", kOldMask),
            kRegSuccess);
}

}  // namespace
}  // namespace quorven
