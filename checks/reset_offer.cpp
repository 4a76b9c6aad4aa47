#include "checks/reset_offer.h"

#include "checks/list_rules.h"
#include "platform/reg_key.h"

QUORVEN_BEGIN_NAMESPACE

void probeResetOffer(const ProbeContext& context, CheckOutcome* outcome) {
  const CheckServices& services = context.services;
  const Diagnostics& boxes = context.boxes;
  ResetEvent reset = {};
  const CheckList& list = context.list;
  Char* const keys[kResetKeyCount] = {reset.rootText, reset.name,
                                      reset.valueName, reset.date, reset.url};
  for (size_t key = 0; key < kResetKeyCount; ++key)
    list.read(kResetSection, kResetKeys[key], keys[key]);

  reset.root = selectRoot(reset.rootText);
  reset.openResult = kRegInvalidHandle;
  RegKey key(services.registry, context.request.registryView);
  reset.keyPathTooLong = !joinText(reset.keyPath, kResetKeyPrefix, reset.name);
  if (!reset.keyPathTooLong) reset.openResult = key.open(reset.root, reset.keyPath);
  bool opened = key.isOpen();
  reset.queryResult = key.readText(reset.valueName, reset.stored);
  key.close();

  boxes.show(reset.rootText);
  boxes.show(reset.name);
  boxes.show(reset.valueName);
  boxes.show(reset.date);
  context.list.remove();
  outcome->verdict = Verdict::NoOffer;
  if (!opened) {
    QUORVEN_REPORT(services.events, onReset(reset));
    return;
  }

  reset.storedStamp = parseDecimal(reset.stored);
  reset.listStamp = parseDecimal(reset.date);
  reset.offered = reset.storedStamp < reset.listStamp;
  QUORVEN_REPORT(services.events, onReset(reset));
  boxes.show(reset.stored);
  boxes.show(reset.date);
  if (!reset.offered) return;

  outcome->verdict = Verdict::OfferMade;
  // The ninth box, a fixed marker rather than words: the stored date is
  // older than the list's, and the boxes of the offer follow.
  boxes.show(QUORVEN_TEXT("ddddd"));
  boxes.show(context.request.earlierText);
  reportText(outcome, reset.url);
  splitOfferUrl(services.codePage, outcome->text, &outcome->offer);
  boxes.show(outcome->offer.directory);
  boxes.show(outcome->offer.name);
}

QUORVEN_END_NAMESPACE
