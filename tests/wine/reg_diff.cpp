// Compares the host back end's in-memory registry with the system's (Wine's
// in the end-to-end tests): the same .reg files go into both, then both get
// the same table of opens, value queries and enumerations of HKEY_USERS.
//
//   reg_diff --list-users FILE
//   reg_diff [--all] USERS FIXTURE.reg...
//
// --list-users writes the names of the system's HKEY_USERS subkeys into
// FILE, one a line; run it before the fixtures are imported. The compare
// run makes those names (USERS) in the model, last first so that its own
// order has to show, loads the fixtures into it and expects the system to
// hold the same fixtures already. Every call gets buffers filled with a
// marker byte; results, types, sizes and every byte of the buffers must
// agree. --all prints every call, not just the disagreements.
// Exit status: 0 all agree; 1 a disagreement; 2 bad usage or input.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/memory_registry.h"

namespace {

using quorven::MemoryRegistry;
using quorven::RegHandle;
using quorven::RegRoot;

// Buffers start out filled with this byte, so what a call left alone can be told from what it
// wrote. written() drops a trailing run of it, which also hides data that really ends in 0xAA, but
// does so alike on both sides.
constexpr uint8_t kFill = 0xAA;
// Also serves as a handle value that no call has set; see the open() overrides and openOutcome().
constexpr uint32_t kUntouched = 0xCCCCCCCC;  // type and size before a call
constexpr uint32_t kBufferSize = 300;  // room beyond the checks' 260 bytes

// The four calls of the checks, on one of the two registries.
class Side {
 public:
  // Returns a Windows error code. The handle is stored even when the call fails: it starts as the
  // kUntouched marker, so a caller can see whether a failed open cleared it.
  virtual long open(RegRoot root, const char* path, RegHandle* key) = 0;
  // The type, data and size pointers may be null; each null goes on to the registry as null,
  // because how a call treats missing arguments is part of the comparison.
  virtual long query(RegHandle key, const char* name, uint32_t* type,
                     uint8_t* data, uint32_t* size) = 0;
  // Takes a root instead of a handle, so there is nothing to open or close. On entry size is the
  // room in name; on return it is whatever the call left there.
  virtual long enumerate(RegRoot root, uint32_t index, char* name,
                         uint32_t* size) = 0;
  virtual void close(RegHandle key) = 0;

 protected:
  // Not virtual, but protected: a side cannot be deleted through a Side pointer, only destroyed as
  // its own final type.
  ~Side() = default;
};

HKEY rootKey(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegRoot::Users: return HKEY_USERS;
  }
  return nullptr;
}

class SystemSide final : public Side {
 public:
  long open(RegRoot root, const char* path, RegHandle* key) override {
    // Preset so that a call which leaves the handle alone is told apart from one which sets it to
    // null.
    HKEY opened = reinterpret_cast<HKEY>(kUntouched);
    long result = RegOpenKeyExA(rootKey(root), path, 0, quorven::kKeyRead, &opened);
    *key = reinterpret_cast<RegHandle>(opened);
    return result;
  }
  long query(RegHandle key, const char* name, uint32_t* type, uint8_t* data,
             uint32_t* size) override {
    // DWORD and uint32_t are different types on Windows, so the caller's values go through locals.
    // They are copied in first, so a call that writes nothing hands the caller's markers back
    // unchanged.
    DWORD systemType = type ? *type : 0;
    DWORD systemSize = size ? *size : 0;
    long result = RegQueryValueExA(static_cast<HKEY>(key), name, nullptr,
                                   type ? &systemType : nullptr, data,
                                   size ? &systemSize : nullptr);
    if (type) *type = systemType;
    if (size) *size = systemSize;
    return result;
  }
  long enumerate(RegRoot root, uint32_t index, char* name,
                 uint32_t* size) override {
    // Carries the caller's capacity in and the call's answer out, also when the call fails, since
    // the size after an error is compared too.
    DWORD systemSize = *size;
    long result = RegEnumKeyExA(rootKey(root), index, name, &systemSize,
                                nullptr, nullptr, nullptr, nullptr);
    *size = systemSize;
    return result;
  }
  void close(RegHandle key) override { RegCloseKey(static_cast<HKEY>(key)); }
};

