// Stack entries and the readability of what the installer passed, on
// Windows.
#include <stdint.h>
#include <windows.h>

#include "platform/win32/win32_backend.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

bool readableProtection(DWORD protect) {
  if (protect & (PAGE_GUARD | PAGE_NOACCESS)) return false;
  const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                         PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                         PAGE_EXECUTE_WRITECOPY;
  return (protect & readable) != 0;
}

}  // namespace

void* Win32Memory::allocEntry(size_t size) {
  return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
}

void Win32Memory::freeEntry(void* entry) { GlobalFree(entry); }

bool Win32Memory::isReadable(const void* address, size_t size) {
  if (!address) return false;
  uintptr_t start = reinterpret_cast<uintptr_t>(address);
  if (size == 0) return true;
  if (start + size < start) return false;  // wraps around the address space
  uintptr_t end = start + size;
  uintptr_t at = start;
  while (at < end) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) !=
        sizeof info) {
      return false;
    }
    if (info.State != MEM_COMMIT || !readableProtection(info.Protect)) {
      return false;
    }
    uintptr_t regionEnd =
        reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    if (regionEnd <= at) return false;
    at = regionEnd;
  }
  return true;
}

QUORVEN_END_NAMESPACE
