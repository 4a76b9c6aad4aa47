#include "nsis/exports.h"

#include "platform/system.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

// The module's only state beyond a call. Zero at load, like every
// module-wide variable here, so that loading runs none of our code.
ModuleMemory moduleMemory;

void runFrom(CheckKind which, int32_t stringSize, void* variables,
             StackEntry** stackTop, const ExtraParameters* extra) {
  const SystemServices& system = systemServices();
  const ExportServices services = {
      system.memory,
      {system.files, system.registry, system.clock, system.messages,
       system.codePage, nullptr}};
  CallContext call = {stringSize, stackTop, variables};
  callExport(which, call, extra, services, moduleMemory);
}

}  // namespace

CheckOutcome callExport(CheckKind which, const CallContext& call,
                        const ExtraParameters* extra,
                        const ExportServices& services, ModuleMemory& memory) {
  Char url[kTextSize];
  popString(call, services.memory, url);
  const InstallerState state = readInstallerState(services.memory, extra);
  const CheckRequest request = {url, state.silent, state.registryView,
                                memory.lastReportedText};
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
  if (outcome.reportsText) copyText(memory.lastReportedText, outcome.text);
  return outcome;
}

QUORVEN_END_NAMESPACE

using quorven::CheckKind;
using quorven::ExtraParameters;
using quorven::StackEntry;

QUORVEN_EXPORT QUORVEN(void*, int32_t stringSize, void* variables,
                       StackEntry** stackTop, ExtraParameters* extra) {
  quorven::runFrom(CheckKind::InstalledSoftware, stringSize, variables, stackTop, extra);
}

QUORVEN_EXPORT QUORVEN2(void*, int32_t stringSize, void* variables,
                        StackEntry** stackTop, ExtraParameters* extra) {
  quorven::runFrom(CheckKind::LongHistory, stringSize, variables, stackTop, extra);
}

QUORVEN_EXPORT QUORVEN3(void*, int32_t stringSize, void* variables,
                        StackEntry** stackTop, ExtraParameters* extra) {
  quorven::runFrom(CheckKind::ShortHistory, stringSize, variables, stackTop, extra);
}

QUORVEN_EXPORT QUORVEN4(void*, int32_t stringSize, void* variables,
                        StackEntry** stackTop, ExtraParameters* extra) {
  quorven::runFrom(CheckKind::ResetOffer, stringSize, variables, stackTop, extra);
}
