// The rules of a reset list: [ResetInfo] and its five keys.
#include "platform/host/calendar.h"
#include "tools/cli.h"
#include "tools/lint_list.h"

namespace quorven::tool::QUORVEN_TOOL_CORE {

namespace {

// What a missing key of [ResetInfo] reads as, by ResetKey.
const char* const kMissingResetKey[kResetKeyCount] = {
    "it reads as empty, which selects HKEY_CURRENT_USER",
    "it reads as empty, so the key read is Software\\ itself",
    "it reads as empty, so the key's default value is read",
    "it reads as 0, so no offer is made unless the stored text is negative",
    "it reads as empty, so an offer hands back two empty strings",
};

}  // namespace

// Works from the single section kept for the Reset role. Presence of the keys is checked first,
// and the later blocks skip a key that is absent, so a missing key is reported once and not again
// as a bad value.
void ListLinter::lintResetList() {
  const SectionBlock* info = lines_.section(SectionRole::Reset);
  if (!info) {
    warn({1, 1}, Rule::NoResetSection,
         "the list has no [ResetInfo] section: every key reads as empty");
    // Even without [ResetInfo] the sections of the other kind are reported before the early
    // return.
    lintCommon(SectionRole::Reset);
    return;
  }
  // The same index picks the key's fact, its name in kResetKeys and its text in kMissingResetKey,
  // so all three must keep the order of ResetKey.
  for (size_t key = 0; key < kResetKeyCount; ++key)
    if (!firstKey(*info, key))
      warn(info->at(), Rule::ResetKeyMissing,
           "[ResetInfo] has no " + hostText(kResetKeys[key]) + ": " +
               kMissingResetKey[key]);
  // The check keeps the name whole or not at all: LongResetName warns of it.
  checkKeys(*info, static_cast<size_t>(ResetKey::Name));
  checkRoot(*info, static_cast<size_t>(ResetKey::Root));

  // The length compared is the one from before the cut. A read value would be no use here, as it
  // never exceeds the buffer.
  if (const KeyFact* name = firstKey(*info, ResetKey::Name);
      name && name->valueLength > kMaxResetNameLength)
    warn(name->valueAt(), Rule::LongResetName,
         "name has " + std::to_string(name->valueLength) + " characters: " +
             hostText(kResetKeyPrefix) + " and name exceed " +
             std::to_string(kTextLimit) +
             " characters, so the key counts as not opened and "
             "the check gives \"true\"");
  // At most one date warning is given. A reason from whyNoDay wins; only a text it accepts is
  // tested for the YYYYMMDD form, and that warning adds the number the text reads as.
  if (const KeyFact* date = firstKey(*info, ResetKey::Date)) {
    const CoreString value = read(kResetSection, keyName(ResetKey::Date));
    const std::string text = hostText(value.c_str());
    const std::string why = whyNoDay(text);
    if (!why.empty())
      warn(date->valueAt(), Rule::BadDate,
           "date " + quoted(text) + " is no calendar date: " + why);
    else if (!isDateStamp(text))
      warn(date->valueAt(), Rule::BadDate,
           "date " + quoted(text) + " is not a YYYYMMDD number: it reads as " +
               std::to_string(parseDecimal(value.c_str())));
  }
  // The first case that fits decides. "setup.exe" has no slash of either kind and is passed whole
  // as the name, "a\b.exe" is split at the backslash, "a/b/" leaves an empty name, and "a/b.exe"
  // gives no warning. Testing for empty first is also what makes back() valid further down.
  if (const KeyFact* url = firstKey(*info, ResetKey::Url)) {
    const CoreString value = read(kResetSection, keyName(ResetKey::Url));
    const std::string shown = quoted(hostText(value.c_str()));
    if (value.empty())
      warn(url->valueAt(), Rule::BadUrl,
           "url is empty: an offer hands back two empty strings");
    else if (value.find('/') == CoreString::npos)
      warn(url->valueAt(), Rule::BadUrl,
           "url " + shown + " has no \"/\": " +
               (value.find('\\') == CoreString::npos
                    ? "the installer gets it whole as the name and "
                      "an empty directory part"
                    : "it is split at its last \"\\\""));
    else if (value.back() == '/')
      warn(url->valueAt(), Rule::BadUrl,
           "url " + shown + " ends in \"/\": the name handed back is empty");
  }
  lintCommon(SectionRole::Reset);
}

}  // namespace quorven::tool::QUORVEN_TOOL_CORE
