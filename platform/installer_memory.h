// The memory that the installer and the plug-in hand to each other.
#pragma once

#include <stddef.h>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

class InstallerMemory {
 public:
  // Stack entries: fixed, zero-filled blocks of the given size; null when
  // the allocation fails. freeEntry releases a block made by allocEntry or
  // by the installer.
  virtual void* allocEntry(size_t size) = 0;
  virtual void freeEntry(void* entry) = 0;

  // True when size bytes at address can be read. Guards what an installer
  // may or may not have passed.
  virtual bool isReadable(const void* address, size_t size) = 0;

 protected:
  ~InstallerMemory() = default;
};

QUORVEN_END_NAMESPACE
