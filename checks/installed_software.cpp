#include "checks/installed_software.h"

#include <string.h>

#include "checks/list_rules.h"
#include "list/stable_sort.h"
#include "platform/heap.h"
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
// hashed.
const uint8_t* listSubkeys(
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

// The number of the entry that section is named for, when the walk up to
// count reads that entry.
bool entryNumberOf(const Char* section, int32_t count, int32_t* number) {
  return readEntryNumber(section, number) && *number <= count;
}

// Only a section that a read of "CHECK<n>" finds is entry n.
bool entryPresent(const ListReader& reader, int32_t number) {
  Char section[kTextSize];
  formatEntrySection(section, number);
  return reader.hasSection(section);
}

// The numbers of the entries whose sections the list holds, up to count,
// in increasing order and each once. They are sorted once when there is
// memory for it; without, each next one is found by a pass over the
// sections. Either way the walk takes a step for each section present, never
// one for each number up to NUM.
class PresentEntries {
 public:
  PresentEntries(const ListReader& reader, int32_t count)
      : reader_(reader), count_(count) {
    size_t sections = reader.sectionCount();
    if (sections == 0) return;
    // The numbers, and as much room again for sorting them.
    numbers_ = static_cast<uint32_t*>(
        heap::allocate(2 * sections * sizeof(uint32_t)));
    if (!numbers_) {
      sorted_ = false;
      return;
    }
    for (size_t i = 0; i < sections; ++i) {
      int32_t number = 0;
      if (entryNumberOf(reader.sectionName(i), count, &number) &&
          entryPresent(reader, number)) {
        numbers_[size_++] = static_cast<uint32_t>(number);
      }
    }
    sortStable(numbers_, numbers_ + sections, size_, compareNumbers, nullptr);
  }
  PresentEntries(const PresentEntries&) = delete;
  PresentEntries& operator=(const PresentEntries&) = delete;
  ~PresentEntries() { heap::release(numbers_); }

  // How many there are (a number may come twice), known only when sorted.
  bool sorted() const { return sorted_; }
  size_t size() const { return size_; }

  // The next number after those given so far; false when none is left.
  bool next(int32_t* number) {
    if (!(sorted_ ? takeSorted() : scanForNext())) return false;
    *number = last_;
    return true;
  }

 private:
  bool takeSorted() {
    while (taken_ < size_) {
      int32_t number = static_cast<int32_t>(numbers_[taken_++]);
      if (number <= last_) continue;  // the same number again
      last_ = number;
      return true;
    }
    return false;
  }

  // The smallest number above the last one given, from every section.
  bool scanForNext() {
    int32_t smallest = 0;
    for (size_t i = 0; i < reader_.sectionCount(); ++i) {
      int32_t number = 0;
      if (entryNumberOf(reader_.sectionName(i), count_, &number) &&
          number > last_ && (smallest == 0 || number < smallest) &&
          entryPresent(reader_, number)) {
        smallest = number;
      }
    }
    if (smallest == 0) return false;
    last_ = smallest;
    return true;
  }

  const ListReader& reader_;
  const int32_t count_;
  bool sorted_ = true;  // false when there was no memory to sort them
  uint32_t* numbers_ = nullptr;
  size_t size_ = 0;
  size_t taken_ = 0;
  int32_t last_ = 0;  // the last number given; 0 before the first
};

// The hashes of the subkeys of both roots' uninstall keys, when the list
// is long enough for listing them to pay.
class UninstallListing {
 public:
  UninstallListing(const ProbeContext& context, size_t entries) {
    if (entries < kEntriesWorthListing) return;
    bits_ = static_cast<uint8_t*>(heap::allocate(2 * kNameHashBytes));
    // Without memory for them, every entry is opened.
    if (!bits_) return;
    memset(bits_, 0, 2 * kNameHashBytes);
    for (int root = 0; root < 2; ++root) {
      subkeys_[root] =
          listSubkeys(context, static_cast<RegRoot>(root),
                      static_cast<uint32_t>(entries),
                      bits_ + root * kNameHashBytes);
    }
  }
  UninstallListing(const UninstallListing&) = delete;
  UninstallListing& operator=(const UninstallListing&) = delete;
  ~UninstallListing() { heap::release(bits_); }

  const UninstallSubkeys& subkeys() const { return subkeys_; }

 private:
  uint8_t* bits_ = nullptr;
  UninstallSubkeys subkeys_ = {};
};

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
  PresentEntries present(context.list.reader(), count);
  UninstallListing listing(context, present.sorted() ? present.size() : 0);
  const UninstallSubkeys& subkeys = listing.subkeys();

  bool emptyEntryProbed = false;
  // The lowest number not yet accounted for; 0 once every number up to
  // INT32_MAX is, as a number one past it does not exist.
  int32_t next = 1;
  for (;;) {
    int32_t number = 0;
    const bool more = present.next(&number);
    const int32_t gapEnd = more ? number - 1 : count;
    if (next != 0 && next <= gapEnd) {
      MissingEntriesEvent missing = {next, gapEnd};
      (void)missing;
      QUORVEN_REPORT(events, onMissingEntries(missing));
      if (!emptyEntryProbed) {
        emptyEntryProbed = true;
        if (probeEntry(context, subkeys, next, outcome)) return true;
      }
    }
    if (!more) return false;
    if (probeEntry(context, subkeys, number, outcome)) return true;
    next = number == INT32_MAX ? 0 : number + 1;
  }
}

QUORVEN_END_NAMESPACE
