// The rules of the two check lists that every check applies: their names,
// the grammar of the entry sections, the limits of the paths made from them,
// and how texts become numbers and roots. The lint takes them from here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/registry.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// The lists, as stored in the temporary directory.
extern const Char kInstallListName[];
extern const Char kResetListName[];

// The install-check list.
extern const Char kCounterSection[];
extern const Char kCounterKey[];
extern const Char kEntryWord[];
extern const Char kHistorySection[];
extern const Char kHistoryKey[];

// The keys of a check entry, by their places in kEntryKeys: the probe reads
// them in this order, and the lint knows an entry's keys from the table.
enum class EntryKey : uint8_t { Root, RegPath, RegName, RegValue };
constexpr size_t kEntryKeyCount = 4;
extern const Char* const kEntryKeys[kEntryKeyCount];
inline const Char* keyName(EntryKey key) {
  return kEntryKeys[static_cast<size_t>(key)];
}

// The reset list: one section, its keys read in the order of ResetKey.
extern const Char kResetSection[];
enum class ResetKey : uint8_t { Root, Name, Value, Date, Url };
constexpr size_t kResetKeyCount = 5;
extern const Char* const kResetKeys[kResetKeyCount];
inline const Char* keyName(ResetKey key) {
  return kResetKeys[static_cast<size_t>(key)];
}

// The uninstall key below a root, led by the backslash that joins it to a
// user hive's name. One text for both probes: the installed-software probe
// takes it from its second character (kUninstallPrefix).
// Their lengths, for the limits below. The bound of the array makes the
// prefix a constant expression for every compiler (clang wants it).
constexpr size_t kHiveUninstallInfixLength = 53;
constexpr size_t kResetKeyPrefixLength = 9;
extern const Char kHiveUninstallInfix[kHiveUninstallInfixLength + 1];
inline constexpr const Char* kUninstallPrefix = kHiveUninstallInfix + 1;
// The reset key below its root.
extern const Char kResetKeyPrefix[];
// The value of the history key that holds the date of the uninstall.
extern const Char kHistoryValueName[];

// What fits a key path of 259 characters after its prefix. A longer text
// would make a path cut to fit, which names another key: such an entry
// never matches, such a history test never fires, such a reset key counts
// as not opened.
constexpr size_t kMaxRegPathLength =
    kTextLimit - (kHiveUninstallInfixLength - 1);  // 207
constexpr size_t kMaxResetNameLength =
    kTextLimit - kResetKeyPrefixLength;  // 250
// The profile key and PATH together.
constexpr size_t kMaxHistoryPiecesLength =
    kTextLimit - kHiveUninstallInfixLength;  // 206

// The white space that parseDecimal skips, atoi's: tab to CR and space
// (not the list's ^Z, which a quoted value may hold).
inline bool isNumberBlank(uint32_t unit) {
  return unit == ' ' || (unit >= '\t' && unit <= '\r');
}

// Decimal conversion as atoi does it: leading white space, one optional
// sign, digits up to the first other character; 0 without digits. Numbers
// beyond the 32-bit range give the nearest limit.
int32_t parseDecimal(const Char* text);

// Only the exact text "HKLM" names the machine root; everything else,
// the empty text included, names the user root.
RegRoot selectRoot(const Char* rootText);

// The section of entry number (1 or more): "CHECK" and the number in
// decimal, into a buffer of kTextSize.
void formatEntrySection(Char* section, int32_t number);

// The number n when section is what formatEntrySection makes of n, in any
// letter case: "CHECK7" and "check7", not "CHECK07", "CHECK0" or a number
// beyond the 32-bit range.
bool readEntryNumber(const Char* section, int32_t* number);

QUORVEN_END_NAMESPACE
