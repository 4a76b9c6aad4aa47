// Message boxes on Windows.
#include <windows.h>

#include "platform/win32/win32_backend.h"

namespace quorven {

namespace {}  // namespace

void Win32Messages::showMessage(const Char* text) {
  Char caption[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, caption, MAX_PATH);
  // Older systems leave a cut path without its terminator.
  caption[MAX_PATH - 1] = 0;
  MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace quorven
