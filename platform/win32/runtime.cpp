// The little of the C and C++ runtimes that the DLL takes for itself. It is
// linked without the MinGW start-up files, so nothing of ours, and nothing
// of theirs, runs when the module is loaded or unloaded.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <windows.h>

// The loader's entry. There is nothing to set up: every module-wide
// variable is constant-initialised.
extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}

// Reached only through an object under construction or destruction, which
// the module never calls through. Fail hard rather than pull in libstdc++.
extern "C" void __cxa_pure_virtual() { __builtin_trap(); }

extern "C" {

// The process heap through GlobalAlloc and GlobalFree, which the
// installer's stack entries need anyway. A block begins with its size, so
// that realloc needs no call of the system's own (each import costs room).
struct alignas(2 * sizeof(void*)) BlockHeader {
  size_t size;
};

void* malloc(size_t size) {
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* header = static_cast<BlockHeader*>(
      GlobalAlloc(GMEM_FIXED, sizeof(BlockHeader) + size));
  if (!header) return nullptr;
  header->size = size;
  return header + 1;
}

void free(void* block) {
  if (block) GlobalFree(static_cast<BlockHeader*>(block) - 1);
}

void* realloc(void* block, size_t size) {
  void* moved = malloc(size);
  if (moved && block) {
    size_t kept = (static_cast<BlockHeader*>(block) - 1)->size;
    memcpy(moved, block, kept < size ? kept : size);
    free(block);
  }
  return moved;
}

}  // extern "C"
