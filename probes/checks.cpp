#include "probes/checks.h"

#include "checklist/fetch.h"
#include "probes/installed_software.h"
#include "probes/reset_offer.h"
#include "probes/uninstall_history.h"

namespace quorven {

namespace {

const char kInstallList[] = "\\instpage.ini";
const char kResetList[] = "\\resetpage.ini";

void reportNothingFound() { resultFlag = 0; }

void reportNetworkError() {
  copyText(resultText, "network_error");
  resultFlag = 1;
}

void pushResultOrTrue() { pushString(resultFlag ? resultText : "true"); }

void runInstalledSoftware() { probeInstalledSoftware(); }

void runLongHistory() {
  if (!probeInstalledSoftware()) probeUninstallHistory(kLongHistoryWindow);
}

void runShortHistory() {
  if (!probeInstalledSoftware()) probeUninstallHistory(kShortHistoryWindow);
}

void pushOfferOrTrue() {
  if (resultFlag) {
    pushString("true");
    return;
  }
  SplitUrl parts;
  splitOfferUrl(resultText, &parts);
  showDiagnostic(parts.directory);
  showDiagnostic(parts.name);
  pushString(parts.directory);
  pushString(parts.name);
}

void showListPath() { showDiagnostic(listPath); }

void showDownloadOutcome(bool fetched) {
  showDiagnostic(fetched ? "Quorven4" : "else");
}

}  // namespace

const CheckChoices kInstalledSoftwareCheck = {
    kInstallList, reportNothingFound, runInstalledSoftware, pushResultOrTrue,
    nullptr,      nullptr};

const CheckChoices kLongHistoryCheck = {
    kInstallList, reportNetworkError, runLongHistory, pushResultOrTrue,
    nullptr,      nullptr};

const CheckChoices kShortHistoryCheck = {
    kInstallList, reportNetworkError, runShortHistory, pushResultOrTrue,
    nullptr,      nullptr};

const CheckChoices kResetOfferCheck = {
    kResetList,   reportNetworkError, probeResetOffer,    pushOfferOrTrue,
    showListPath, showDownloadOutcome};

}  // namespace quorven
