/*
 * Entries come zero-filled from calloc, and only successful allocations and non-null releases are
 * counted, so equal counters mean that no entry is outstanding.
 */
#include "platform/host/host_installer_memory.h"

#include <stdlib.h>

QUORVEN_BEGIN_NAMESPACE

void* HostInstallerMemory::allocEntry(size_t size) {
  if (failAllocations_ > 0) {
    --failAllocations_;
    return nullptr;
  }
  void* entry = calloc(1, size);
  if (entry) ++entriesAllocated_;
  return entry;
}

void HostInstallerMemory::freeEntry(void* entry) {
  if (!entry) return;
  free(entry);
  ++entriesFreed_;
}

bool HostInstallerMemory::isReadable(const void* address, size_t) {
  return address != nullptr;
}

QUORVEN_END_NAMESPACE
