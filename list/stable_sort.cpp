#include "list/stable_sort.h"

#include <string.h>

QUORVEN_BEGIN_NAMESPACE

void sortStable(uint32_t* items, uint32_t* scratch, size_t count,
                CompareItems compare, const void* context) {
  for (size_t width = 1; width < count; width *= 2) {
    for (size_t left = 0; left < count; left += 2 * width) {
      size_t middle = left + width < count ? left + width : count;
      size_t right = middle + width < count ? middle + width : count;
      size_t a = left;
      size_t b = middle;
      if (b == right || compare(context, items[b - 1], items[b]) <= 0) {
        memcpy(scratch + left, items + left, (right - left) * sizeof *items);
        continue;
      }
      for (size_t out = left; out < right; ++out) {
        scratch[out] =
            b == right ||
                    (a < middle && compare(context, items[a], items[b]) <= 0)
                ? items[a++]
                : items[b++];
      }
    }
    memcpy(items, scratch, count * sizeof *items);
  }
}

QUORVEN_END_NAMESPACE
