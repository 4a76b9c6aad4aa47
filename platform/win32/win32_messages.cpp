// Message boxes on Windows.
#include <windows.h>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_backend.h"

QUORVEN_BEGIN_NAMESPACE

void Win32Messages::showMessage(const Char* text) {
  Char caption[MAX_PATH];
  // A failed call leaves the empty caption; older systems leave a cut path
  // without its terminator.
  caption[0] = 0;
  QUORVEN_API(GetModuleFileName)(nullptr, caption, MAX_PATH);
  caption[MAX_PATH - 1] = 0;
  QUORVEN_API(MessageBox)(nullptr, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

QUORVEN_END_NAMESPACE
