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
// written to path, as a new file, only once all that its Content-Length
// announced is there, so a failed download leaves no file; the body then
// goes to *body. A name at path that is taken already fails it. False for
// every failure: any answer the rules refuse, a certificate that fails its
// check, a proxy that refuses, the deadline, any other scheme.
bool downloadToFile(const Char* url, const Char* path, ListBody* body);

#if defined(QUORVEN_TOOL_DOWNLOADER)
// The build of the list authors' tool on Windows, which fetches as the DLL
// does and also says why a download failed. The DLL is built without it:
// its code stays as it is, and it grows by no byte for the reasons.

// The same download, with the reason of a failure as the host back end
// names it (platform/files.h).
DownloadResult downloadWithReason(const Char* url, const Char* path,
                                  ListBody* body);

// The User-Agent of every download from now on; the tool sends the one of
// the flavour it runs as. Until set, the build's own.
void setDownloadUserAgent(const Char* userAgent);

// A new file at path with the bytes of body, as a download stores it: a
// name that is taken already is neither replaced nor followed.
bool writeNewFile(const Char* path, const ListBody& body);
#endif

QUORVEN_END_NAMESPACE
