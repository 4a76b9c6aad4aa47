#include "checks/user_profile.h"

QUORVEN_BEGIN_NAMESPACE

bool containsText(CodePage& codePage, const Char* name, const Char* needle) {
  size_t needleLength = textLength(needle);
  const Char* end = name + textLength(name);
  // A trail byte never starts a character: it is skipped with its lead byte.
  for (const Char* p = name; p < end; p += characterWidth(codePage, p, end))
    if (startsWith(p, needle, needleLength)) return true;
  return false;
}

void findUserProfileKey(const CheckServices& services, Char* profileKey) {
  profileKey[0] = 0;
  for (uint32_t index = 0;; ++index) {
    ProfileCandidateEvent candidate = {};
    candidate.index = index;
    uint32_t capacity = kTextSize;
    long result = services.registry.enumRootSubkey(RegRoot::Users, index,
                                                   candidate.name, &capacity);
    if (result != kRegSuccess) {
      ProfileEnumerationEndEvent end = {index, result};
      (void)end;
      QUORVEN_REPORT(services.events, onProfileEnumerationEnd(end));
      return;
    }
    candidate.name[kTextSize - 1] = 0;
    candidate.qualifies =
        containsText(services.codePage, candidate.name,
                     QUORVEN_TEXT("S-1-5-21-")) &&
        !containsText(services.codePage, candidate.name, QUORVEN_TEXT("Classes"));
    QUORVEN_REPORT(services.events, onProfileCandidate(candidate));
    if (candidate.qualifies) copyText(profileKey, candidate.name);
    if (index == UINT32_MAX) return;
  }
}

QUORVEN_END_NAMESPACE
