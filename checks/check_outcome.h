// What a check concludes. The installer-facing layer turns it into the
// strings it pushes; tools show it as it is.
#pragma once

#include "checks/offer_url.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

enum class Verdict : uint8_t {
  ListNotFetched,   // the download failed; no registry was read
  ProductFound,     // text: the REGPATH of the first entry that matched
  RecentlyRemoved,  // the uninstall date lies within the window
  NothingFound,     // no entry matched (and no recent uninstall)
  OfferMade,        // offer: the reset list's url, split
  NoOffer,          // the reset key did not open, or its date is not older
};

// The texts that checks report.
extern const Char kNetworkErrorText[];  // "network_error"
extern const Char kDateFailedText[];    // "date failed"
// What the installer gets where a check reports no text.
extern const Char kTrueText[];  // "true"

struct CheckOutcome {
  Verdict verdict;
  // The text this check reports (the REGPATH found, "date failed",
  // "network_error" or an offer's url) when reportsText is set. A later
  // reset check shows the last such text in its tenth box.
  bool reportsText;
  Char text[kTextSize];
  SplitUrl offer;  // when verdict is OfferMade
};

QUORVEN_END_NAMESPACE
