// Message boxes on Windows.
#include <windows.h>

#include "platform/win32/win32_backend.h"

namespace quorven {

namespace {

class Win32Messages final : public UserMessages {
 public:
  void showMessage(const Char* text) override {
    Char caption[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, caption, MAX_PATH);
    // Older systems leave a cut path without its terminator.
    caption[MAX_PATH - 1] = 0;
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONEXCLAMATION);
  }
};

const Win32Messages messages;

}  // namespace

UserMessages& win32Messages() { return const_cast<Win32Messages&>(messages); }

}  // namespace quorven
