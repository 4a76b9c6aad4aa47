// The module-wide result state and the sequence that every check follows.
#pragma once

#include <stdint.h>

#include "plugin/stack.h"

namespace quorven {

// Written by the fetch-failure outcome or the probe, read by the result
// rule. resultFlag is 0 again when every call returns; resultText keeps its
// last text between calls.
extern int32_t resultFlag;
extern char resultText[260];

// What makes one export differ from the others.
struct CheckChoices {
  const char* listFileName;  // "\instpage.ini" or "\resetpage.ini"
  void (*applyFetchFailure)();
  void (*probe)();
  void (*pushResult)();
  // Optional: shown before the download starts and once its outcome is known.
  void (*diagnoseBeforeDownload)();
  void (*diagnoseAfterDownload)(bool fetched);
};

// The export frame: stores the call context, pops the URL and runs the check.
void runExport(int32_t stringSize, void* variables, StackEntry** stackTop,
               const CheckChoices& choices);

// Fetch, probe or fetch-failure outcome, deletion, push, clear.
void runCheck(const char* url, const CheckChoices& choices);

// Copies text into a 260-byte buffer, cut to 259 characters.
void copyText(char* buffer, const char* text);

}  // namespace quorven
