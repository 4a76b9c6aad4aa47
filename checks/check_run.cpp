#include "checks/check_run.h"

QUORVEN_BEGIN_NAMESPACE

void Diagnostics::show(const Char* text) const {
  if (!silent_) messages_.showMessage(text);
}

void reportText(CheckOutcome* outcome, const Char* text) {
  outcome->reportsText = true;
  copyText(outcome->text, text);
}

CheckOutcome runCheck(const CheckPlan& plan, const CheckRequest& request,
                      const CheckServices& services) {
  CheckOutcome outcome = {};
  Diagnostics boxes(services.messages, request.silent);
  CheckList list(services.files, services.codePage);
  bool composed = list.composePath(plan.listFileName);
  const bool showsProgress = plan.progress == ProgressBoxes::Shown;
  if (showsProgress) boxes.show(list.path());
  const DownloadResult download = list.download(request.url);
  const bool fetched = static_cast<bool>(download);
  // The second box says whether the list arrived: "Quorven4", the name of
  // the check that shows these boxes, when it did; "else" when it did not.
  if (showsProgress)
    boxes.show(fetched ? QUORVEN_TEXT("Quorven4") : QUORVEN_TEXT("else"));
#if !defined(QUORVEN_WITHOUT_EVENTS)
  if (services.events) {
    ListFetchEvent event = {};
    copyText(event.listPath, list.path());
    event.fetched = fetched;
    event.failure = fetched             ? FetchFailure::None
                    : !composed         ? FetchFailure::NoListPath
                    : request.url[0] == 0 ? FetchFailure::NoUrl
                                        : FetchFailure::Download;
    if (event.failure == FetchFailure::Download) event.download = download;
    services.events->onListFetch(event);
  }
#else
  (void)composed;
#endif
  if (fetched) {
    ProbeContext context = {plan, request, services, list, boxes};
    plan.probe(context, &outcome);
  } else {
    outcome.verdict = Verdict::ListNotFetched;
    if (plan.onFetchFailure == FetchFailureText::NetworkError)
      reportText(&outcome, kNetworkErrorText);
  }
  list.remove();
  return outcome;
}

QUORVEN_END_NAMESPACE
