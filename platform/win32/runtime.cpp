// The little of the C and C++ runtimes that the DLL takes for itself. It is
// linked without the MinGW start-up files, so nothing of ours, and nothing
// of theirs, runs when the module is loaded or unloaded.
#include <stddef.h>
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

// The process heap through the functions that the installer's stack
// entries need anyway. A fixed block's handle is its address.
void* malloc(size_t size) { return GlobalAlloc(GMEM_FIXED, size); }
void* realloc(void* block, size_t size) {
  return block ? GlobalReAlloc(block, size, GMEM_MOVEABLE)
               : GlobalAlloc(GMEM_FIXED, size);
}
void free(void* block) {
  if (block) GlobalFree(block);
}

}  // extern "C"
