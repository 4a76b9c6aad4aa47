#include "checks/installed_software.h"

#include <stdlib.h>

#include "checks/list_rules.h"
#include "list/stable_sort.h"
#include "platform/reg_key.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// A long list costs an open for each entry, the same for a key that is not
// there. The subkeys of each root's uninstall key are named once instead,
// when there are fewer of them than the list has entries: an entry's key
// exists only if the first name of its REGPATH is one of them.
// They are kept as one bit for each hash of a name, folded as the registry
// compares names; a hash that two names share costs an open, nothing more.
constexpr uint32_t kNameHashBytes = (1u << 16) / 8;

// Listing costs each root an open and a name or two before it saves any:
// a list with fewer entries opens them as they are.
constexpr size_t kEntriesWorthListing = 5;

// The hashes of each root's subkeys, by RegRoot; null where they are not
// known.
using UninstallSubkeys = const uint8_t* [2];

// Hashes the first name of path, up to a backslash, letters of either case
// alike; backslashes before it are skipped, as the registry skips empty
// names. False without a name, and for a name beyond printable ASCII: the
// registry may match other characters in ways of its own (one beyond ASCII
// with a letter of ASCII, say), and an A call makes '?' of each character
// that the code page lacks (or the letter of ASCII it looks like: ı as i,
// which can only cost an open).
bool hashFirstName(const Char* path, uint32_t* hash) {
  while (*path == '\\') ++path;
  if (!*path) return false;
  uint32_t h = 0x811C9DC5u;
  for (; *path && *path != '\\'; ++path) {
    uint32_t c = static_cast<uint32_t>(*path);
    if (c < 0x20 || c > 0x7E || c == '?') return false;
    h = (h ^ (c | 0x20)) * 0x01000193u;  // 'A' as 'a', and a few more alike
  }
  *hash = h >> 16;
  return true;
}

// The hashes of the subkeys of root's uninstall key, in bits (zeroed); none
// when the key is not there. Null when it has as many subkeys as the list
// has entries, or more, or when they cannot all be named or
// hashed. Out of line, which makes the DLL smaller.
__attribute__((noinline)) const uint8_t* listSubkeys(
    const ProbeContext& context, RegRoot root, uint32_t entries,
    uint8_t* bits) {
  RegKey key(context.services.registry, context.request.registryView);
  long opened = key.open(root, kUninstallPrefix);
  if (opened == kRegFileNotFound) return bits;
  Char name[kTextSize];
  if (opened != kRegSuccess ||
      key.subkeyName(entries - 1, name) != kRegNoMoreItems)
    return nullptr;
  for (uint32_t index = 0;; ++index) {
    long result = key.subkeyName(index, name);
    if (result == kRegNoMoreItems) return bits;
    uint32_t hash = 0;
    if (result != kRegSuccess || !hashFirstName(name, &hash)) return nullptr;
    bits[hash / 8] |= static_cast<uint8_t>(1u << hash % 8);
  }
}

// False when the entry's key is known not to be there.
bool mayExist(const UninstallSubkeys& subkeys, RegRoot root,
              const Char* regPath) {
  const uint8_t* bits = subkeys[static_cast<int>(root)];
  uint32_t hash = 0;
  // A path without a name opens the uninstall key itself.
  return !bits || !hashFirstName(regPath, &hash) ||
         (bits[hash / 8] >> hash % 8 & 1);
}

// Reads and probes one entry. An entry whose section is missing reads as
// four empty keys.
bool probeEntry(const ProbeContext& context,
                const UninstallSubkeys& subkeys, int32_t number,
                CheckOutcome* outcome) {
  const CheckList& list = context.list;
  EntryEvent entry = {};
  entry.number = number;
  formatEntrySection(entry.section, number);
  Char* const keys[kEntryKeyCount] = {entry.rootText, entry.regPath,
                                      entry.valueName, entry.expected};
  for (size_t key = 0; key < kEntryKeyCount; ++key)
    list.read(entry.section, kEntryKeys[key], keys[key]);
  entry.sectionPresent = list.reader().hasSection(entry.section);
  entry.root = selectRoot(entry.rootText);
  entry.openResult = kRegInvalidHandle;
  entry.queryResult = kRegInvalidHandle;

  entry.keyPathTooLong =
      !joinText(entry.keyPath, kUninstallPrefix, entry.regPath);
  if (!entry.keyPathTooLong) {
    RegKey key(context.services.registry, context.request.registryView);
    // A key known to be missing reads as the open would have found it.
    entry.openResult = mayExist(subkeys, entry.root, entry.regPath)
                           ? key.open(entry.root, entry.keyPath)
                           : kRegFileNotFound;
    entry.queryResult = key.readText(entry.valueName, entry.found);
    key.close();
    entry.matched = sameText(entry.found, entry.expected);
  }
  QUORVEN_REPORT(context.services.events, onEntry(entry));
  if (!entry.matched) return false;

  outcome->verdict = Verdict::ProductFound;
  reportText(outcome, entry.regPath);
  return true;
}

