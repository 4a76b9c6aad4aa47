// Downloads with WinINet.
#pragma once

#include <stddef.h>

namespace quorven {

// A check list is small; a body beyond this is no check list, and a server
// that streams without end must not exhaust the installer's memory.
constexpr size_t kMaxDownloadBytes = 16u << 20;

// Seconds without any data after which a transfer is abandoned.
constexpr unsigned kStallSeconds = 30;

// http and https URLs only; one attempt, a fresh copy (no cache), at most
// kMaxRedirects redirects followed. The body is read whole into memory and
// written to path only once all that its Content-Length announced is there,
// so a failed download leaves no file. False for every failure, an HTTP
// status of 400 or more, a body without a Content-Length and any other
// scheme included.
bool downloadToFile(const char* url, const char* path);

}  // namespace quorven
