// Is the date stamp in the registry value that the reset list names older
// than the list's own? Then the list's offer URL goes back to the installer.
#pragma once

#include <stddef.h>

namespace quorven {

// Reads ResetInfo, reads the stored stamp, shows its progress, deletes the
// list and sets resultFlag: 0 for an offer (resultText then holds the
// offer's url), 1 otherwise.
void probeResetOffer();

// The offer URL divided as a file path is: the part up to and including the
// last "/" or "\", and the name after it; each piece at most 255 bytes.
struct SplitUrl {
  char directory[256];
  char name[512];
};
void splitOfferUrl(const char* text, SplitUrl* parts);

// One modal message box, unless the installer runs silent.
void showDiagnostic(const char* text);

// Set by the export frame for each call: boxes are left out when the
// installer is silent.
extern bool diagnosticsSilenced;

}  // namespace quorven
