#include "nsis/exports.h"

QUORVEN_BEGIN_NAMESPACE

CheckOutcome callExport(CheckKind which, const CallContext& call,
                        const ExtraParameters* extra,
                        const ExportServices& services, ModuleState& module) {
  Char url[kTextSize];
  popString(call, services.memory, url);
  const InstallerState state = readInstallerState(services.memory, extra);
  const CheckRequest request = {url, state.silent, state.registryView,
                                module.lastReportedText};
  CheckOutcome outcome = runCheck(planOf(which), request, services.checks);

  if (which == CheckKind::ResetOffer) {
    if (outcome.verdict == Verdict::OfferMade) {
      pushString(call, services.memory, outcome.offer.directory);
      pushString(call, services.memory, outcome.offer.name);
    } else {
      pushString(call, services.memory, kTrueText);
    }
  } else {
    pushString(call, services.memory,
               outcome.reportsText ? outcome.text : kTrueText);
  }
  // A script tells "could not check" from "not installed" with IfErrors;
  // the strings pushed are the same. Any other outcome leaves the flag.
  if (outcome.verdict == Verdict::ListNotFetched)
    setInstallerError(services.memory, extra);
  if (outcome.reportsText) copyText(module.lastReportedText, outcome.text);
  return outcome;
}

QUORVEN_END_NAMESPACE
