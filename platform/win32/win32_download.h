// Downloads with WinINet.
#pragma once

#include <stddef.h>

#include "platform/files.h"

QUORVEN_BEGIN_NAMESPACE

constexpr size_t kMaxDownloadBytes = kMaxListBytes;

// http and https URLs only; one attempt, a fresh copy (no cache), at most
// kMaxRedirects redirects followed. The body is read whole into memory and
// written to path, as a new file, only once all that its Content-Length
// announced is there, so a failed download leaves no file; the body then
// goes to *body. A name at path that is taken already fails it. False
// for every failure, an HTTP status of 400 or more, a body without a
// Content-Length and any other scheme included.
bool downloadToFile(const Char* url, const Char* path, ListBody* body);

QUORVEN_END_NAMESPACE