class ModelSide final : public Side {
 public:
  // Keeps only a reference, so the model must outlive this object.
  explicit ModelSide(MemoryRegistry& model) : model_(model) {}
  long open(RegRoot root, const char* path, RegHandle* key) override {
    *key = reinterpret_cast<RegHandle>(kUntouched);
    // The marker is already in *key here, as on the system side, so both sides report an untouched
    // handle in the same way.
    return model_.openKey(root, path, quorven::kKeyRead, key);
  }
  long query(RegHandle key, const char* name, uint32_t* type, uint8_t* data,
             uint32_t* size) override {
    return model_.queryValue(key, name, type, data, size);
  }
  long enumerate(RegRoot root, uint32_t index, char* name,
                 uint32_t* size) override {
    return model_.enumRootSubkey(root, index, name, size);
  }
  void close(RegHandle key) override { model_.closeKey(key); }

 private:
  MemoryRegistry& model_;
};

const char* rootName(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine: return "HKLM";
    case RegRoot::CurrentUser: return "HKCU";
    case RegRoot::Users: return "HKU";
  }
  return "?";
}

// Quotes bytes so that different data gives different text: a backslash or quote gets a backslash
// before it, and other bytes outside printable ASCII become two hex digits. The bytes 43 61 66 E9
// give "Caf\xE9", and a zero byte shows as \x00 instead of ending the text.
std::string shown(const char* text, size_t length) {
  std::string out = "\"";
  for (size_t i = 0; i < length; ++i) {
    // Where char is signed, 0xE9 would be negative, print as FFFFFFE9 and be cut off by the
    // eight-byte hex buffer.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string shown(const char* text) {
  // A null pointer prints without quotes, which keeps it apart from a name that is the text
  // (null).
  return text ? shown(text, strlen(text)) : std::string("(null)");
}

std::string number(uint32_t value) {
  // Matters for the type, which starts at the marker. Sizes start at a capacity, so an untouched
  // size prints as that capacity.
  if (value == kUntouched) return "untouched";
  return std::to_string(value);
}

// The bytes of a buffer that a call wrote: up to the last one that is not
// the marker. Two buffers agree exactly when these do.
std::string written(const uint8_t* buffer, size_t size) {
  // Scans back from the end of the buffer. If a call put "ABC" and a terminator into 300 bytes,
  // end stops at 4 and the result is "ABC\x00"; marker bytes in the middle are kept.
  size_t end = size;
  while (end > 0 && buffer[end - 1] == kFill) --end;
  // Has no quotes, so it cannot be mistaken for written data.
  if (end == 0) return "untouched";
  return shown(reinterpret_cast<const char*>(buffer), end);
}

// Makes each call on both sides, turns everything observable about it into one line of text per
// side and compares the two lines. The system's line is the reference; no expected results are
// stored in the program.
class Comparison {
 public:
  // The two sides are held by reference and must outlive the comparison.
  Comparison(Side& system, Side& model, bool all)
      : system_(system), model_(model), all_(all) {}

  // An open, and when it succeeds on both sides a read of the key's "Name"
  // value, which tells which key was opened.
  void open(RegRoot root, const char* path) {
    std::string operation = std::string("open ") + rootName(root) + " " + shown(path);
    report(operation, openOutcome(system_, root, path), openOutcome(model_, root, path));
  }

  // The value read with buffers of every size that matters: roomy, exactly
  // the data's size, one byte over and one short, none, no buffer (a size
  // query), neither buffer nor size (a type query).
  void query(RegRoot root, const char* key, const char* name) {
    std::string operation = std::string("query ") + rootName(root) + " " +
                            shown(key) + " " + shown(name);
    uint32_t type = 0;
    uint32_t size = 0;
    RegHandle handle = nullptr;
    // Without the key on the system there is nothing to compare with. That is a setup problem and
    // not a disagreement, so it is counted apart and the value's reads are skipped.
    if (system_.open(root, key, &handle) != ERROR_SUCCESS) {
      printf("reg_diff: no key %s %s on the system: fixture not imported?\n",
             rootName(root), shown(key).c_str());
      ++problems_;
      return;
    }
    // A size query on the system alone; the boundary sizes it yields are then used for both sides.
    long sized = system_.query(handle, name, &type, nullptr, &size);
    system_.close(handle);

    std::vector<uint32_t> capacities = {kBufferSize, 0};
    // The limit keeps size + 1 within the 300-byte buffer of queryOutcome(). A size of 3 gives the
    // capacities 300, 0, 3, 4 and 2. A value that is missing, or too large, is tried with 300 and
    // 0 only.
    if (sized == ERROR_SUCCESS && size < kBufferSize) {
      capacities.push_back(size);
      capacities.push_back(size + 1);
      if (size > 0) capacities.push_back(size - 1);
    }
    for (uint32_t capacity : capacities) {
      queryOnce(operation + " buffer " + std::to_string(capacity), root, key,
                name, capacity, true, true);
    }
    queryOnce(operation + " size only", root, key, name, kBufferSize, false, true);
    // A data buffer without a size is the one combination of the two that is not tried.
    queryOnce(operation + " type only", root, key, name, kBufferSize, false, false);
  }

  // The subkeys of root one by one, and past the end, with a roomy name
  // buffer and with buffers of the name's length plus one, the name's
  // length (no room for the terminator), one byte and none.
  void enumerate(RegRoot root) {
    std::vector<std::string> systemNames;
    // Each side is listed by itself up to its first error, whichever that is. The error code is
    // not lost: the loop below calls the same indexes again and compares the results.
    for (uint32_t index = 0;; ++index) {
      char name[kBufferSize];
      uint32_t size = kBufferSize;
      if (system_.enumerate(root, index, name, &size) != ERROR_SUCCESS) break;
      systemNames.emplace_back(name, size);
    }
    std::vector<std::string> modelNames;
    for (uint32_t index = 0;; ++index) {
      char name[kBufferSize];
      uint32_t size = kBufferSize;
      if (model_.enumerate(root, index, name, &size) != ERROR_SUCCESS) break;
      modelNames.emplace_back(name, size);
    }
    std::string operation = std::string("enumerate ") + rootName(root);
    // Compares the lists as a whole, so a difference in order shows in one report besides those
    // for the single indexes.
    report(operation + " names", namesOutcome(systemNames), namesOutcome(modelNames));

    uint32_t count = static_cast<uint32_t>(std::max(systemNames.size(), modelNames.size()));
    // Goes two indexes past the longer list. With 5 names on the system and 4 in the model, the
    // indexes 0 to 6 are tried, and index 4 shows the missing name.
    for (uint32_t index = 0; index < count + 2; ++index) {
      std::vector<uint32_t> capacities = {kBufferSize, 0, 1};
      // Name lengths come from the system's list, so past its end only the fixed capacities are
      // left. A listed name left room for its terminator in 300 bytes, so length + 1 fits as well.
      if (index < systemNames.size()) {
        uint32_t length = static_cast<uint32_t>(systemNames[index].size());
        capacities.push_back(length + 1);
        capacities.push_back(length);
      }
      for (uint32_t capacity : capacities) {
        report(operation + " index " + std::to_string(index) + " buffer " +
                   std::to_string(capacity),
               enumOutcome(system_, root, index, capacity),
               enumOutcome(model_, root, index, capacity));
      }
    }
  }

  // Counts reports, each of which stands for one operation tried on both sides.
  int operations() const { return operations_; }
  int differences() const { return differences_; }
  int problems() const { return problems_; }

 private:
  // The outcome of one open as text: the result code, then either a remark on the handle or what
  // the "Name" value holds. A key without that value adds the error of the read, which must agree
  // as well.
  std::string openOutcome(Side& side, RegRoot root, const char* path) {
    RegHandle key = nullptr;
    long result = side.open(root, path, &key);
    std::string outcome = std::to_string(result);
    if (result != ERROR_SUCCESS) {
      // The handle held the marker before the call, so a failing open that does not touch it gets
      // this remark too.
      if (key != nullptr) outcome += ", handle not cleared";
      return outcome;
    }
    if (key == nullptr || key == reinterpret_cast<RegHandle>(kUntouched)) {
      return outcome + ", no handle";
    }
    uint8_t buffer[kBufferSize];
    memset(buffer, kFill, sizeof buffer);
    uint32_t size = kBufferSize;
    long named = side.query(key, "Name", nullptr, buffer, &size);
    // Closed before either return below; main() checks at the end that the model has no handles
    // left open.
    side.close(key);
    if (named != ERROR_SUCCESS) return outcome + ", Name: " + std::to_string(named);
    return outcome + ", Name " + written(buffer, sizeof buffer);
  }

  std::string queryOutcome(Side& side, RegRoot root, const char* key,
                           const char* name, uint32_t capacity, bool withData,
                           bool withSize) {
    RegHandle handle = nullptr;
    // The key is opened afresh for each read, so one capacity cannot affect the next through a
    // shared handle.
    long opened = side.open(root, key, &handle);
    if (opened != ERROR_SUCCESS) return "open: " + std::to_string(opened);
    uint8_t buffer[kBufferSize];
    memset(buffer, kFill, sizeof buffer);
    uint32_t type = kUntouched;
    // Only the size tells the call how much room there is; the buffer itself stays at 300 bytes.
    uint32_t size = capacity;
    long result = side.query(handle, name, &type, withData ? buffer : nullptr,
                             withSize ? &size : nullptr);
    side.close(handle);
    // written() looks at the whole buffer, not just the first capacity bytes, so a write past the
    // stated room shows as a difference.
    return std::to_string(result) + ", type " + number(type) + ", size " +
           (withSize ? number(size) : "-") + ", data " + written(buffer, sizeof buffer);
  }

  void queryOnce(const std::string& operation, RegRoot root, const char* key,
                 const char* name, uint32_t capacity, bool withData,
                 bool withSize) {
    report(operation,
           queryOutcome(system_, root, key, name, capacity, withData, withSize),
           queryOutcome(model_, root, key, name, capacity, withData, withSize));
  }

  static std::string enumOutcome(Side& side, RegRoot root, uint32_t index,
                                 uint32_t capacity) {
    char name[kBufferSize];
    memset(name, kFill, sizeof name);
    // The name buffer is larger than the stated capacity here too, which makes bytes written
    // beyond it visible.
    uint32_t size = capacity;
    long result = side.enumerate(root, index, name, &size);
    return std::to_string(result) + ", size " + number(size) + ", name " +
           written(reinterpret_cast<const uint8_t*>(name), sizeof name);
  }

  static std::string namesOutcome(const std::vector<std::string>& names) {
    std::string outcome;
    for (const std::string& name : names) {
      // Each name adds at least its two quotes, so the outcome is empty only before the first one.
      if (!outcome.empty()) outcome += " ";
      outcome += shown(name.data(), name.size());
    }
    return outcome;
  }

  // Counts the operation and compares the two texts. Agreement is silent unless all_ is set; a
  // disagreement counts once, however many parts of the outcome differ.
  void report(const std::string& operation, const std::string& system,
              const std::string& model) {
    ++operations_;
    bool same = system == model;
    if (!same) ++differences_;
    if (same && !all_) return;
    if (same) {
      printf("same      %s: %s\n", operation.c_str(), system.c_str());
    } else {
      printf("DIFFERENT %s:\n  system %s\n  model  %s\n", operation.c_str(),
             system.c_str(), model.c_str());
    }
  }

  Side& system_;
  Side& model_;
  bool all_;
  int operations_ = 0;
  int differences_ = 0;
  // Queries skipped because the system lacks their key; if there are such, main() exits with 2.
  int problems_ = 0;
};

const char kVendor[] = "Software\\QuorvenRegDiff";
const char kRawKey[] = "Software\\QuorvenRegDiff\\Raw";

// Data that no .reg file gives (regedit ends text data with a terminator):
// written on both sides as RegSetValueExA stores them.
const struct {
  const char* name;
  uint32_t type;
  // A std::string carries its own length, so the zero inside MultiNoTerminator's three bytes
  // survives and size() counts no terminator.
  std::string data;
} kRawValues[] = {
    {"SzNoTerminator", quorven::kRegSz, "ABC"},
    {"ExpandNoTerminator", quorven::kRegExpandSz, "%TEMP%"},
    {"MultiNoTerminator", quorven::kRegMultiSz, std::string("a\0b", 3)},
    {"Sz259NoTerminator", quorven::kRegSz, std::string(259, 'n')},
    {"Sz260NoTerminator", quorven::kRegSz, std::string(260, 'n')},
    {"BinaryNoTerminator", quorven::kRegBinary, "ABC"},
    {"SzEmpty", quorven::kRegSz, ""},
};

// Stores the same values under kRawKey in both registries, creating the key on the system if
// needed. After the first failure the remaining writes are skipped, but the key is still closed.
bool writeRawValues(MemoryRegistry& model) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kRawKey, 0, nullptr, 0, KEY_SET_VALUE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool ok = true;
  for (const auto& raw : kRawValues) {
    // RegSetValueExA counts a terminator that the size left out when one
    // follows the data; a byte that is none keeps it out.
    std::string data = raw.data + "x";
    // The size is that of raw.data, not of data: for "ABC" the call gets a pointer to "ABCx" and
    // the size 3, and for SzEmpty a pointer to "x" and the size 0.
    ok = ok && RegSetValueExA(key, raw.name, 0, raw.type,
                              reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<DWORD>(raw.data.size())) == ERROR_SUCCESS;
    quorven::RegistryValue value;
    value.type = raw.type;
    value.data.assign(raw.data.begin(), raw.data.end());
    // The model takes one path that starts with the root's name, where the system call takes a
    // root handle and the path below it.
    ok = ok && model.setValue(std::string("HKEY_CURRENT_USER\\") + kRawKey,
                              raw.name, value);
  }
  RegCloseKey(key);
  return ok;
}

