#include "probes/list_rules.h"

#include <string.h>

namespace quorven {

int32_t parseDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t magnitude = 0;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude >= limit) {
      magnitude = limit;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

RegRoot selectRoot(const char* rootText) {
  return strcmp(rootText, "HKLM") == 0 ? RegRoot::LocalMachine
                                          : RegRoot::CurrentUser;
}

}  // namespace quorven
