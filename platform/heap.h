// The core's own heap: every block that the core allocates for itself (the
// list's body and index, the walk's scratch) comes from here and goes back
// here. The back end of the build defines it: the DLL over the process
// heap, the host over the C library's, with a way for tests to make an
// allocation fail (platform/host/host_heap.h).
#pragma once

#include <stddef.h>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

namespace heap {

// A block of size bytes, aligned for any scalar; null when there is no
// memory. Its bytes are not set.
void* allocate(size_t size);

// The block moved or grown to size bytes, keeping its first bytes up to the
// smaller of the two sizes; allocate(size) for a null block. Null when there
// is no memory, and then the block stays as it was, still owned by the
// caller.
void* resize(void* block, size_t size);

// Gives back a block from allocate or resize; nothing for null.
void release(void* block);

}  // namespace heap

QUORVEN_END_NAMESPACE
