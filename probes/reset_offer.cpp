#include "probes/reset_offer.h"

#include <string.h>

#include "checklist/fetch.h"
#include "platform/reg_key.h"
#include "plugin/check_run.h"
#include "probes/list_rules.h"
#include "probes/probe_observer.h"

namespace quorven {

bool diagnosticsSilenced;

void showDiagnostic(const char* text) {
  if (!diagnosticsSilenced) platform().showMessage(text);
}

void probeResetOffer() {
  char rootText[kTextSize] = {};
  char name[kTextSize] = {};
  char valueName[kTextSize] = {};
  char date[kTextSize] = {};
  char url[kTextSize] = {};
  char keyPath[kTextSize] = {};
  char stored[kTextSize] = {};
  readListKey("ResetInfo", "Key", rootText);
  readListKey("ResetInfo", "name", name);
  readListKey("ResetInfo", "value", valueName);
  readListKey("ResetInfo", "date", date);
  readListKey("ResetInfo", "url", url);

  static const char kPrefix[] = "Software\\";
  const size_t prefixLength = sizeof kPrefix - 1;
  size_t nameLength = strlen(name);
  RegRoot root = selectRoot(rootText);
  ResetTrace trace = {rootText, root, name, valueName, date, url, keyPath,
                      false, kRegInvalidHandle, kRegInvalidHandle, stored,
                      0, 0, false};
  (void)trace;
  RegKey key;
  // A key path cut to fit would name another key: it counts as not opened.
  if (prefixLength + nameLength < kTextSize) {
    memcpy(keyPath, kPrefix, prefixLength);
    memcpy(keyPath + prefixLength, name, nameLength + 1);
    trace.openResult = key.open(root, keyPath);
  } else {
    trace.keyPathTooLong = true;
  }
  bool opened = key.isOpen();
  trace.queryResult = key.readText(valueName, stored);
  key.close();

  showDiagnostic(rootText);
  showDiagnostic(name);
  showDiagnostic(valueName);
  showDiagnostic(date);
  deleteCheckList();
  if (!opened) {
    QUORVEN_OBSERVE(onReset(trace));
    resultFlag = 1;
    return;
  }

  int32_t storedStamp = parseDecimal(stored);
  int32_t listStamp = parseDecimal(date);
  trace.storedStamp = storedStamp;
  trace.listStamp = listStamp;
  trace.offered = storedStamp < listStamp;
  QUORVEN_OBSERVE(onReset(trace));
  showDiagnostic(stored);
  showDiagnostic(date);
  if (storedStamp < listStamp) {
    resultFlag = 0;
    showDiagnostic("ddddd");
    showDiagnostic(resultText);
    copyText(resultText, url);
  } else {
    resultFlag = 1;
  }
}

namespace {

// Copies at most limit bytes of [begin, end) into out and terminates it,
// never ending inside a double-byte character.
void copyPart(const char* begin, const char* end, size_t limit, char* out) {
  size_t length = 0;
  for (const char* p = begin; p < end;) {
    size_t width =
        platform().isLeadByte(static_cast<unsigned char>(*p)) && p + 1 < end
            ? 2
            : 1;
    if (length + width > limit) break;
    memcpy(out + length, p, width);
    length += width;
    p += width;
  }
  out[length] = '\0';
}

}  // namespace

void splitOfferUrl(const char* text, SplitUrl* parts) {
  const size_t kPartLimit = 255;
  const char* rest = text[0] && text[1] == ':' ? text + 2 : text;
  const char* end = rest + strlen(rest);
  const char* nameStart = rest;
  const char* lastDot = nullptr;
  for (const char* p = rest; p < end;) {
    if (platform().isLeadByte(static_cast<unsigned char>(*p)) && p + 1 < end) {
      p += 2;
      continue;
    }
    if (*p == '/' || *p == '\\') nameStart = p + 1;
    if (*p == '.') lastDot = p;
    ++p;
  }
  copyPart(rest, nameStart, kPartLimit, parts->directory);
  if (lastDot && lastDot >= nameStart) {
    copyPart(nameStart, lastDot, kPartLimit, parts->name);
    size_t stemLength = strlen(parts->name);
    copyPart(lastDot, end, kPartLimit, parts->name + stemLength);
  } else {
    copyPart(nameStart, end, kPartLimit, parts->name);
  }
}

}  // namespace quorven
