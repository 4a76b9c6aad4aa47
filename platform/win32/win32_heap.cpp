// The core's heap on Windows: the process heap.
#include <windows.h>

#include "platform/heap.h"

QUORVEN_BEGIN_NAMESPACE

namespace heap {

void* allocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void* resize(void* block, size_t size) {
  if (!block) return allocate(size);
  return HeapReAlloc(GetProcessHeap(), 0, block, size);
}

void release(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace heap

QUORVEN_END_NAMESPACE
