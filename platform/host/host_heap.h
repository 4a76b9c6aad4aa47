// The host's heap (platform/heap.h) as tests see it: it counts the blocks
// it hands out and can make one chosen allocation fail, so that a test
// can walk a failure through every allocation of a call.
#pragma once

#include <stddef.h>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

namespace heap {

// Calls of allocate and resize so far, failed ones included.
size_t allocationsMade();
// Blocks handed out and not given back.
size_t blocksHeld();

// While it lives, the allocation that is the nth from its making (1: the
// next one) fails; the others succeed. Only one lives at a time.
class ScopedFailure {
 public:
  explicit ScopedFailure(size_t nth);
  ScopedFailure(const ScopedFailure&) = delete;
  ScopedFailure& operator=(const ScopedFailure&) = delete;
  ~ScopedFailure();
  // True once the chosen allocation has come and failed.
  bool happened() const;
};

}  // namespace heap

QUORVEN_END_NAMESPACE
