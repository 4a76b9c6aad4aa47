#include "platform/host/host_heap.h"

#include <stdlib.h>

#include "platform/heap.h"

QUORVEN_BEGIN_NAMESPACE

namespace heap {

namespace {

// The tests' view of the heap: counts for the life of the process, and the
// one failure a ScopedFailure asks for (0: none).
size_t allocations = 0;
size_t held = 0;
size_t failingAllocation = 0;

// Counts an allocation; true when it is the one that is to fail.
bool countAndFail() {
  ++allocations;
  return allocations == failingAllocation;
}

}  // namespace

void* allocate(size_t size) {
  if (countAndFail()) return nullptr;
  void* block = malloc(size ? size : 1);
  if (block) ++held;
  return block;
}

void* resize(void* block, size_t size) {
  if (!block) return allocate(size);
  if (countAndFail()) return nullptr;
  return realloc(block, size ? size : 1);
}

void release(void* block) {
  if (!block) return;
  free(block);
  --held;
}

size_t allocationsMade() { return allocations; }
size_t blocksHeld() { return held; }

ScopedFailure::ScopedFailure(size_t nth) {
  failingAllocation = nth ? allocations + nth : 0;
}

ScopedFailure::~ScopedFailure() { failingAllocation = 0; }

bool ScopedFailure::happened() const {
  return failingAllocation != 0 && allocations >= failingAllocation;
}

}  // namespace heap

QUORVEN_END_NAMESPACE
