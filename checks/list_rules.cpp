#include "checks/list_rules.h"

#include "checks/check_outcome.h"

QUORVEN_BEGIN_NAMESPACE

// The fixed texts of the checks, defined in one place so that they lie
// together in the module's read-only data.
const Char kInstallListName[] = QUORVEN_TEXT("\\instpage.ini");
const Char kResetListName[] = QUORVEN_TEXT("\\resetpage.ini");
const Char kCounterSection[] = QUORVEN_TEXT("COUNTER");
const Char kCounterKey[] = QUORVEN_TEXT("NUM");
const Char kEntryWord[] = QUORVEN_TEXT("CHECK");
const Char* const kEntryKeys[kEntryKeyCount] = {
    QUORVEN_TEXT("HKEY"), QUORVEN_TEXT("REGPATH"), QUORVEN_TEXT("REGNAME"),
    QUORVEN_TEXT("REGVALUE")};
const Char kHistorySection[] = QUORVEN_TEXT("HISTORYREG");
const Char kHistoryKey[] = QUORVEN_TEXT("PATH");
const Char kResetSection[] = QUORVEN_TEXT("ResetInfo");
const Char* const kResetKeys[kResetKeyCount] = {
    QUORVEN_TEXT("Key"), QUORVEN_TEXT("name"), QUORVEN_TEXT("value"),
    QUORVEN_TEXT("date"), QUORVEN_TEXT("url")};
const Char kHiveUninstallInfix[] = QUORVEN_TEXT("\\SOFTWARE\\MicroSoft\\Windows\\CurrentVersion\\Uninstall\\");
const Char kResetKeyPrefix[] = QUORVEN_TEXT("Software\\");
const Char kHistoryValueName[] = QUORVEN_TEXT("uninstall");
const Char kNetworkErrorText[] = QUORVEN_TEXT("network_error");
const Char kDateFailedText[] = QUORVEN_TEXT("date failed");
const Char kTrueText[] = QUORVEN_TEXT("true");

static_assert(sizeof kHiveUninstallInfix / sizeof(Char) ==
              kHiveUninstallInfixLength + 1);
static_assert(sizeof kResetKeyPrefix / sizeof(Char) == kResetKeyPrefixLength + 1);

int32_t parseDecimal(const Char* text) {
  const Char* p = text;
  while (isNumberBlank(static_cast<uint32_t>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // 32-bit arithmetic: on i386 a 64-bit product costs a call's worth of code.
  const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  uint32_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    uint32_t digit = static_cast<uint32_t>(*p - '0');
    if (magnitude > (limit - digit) / 10) return negative ? INT32_MIN : INT32_MAX;
    magnitude = magnitude * 10 + digit;
  }
  return negative ? static_cast<int32_t>(0u - magnitude)
                  : static_cast<int32_t>(magnitude);
}

RegRoot selectRoot(const Char* rootText) {
  return sameText(rootText, QUORVEN_TEXT("HKLM")) ? RegRoot::LocalMachine
                                                  : RegRoot::CurrentUser;
}

void formatEntrySection(Char* section, int32_t number) {
  Char digits[12];
  int count = 0;
  uint32_t rest = static_cast<uint32_t>(number);
  do {
    digits[count++] = static_cast<Char>('0' + rest % 10);
    rest /= 10;
  } while (rest);
  copyChars(section, kEntryWord, 5);
  for (int i = 0; i < count; ++i) section[5 + i] = digits[count - 1 - i];
  section[5 + count] = 0;
}

bool readEntryNumber(const Char* section, int32_t* number) {
  for (int i = 0; i < 5; ++i)
    if (foldAsciiCase(section[i]) != foldAsciiCase(kEntryWord[i])) return false;
  const Char* digits = section + 5;
  if (*digits < '1' || *digits > '9') return false;
  uint32_t value = 0;
  for (const Char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    uint32_t digit = static_cast<uint32_t>(*p - '0');
    if (value > (INT32_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *number = static_cast<int32_t>(value);
  return true;
}

QUORVEN_END_NAMESPACE