int compareNumbers(const void*, uint32_t a, uint32_t b) {
  return (a > b) - (a < b);
}

}  // namespace

bool probeInstalledSoftware(const ProbeContext& context,
                            CheckOutcome* outcome) {
  CheckEvents* events = context.services.events;
  (void)events;
  CounterEvent counter = {};
  context.list.read(kCounterSection, kCounterKey, counter.text);
  counter.count = parseDecimal(counter.text);
  QUORVEN_REPORT(events, onCounter(counter));
  const int32_t count = counter.count;
  if (count <= 0) return false;

  // Only the entries whose sections the list holds differ from each other:
  // every missing one reads as the same four empty keys, so a single probe
  // of that empty entry, at the first missing number, stands for them all.
  // This keeps a huge NUM as cheap as the list is long.
  const ListReader& reader = context.list.reader();
  size_t sections = reader.sectionCount();
  size_t slots = 2 * (sections ? sections : 1);
  // The numbers of the present entries, room to sort them, and the hashes
  // of the uninstall keys' subkeys.
  uint32_t* present = static_cast<uint32_t*>(
      malloc(slots * sizeof(uint32_t) + 2 * kNameHashBytes));
  UninstallSubkeys subkeys = {};
  if (!present) {  // no memory to spare: walk every number
    for (int32_t number = 1; number <= count; ++number) {
      if (probeEntry(context, subkeys, number, outcome)) return true;
      if (number == INT32_MAX) break;
    }
    return false;
  }
  size_t presentCount = 0;
  for (size_t i = 0; i < sections; ++i) {
    int32_t number = 0;
    Char formatted[kTextSize];
    if (!readEntryNumber(reader.sectionName(i), &number) || number > count)
      continue;
    // Only a section that a read of "CHECK<n>" finds is entry n.
    formatEntrySection(formatted, number);
    if (reader.hasSection(formatted))
      present[presentCount++] = static_cast<uint32_t>(number);
  }
  uint8_t* bits = reinterpret_cast<uint8_t*>(present + slots);
  memset(bits, 0, 2 * kNameHashBytes);
  for (int root = 0; root < 2 && presentCount >= kEntriesWorthListing;
       ++root, bits += kNameHashBytes) {
    subkeys[root] = listSubkeys(context, static_cast<RegRoot>(root),
                                static_cast<uint32_t>(presentCount), bits);
  }
  sortStable(present, present + sections, presentCount, compareNumbers,
             nullptr);

  bool matched = false;
  bool emptyEntryProbed = false;
  // The lowest number not yet accounted for; 0 once every number up to
  // INT32_MAX is, as a number one past it does not exist.
  int32_t next = 1;
  for (size_t i = 0; i <= presentCount && !matched; ++i) {
    bool last = i == presentCount;
    int32_t number = last ? count : static_cast<int32_t>(present[i]);
    if (!last && i > 0 && present[i] == present[i - 1]) continue;
    bool gapBefore = next != 0 && (last ? next <= count : next < number);
    if (gapBefore) {
      MissingEntriesEvent missing = {next, last ? count : number - 1};
      (void)missing;
      QUORVEN_REPORT(events, onMissingEntries(missing));
    }
    if (gapBefore && !emptyEntryProbed) {
      emptyEntryProbed = true;
      matched = probeEntry(context, subkeys, next, outcome);
      if (matched) break;
    }
    if (last) break;
    matched = probeEntry(context, subkeys, number, outcome);
    next = number == INT32_MAX ? 0 : number + 1;
  }
  free(present);
  return matched;
}

QUORVEN_END_NAMESPACE
