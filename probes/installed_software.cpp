#include "probes/installed_software.h"

#include <stdlib.h>
#include <string.h>

#include "checklist/fetch.h"
#include "checklist/list_reader.h"
#include "platform/reg_key.h"
#include "plugin/check_run.h"
#include "probes/list_rules.h"
#include "probes/probe_observer.h"

namespace quorven {

namespace {

// The uninstall key below the root: the infix without its backslash.
const char* const kUninstallPrefix = kHiveUninstallInfix + 1;
const size_t kUninstallPrefixLength = sizeof kHiveUninstallInfix - 2;

// The section of entry number: "CHECK" and the number in decimal.
void formatEntrySection(char* section, int32_t number) {
  char digits[12];
  int count = 0;
  uint32_t rest = static_cast<uint32_t>(number);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest);
  memcpy(section, "CHECK", 5);
  for (int i = 0; i < count; ++i) section[5 + i] = digits[count - 1 - i];
  section[5 + count] = '\0';
}

// Reads and probes one entry. An entry whose section is missing reads as
// four empty keys.
bool probeEntry(int32_t number) {
  char section[kTextSize] = {};
  char rootText[kTextSize] = {};
  char regPath[kTextSize] = {};
  char valueName[kTextSize] = {};
  char expected[kTextSize] = {};
  char found[kTextSize] = {};
  char keyPath[kTextSize] = {};
  formatEntrySection(section, number);
  readListKey(section, "HKEY", rootText);
  readListKey(section, "REGPATH", regPath);
  readListKey(section, "REGNAME", valueName);
  readListKey(section, "REGVALUE", expected);

  const size_t prefixLength = kUninstallPrefixLength;
  size_t pathLength = strlen(regPath);
  RegRoot root = selectRoot(rootText);
  EntryTrace trace = {number,    section,  fetchedList().hasSection(section),
                      rootText,  root,     keyPath,
                      false,     valueName, kRegInvalidHandle,
                      kRegInvalidHandle, found, expected,
                      false};
  (void)trace;
  // A key path cut to fit would name another key: such an entry never matches.
  if (prefixLength + pathLength >= kTextSize) {
    trace.keyPathTooLong = true;
    QUORVEN_OBSERVE(onEntry(trace));
    return false;
  }
  memcpy(keyPath, kUninstallPrefix, prefixLength);
  memcpy(keyPath + prefixLength, regPath, pathLength + 1);

  RegKey key;
  trace.openResult = key.open(root, keyPath);
  trace.queryResult = key.readText(valueName, found);
  key.close();
  trace.matched = strcmp(found, expected) == 0;
  QUORVEN_OBSERVE(onEntry(trace));
  if (!trace.matched) return false;

  resultFlag = 1;
  copyText(resultText, regPath);
  return true;
}

// The number n when section is what "CHECK%d" makes of n, n >= 1.
bool entryNumber(const char* section, int32_t* number) {
  static const char kWord[] = "CHECK";
  for (int i = 0; i < 5; ++i) {
    char c = section[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kWord[i]) return false;
  }
  const char* digits = section + 5;
  if (*digits < '1' || *digits > '9') return false;
  int64_t value = 0;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) return false;
  }
  *number = static_cast<int32_t>(value);
  return true;
}

int compareNumbers(const void* a, const void* b) {
  int32_t x = *static_cast<const int32_t*>(a);
  int32_t y = *static_cast<const int32_t*>(b);
  return (x > y) - (x < y);
}

}  // namespace

bool probeInstalledSoftware() {
  char counter[kTextSize] = {};
  readListKey("COUNTER", "NUM", counter);
  int32_t count = parseDecimal(counter);
  QUORVEN_OBSERVE(onCounter(counter, count));
  if (count <= 0) return false;

  // Only the entries whose sections the list holds differ from each other:
  // every missing one reads as the same four empty keys, so a single probe
  // of that empty entry, at the first missing number, stands for them all.
  // This keeps a huge NUM as cheap as the list is long.
  const ListReader& list = fetchedList();
  size_t sections = list.sectionCount();
  int32_t* present = static_cast<int32_t*>(
      malloc((sections ? sections : 1) * sizeof(int32_t)));
  if (!present) {  // no memory to spare: walk every number
    for (int32_t number = 1; number <= count; ++number) {
      if (probeEntry(number)) return true;
      if (number == INT32_MAX) break;
    }
    return false;
  }
  size_t presentCount = 0;
  for (size_t i = 0; i < sections; ++i) {
    int32_t number = 0;
    char formatted[kTextSize];
    if (!entryNumber(list.sectionName(i), &number) || number > count) continue;
    // Only a section that a read of "CHECK<n>" finds is entry n.
    formatEntrySection(formatted, number);
    if (list.hasSection(formatted)) present[presentCount++] = number;
  }
  qsort(present, presentCount, sizeof(int32_t), compareNumbers);

  bool matched = false;
  bool emptyEntryProbed = false;
  int32_t next = 1;  // the lowest number not yet accounted for
  for (size_t i = 0; i <= presentCount && !matched; ++i) {
    bool last = i == presentCount;
    int32_t number = last ? count : present[i];
    if (!last && i > 0 && number == present[i - 1]) continue;
    bool gapBefore = last ? next <= count : next < number;
    if (gapBefore) QUORVEN_OBSERVE(onMissingEntries(next, last ? count : number - 1));
    if (gapBefore && !emptyEntryProbed) {
      emptyEntryProbed = true;
      matched = probeEntry(next);
      if (matched) break;
    }
    if (last) break;
    matched = probeEntry(number);
    if (number == INT32_MAX) break;  // the last number there is: no next one
    next = number + 1;
  }
  free(present);
  return matched;
}

}  // namespace quorven
