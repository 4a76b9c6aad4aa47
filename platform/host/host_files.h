// Whole-file reads for the host back end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// Reads the regular file at path into bytes; false when it cannot be read
// or holds more than limit bytes.
bool readWholeFile(const std::string& path, std::string* bytes,
                   size_t limit = SIZE_MAX);

QUORVEN_END_NAMESPACE
