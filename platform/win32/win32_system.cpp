#include "platform/win32/win32_backend.h"

namespace quorven {

SystemServices systemServices() {
  return {win32Files(),    win32Registry(), win32Clock(),
          win32Messages(), win32CodePage(), win32Memory()};
}

}  // namespace quorven
