// A stable merge sort of 32-bit items by a comparison of the caller's. Its
// cost has a bound whatever the order of the input, which a list's author
// controls: at most n log2 n comparisons, and one per pair of runs that are
// in order already (a list's CHECK1 to CHECKn costs almost nothing).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// Negative, zero or positive as a sorts before, with or after b.
using CompareItems = int (*)(const void* context, uint32_t a, uint32_t b);

// Sorts items[0..count) in place; scratch has room for count items.
void sortStable(uint32_t* items, uint32_t* scratch, size_t count,
                CompareItems compare, const void* context);

QUORVEN_END_NAMESPACE
