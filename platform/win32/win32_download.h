// Downloads with WinINet.
#pragma once

#include <stddef.h>

#include "platform/files.h"

namespace quorven {

constexpr size_t kMaxDownloadBytes = kMaxListBytes;

// http and https URLs only; one attempt, a fresh copy (no cache), redirects
// followed. The body is read whole into memory and written to path only once
// it is complete, so a failed download leaves no file. False for every
// failure, an HTTP status of 400 or more and any other scheme included.
bool downloadToFile(const char* url, const char* path);

}  // namespace quorven
