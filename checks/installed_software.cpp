#include "checks/installed_software.h"

#include <stdlib.h>

#include "checks/list_rules.h"
#include "list/stable_sort.h"
#include "platform/reg_key.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// Reads and probes one entry. An entry whose section is missing reads as
// four empty keys.
bool probeEntry(const ProbeContext& context, int32_t number,
                CheckOutcome* outcome) {
  const CheckList& list = context.list;
  EntryEvent entry = {};
  entry.number = number;
  formatEntrySection(entry.section, number);
  list.read(entry.section, kRootKey, entry.rootText);
  list.read(entry.section, kRegPathKey, entry.regPath);
  list.read(entry.section, kRegNameKey, entry.valueName);
  list.read(entry.section, kRegValueKey, entry.expected);
  entry.sectionPresent = list.reader().hasSection(entry.section);
  entry.root = selectRoot(entry.rootText);
  entry.openResult = kRegInvalidHandle;
  entry.queryResult = kRegInvalidHandle;

  entry.keyPathTooLong =
      !joinText(entry.keyPath, kUninstallPrefix, entry.regPath);
  if (!entry.keyPathTooLong) {
    RegKey key(context.services.registry, context.request.registryView);
    entry.openResult = key.open(entry.root, entry.keyPath);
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
  // The numbers of the present entries, and room to sort them.
  uint32_t* present = static_cast<uint32_t*>(
      malloc(2 * (sections ? sections : 1) * sizeof(uint32_t)));
  if (!present) {  // no memory to spare: walk every number
    for (int32_t number = 1; number <= count; ++number) {
      if (probeEntry(context, number, outcome)) return true;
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
      matched = probeEntry(context, next, outcome);
      if (matched) break;
    }
    if (last) break;
    matched = probeEntry(context, number, outcome);
    next = number == INT32_MAX ? 0 : number + 1;
  }
  free(present);
  return matched;
}

QUORVEN_END_NAMESPACE
