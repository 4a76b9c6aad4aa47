// The little of the C and C++ runtimes that the DLL takes for itself. It is
// linked without the MinGW start-up files, so nothing of ours, and nothing
// of theirs, runs when the module is loaded or unloaded. The core allocates
// through platform/heap.h, never through malloc and free.
#include <windows.h>

// The loader's entry. There is nothing to set up: every module-wide
// variable is constant-initialised.
extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}

// Reached only through an object under construction or destruction, which
// the module never calls through. Fail hard rather than pull in libstdc++.
extern "C" void __cxa_pure_virtual() { __builtin_trap(); }
