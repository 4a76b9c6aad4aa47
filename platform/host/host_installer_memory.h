// The InstallerMemory of the host back end: stack entries from the C
// library's heap, counted, and made to fail on request.
#pragma once

#include <stddef.h>

#include "platform/installer_memory.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

class HostInstallerMemory final : public InstallerMemory {
 public:
  // Stack entries made and released through allocEntry/freeEntry.
  size_t entriesAllocated() const { return entriesAllocated_; }
  size_t entriesFreed() const { return entriesFreed_; }
  // Makes the next n allocations fail.
  void failNextAllocations(size_t n) { failAllocations_ = n; }

  void* allocEntry(size_t size) override;
  void freeEntry(void* entry) override;
  // The host cannot tell: only a null address is unreadable.
  bool isReadable(const void* address, size_t size) override;

 private:
  size_t entriesAllocated_ = 0;
  size_t entriesFreed_ = 0;
  size_t failAllocations_ = 0;
};

QUORVEN_END_NAMESPACE