// Needs the fixtures on both sides and the values of writeRawValues(). A new row in these tables
// needs no expected result, but a key named in a query must exist on the system, or the run ends
// as a setup problem.
void compareAll(Comparison& compare) {
  const struct {
    RegRoot root;
    // May be null, which is one of the cases. Bytes above 0x7F are characters of code page 1252:
    // \xe9 and \xc9 are the small and capital form of one letter, so such pairs try letter case
    // beyond ASCII.
    const char* path;
  } opens[] = {
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff"},
      {RegRoot::CurrentUser, "software\\QUORVENREGDIFF"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\MixedCase\\Inner"},
      {RegRoot::CurrentUser, "SOFTWARE\\quorvenregdiff\\mixedcase\\INNER"},
      {RegRoot::CurrentUser, "\\Software\\QuorvenRegDiff"},
      {RegRoot::CurrentUser, "\\\\Software\\QuorvenRegDiff"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\\\"},
      {RegRoot::CurrentUser, "Software\\\\QuorvenRegDiff"},
      {RegRoot::CurrentUser, "Software\\\\\\QuorvenRegDiff\\MixedCase"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\MixedCase\\\\Inner\\"},
      {RegRoot::CurrentUser, ""},
      {RegRoot::CurrentUser, nullptr},
      {RegRoot::CurrentUser, "\\"},
      {RegRoot::CurrentUser, "\\\\"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\Missing"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\Missing\\Below"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\Missing\\"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDif"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiffX"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\."},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\MixedCase\\.."},
      {RegRoot::CurrentUser, " Software\\QuorvenRegDiff"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\Caf\xe9"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\CAF\xc9"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\Slash/Name"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\Slash"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\With Space "},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\With Space"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\Values\\Empty"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\\x9a\x9c\x9e"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\\x8a\x8c\x8e"},
      {RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\sOz"},
      {RegRoot::LocalMachine, "Software\\QuorvenRegDiff"},
      {RegRoot::LocalMachine, "SOFTWARE\\QuorvenRegDiff\\unicode"},
      {RegRoot::LocalMachine, "\\SOFTWARE\\QuorvenRegDiff"},
      {RegRoot::LocalMachine, "Software\\QuorvenRegDiff\\caf\xc9"},
      {RegRoot::LocalMachine, ""},
      {RegRoot::Users, "QuorvenRegDiff"},
      {RegRoot::Users, "QUORVENREGDIFF\\"},
      {RegRoot::Users, "\\QuorvenRegDiff"},
      {RegRoot::Users, "QuorvenRegDiffZ\\Sub"},
      {RegRoot::Users, "quorvenregdiffz\\\\SUB"},
      {RegRoot::Users, "QuorvenRegDiff\xe9"},
      {RegRoot::Users, "QUORVENREGDIFF\xc9"},
      {RegRoot::Users, "QuorvenRegDiff\xff"},
      {RegRoot::Users, "QuorvenRegDiff\x9f"},
      {RegRoot::Users, "QuorvenRegDiffy"},
      {RegRoot::Users, "QuorvenRegDiff\\Missing"},
      {RegRoot::Users, ""},
      {RegRoot::Users, "\\"},
  };
  for (const auto& each : opens) compare.open(each.root, each.path);

  // The longest name a key can have (255 characters), one character more,
  // and the longest path that the checks pass (259 characters).
  std::string longest = "QUORVENREGDIFF" + std::string(241, 'K');
  // 14 characters of prefix and 241 of K make 255; the next call's extra k makes 256.
  compare.open(RegRoot::Users, longest.c_str());
  compare.open(RegRoot::Users, (longest + "k").c_str());
  // kVendor has 23 characters; with the backslash and 235 of P the path has 259.
  std::string longPath = std::string(kVendor) + "\\" + std::string(235, 'P');
  compare.open(RegRoot::CurrentUser, longPath.c_str());
  // Also 259 characters, but the last P has given way to a trailing backslash, so the key's own
  // name is one shorter.
  compare.open(RegRoot::CurrentUser, (longPath.substr(0, 258) + "\\").c_str());

  // The empty name and the null pointer both stand for a key's default value. "sZ" differs from
  // "Sz" in case only, while "S" and "Sz " try whether names are matched whole. A missing value is
  // an ordinary outcome to compare, unlike a missing key.
  const char* const ansiValues[] = {
      "", nullptr, "Sz", "sZ", "EmptySz", "Quoted", "Ansi", "Expand",
      "ExpandNoTerminator", "Multi", "SzNoTerminator", "SzEmptyData", "Dword",
      "Qword", "Binary", "EmptyBinary", "None", "EmptyNone", "mixedcase",
      "Fits259", "Long260", "Missing", "S", "Sz ",
  };
  for (const char* name : ansiValues) {
    compare.query(RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\Values", name);
  }
  compare.query(RegRoot::CurrentUser, "Software\\QuorvenRegDiff\\Values\\Empty", "");
  const char* const unicodeValues[] = {
      "", "Text", "Outside", "Surrogates", "Sz", "SzNoTerminator",
      "SzTwoTerminators", "Expand", "Multi", "MultiNoTerminator", "Binary",
      "None", "Dword", "\xc9t\xe9", "\xe9t\xe9",
  };
  for (const char* name : unicodeValues) {
    compare.query(RegRoot::LocalMachine, "Software\\QuorvenRegDiff\\Unicode", name);
  }

  for (const auto& raw : kRawValues) {
    compare.query(RegRoot::CurrentUser, kRawKey, raw.name);
  }

  // HKEY_USERS is the one root whose existing subkeys the model was given, through the USERS file,
  // so its list can be compared as a whole.
  compare.enumerate(RegRoot::Users);
}

// Appends the lines that are not empty, without their line ends; a carriage return before the
// newline is dropped too. False means that the file could not be opened.
bool readLines(const char* path, std::vector<std::string>* lines) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  std::string text;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  fclose(file);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts; start then moves past the end of the text and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines->push_back(line);
    start = end + 1;
  }
  return true;
}

int listUsers(const char* path) {
  FILE* out = fopen(path, "wb");
  if (!out) {
    fprintf(stderr, "reg_diff: cannot write %s\n", path);
    return 2;
  }
  SystemSide system;
  for (uint32_t index = 0;; ++index) {
    char name[kBufferSize];
    // Set anew for each call, because the call replaces the capacity with the length of the name.
    uint32_t size = kBufferSize;
    long result = system.enumerate(RegRoot::Users, index, name, &size);
    // The only regular end of the list. Another error makes the run fail, so that a list cut short
    // is not taken for a complete one.
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) {
      fprintf(stderr, "reg_diff: enumerating HKEY_USERS: error %ld\n", result);
      fclose(out);
      return 2;
    }
    fprintf(out, "%s\n", name);
  }
  // Buffered output may reach the disk only here, so a failing close means an incomplete file.
  return fclose(out) == 0 ? 0 : 2;
}

}  // namespace

// The order of the steps matters: the model gets the user names, then the fixtures, then the raw
// values, and only then are the two registries compared.
int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--list-users") == 0) return listUsers(argv[2]);
  bool all = false;
  int first = 1;
  if (argc > 1 && strcmp(argv[1], "--all") == 0) {
    all = true;
    first = 2;
  }
  // USERS and at least one fixture are required.
  if (argc - first < 2) {
    fprintf(stderr,
            "usage: reg_diff --list-users FILE\n"
            "       reg_diff [--all] USERS FIXTURE.reg...\n");
    return 2;
  }
  if (GetACP() != 1252) {
    // The model's ANSI code page.
    fprintf(stderr, "reg_diff: the ANSI code page is %u, not 1252\n", GetACP());
    return 2;
  }

  MemoryRegistry model;
  std::vector<std::string> users;
  if (!readLines(argv[first], &users)) {
    fprintf(stderr, "reg_diff: cannot read %s\n", argv[first]);
    return 2;
  }
  // With the names A, B and C in the file, C is created first. A model that listed keys in order
  // of creation would answer C, B, A and disagree with the system.
  for (auto name = users.rbegin(); name != users.rend(); ++name) {
    model.createKey("HKEY_USERS\\" + *name);
  }
  for (int i = first + 1; i < argc; ++i) {
    std::string error;
    if (!model.loadRegFile(argv[i], &error)) {
      fprintf(stderr, "reg_diff: %s\n", error.c_str());
      return 2;
    }
  }

  // Done after the fixtures are loaded, so that none of them can replace these values in the
  // model.
  if (!writeRawValues(model)) {
    fprintf(stderr, "reg_diff: cannot write the values below HKCU\\%s\n", kRawKey);
    return 2;
  }

  // Both sides and the model are declared before the comparison that refers to them, and so
  // outlive it.
  SystemSide systemSide;
  ModelSide modelSide(model);
  Comparison compare(systemSide, modelSide, all);
  compareAll(compare);
  // Each open in the comparison is paired with a close, so a handle still counted here means that
  // the books do not balance; the run then ends without its summary.
  if (model.openHandles() != 0) {
    printf("reg_diff: the model has %zu keys left open\n", model.openHandles());
    return 2;
  }
  printf("reg_diff: code page %u, %d calls compared, %d disagreements\n",
         GetACP(), compare.operations(), compare.differences());
  // Comes before the disagreements: with queries skipped, neither 0 nor 1 would describe a
  // complete comparison.
  if (compare.problems()) return 2;
  return compare.differences() ? 1 : 0;
}
