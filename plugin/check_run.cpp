#include "plugin/check_run.h"

#include <string.h>

#include "checklist/fetch.h"
#include "platform/platform.h"

namespace quorven {

int32_t resultFlag;
char resultText[260];

void copyText(char* buffer, const char* text) {
  size_t length = strnlen(text, kTextSize - 1);
  memcpy(buffer, text, length);
  buffer[length] = '\0';
}

void runExport(int32_t stringSize, void* variables, StackEntry** stackTop,
               const CheckChoices& choices) {
  callContext.stringSize = stringSize;
  callContext.stackTop = stackTop;
  callContext.variables = variables;
  char url[kTextSize];
  popString(url);
  runCheck(url, choices);
}

void runCheck(const char* url, const CheckChoices& choices) {
  bool fetched =
      fetchCheckList(url, choices.listFileName, choices.diagnoseBeforeDownload);
  if (choices.diagnoseAfterDownload) choices.diagnoseAfterDownload(fetched);
  if (fetched) {
    choices.probe();
  } else {
    choices.applyFetchFailure();
  }
  deleteCheckList();
  choices.pushResult();
  resultFlag = 0;
}

}  // namespace quorven
