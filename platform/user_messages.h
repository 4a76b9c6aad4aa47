// Messages to the person at the machine.
#pragma once

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

class UserMessages {
 public:
  // A modal message box: no owner, the executable's path (cut to 259
  // characters) as caption, MB_OK | MB_ICONEXCLAMATION. Returns when it is
  // dismissed.
  virtual void showMessage(const Char* text) = 0;

 protected:
  ~UserMessages() = default;
};

QUORVEN_END_NAMESPACE
