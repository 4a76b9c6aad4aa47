#include "probes/user_profile.h"

#include <string.h>

#include "platform/platform.h"
#include "plugin/check_run.h"
#include "probes/probe_observer.h"

namespace quorven {

bool containsText(const char* name, const char* needle) {
  size_t needleLength = strlen(needle);
  for (const char* p = name; *p;) {
    if (strncmp(p, needle, needleLength) == 0) return true;
    // A trail byte never starts a character, so skip it with its lead byte.
    p += platform().isLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
  }
  return false;
}

void findUserProfileKey(char* profileKey) {
  profileKey[0] = '\0';
  for (uint32_t index = 0;; ++index) {
    char name[kTextSize] = {};
    uint32_t capacity = kTextSize;
    long result = platform().enumKey(RegRoot::Users, index, name, &capacity);
    if (result != kRegSuccess) {
      QUORVEN_OBSERVE(onProfileEnumerationEnd(index, result));
      return;
    }
    name[kTextSize - 1] = '\0';
    bool qualifies =
        containsText(name, "S-1-5-21-") && !containsText(name, "Classes");
    QUORVEN_OBSERVE(onProfileCandidate(index, name, qualifies));
    if (qualifies) copyText(profileKey, name);
  }
}

}  // namespace quorven
