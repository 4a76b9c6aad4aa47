// Downloads with WinINet.
#pragma once

#include <stddef.h>

#include "platform/files.h"

QUORVEN_BEGIN_NAMESPACE

constexpr size_t kMaxDownloadBytes = kMaxListBytes;

// http and https URLs only; one attempt, a fresh copy (no cache), through
// the proxy that Windows is set to use, at most kMaxRedirects redirects
// followed, every answer judged by the rules of platform/fetch_rules.h, and
// all of it within kDeadlineSeconds. The body is read whole into memory and
// written to path only once all that its Content-Length announced is there,
// so a failed download leaves no file; the body then goes to *body. False
// for every failure: any answer the rules refuse, a certificate that fails
// its check, a proxy that refuses, the deadline, any other scheme.
bool downloadToFile(const Char* url, const Char* path, ListBody* body);

QUORVEN_END_NAMESPACE
