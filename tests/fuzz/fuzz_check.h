// What the fuzz targets share: a check that ends the run, so that libFuzzer
// reports the input and keeps it, as it does for a sanitizer's finding.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#define FUZZ_CHECK(condition)                                            \
  do {                                                                   \
    if (!(condition)) {                                                  \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,   \
              #condition);                                               \
      abort();                                                           \
    }                                                                    \
  } while (0)
