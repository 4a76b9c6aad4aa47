#include "platform/win32/win32_download.h"

#include <string.h>
#include <windows.h>
#include <wininet.h>

#include <new>

#include "platform/fetch_rules.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/user_agent.h"
#include "platform/win32/win32_api.h"

// QUORVEN_TEXT of a macro's expansion.
#define QUORVEN_EXPANDED_TEXT(literal) QUORVEN_TEXT(literal)

QUORVEN_BEGIN_NAMESPACE

namespace {

// Sizes in characters of the pieces of a URL that an HttpTarget holds.
constexpr size_t kHostSize = INTERNET_MAX_HOST_NAME_LENGTH + 1;
constexpr size_t kCredentialSize = 260;
constexpr size_t kObjectSize = kMaxUrlLength + 1;

// Room for a whole URL and its terminating zero, in characters. A Location
// or a combined address that does not fit is longer than any URL a
// redirect may name.
constexpr DWORD kUrlSize = kMaxUrlLength + 1;

// The pieces of an http or https URL, cut out of it.
struct HttpTarget {
  Char host[kHostSize] = {};
  Char user[kCredentialSize] = {};
  Char password[kCredentialSize] = {};
  Char object[kObjectSize] = {};  // path and query
  INTERNET_PORT port = 0;
  bool secure = false;
};

// The WinINet handles of a download, in the order it opens them.
enum HandleSlot { kSession, kConnection, kRequest, kSlotCount };

// One download, shared by the export's thread, which waits, and the worker
// thread, which fetches. It lives on the heap because the worker may
// outlast the export's wait: whichever of the two lets go of it last frees
// it.
struct DownloadJob {
  LONG owners = 2;
  // Set by the export once the deadline has passed: what the worker
  // fetches from then on is thrown away.
  LONG cancelled = 0;
  // Each open handle, so that the export can close them from its side;
  // whichever thread takes a handle out of its slot closes it.
  HINTERNET handles[kSlotCount] = {};
  // The worker's reference to this module, which keeps it loaded until the
  // worker has left it, even when NSIS frees it after the call.
  HMODULE module = nullptr;
  // What the worker fetched; the export takes it only after the worker has
  // ended.
  ListBody body;
  bool whole = false;
  // The first address, copied: the caller's may be gone while the worker
  // still runs.
  Char url[kUrlSize] = {};
  HttpTarget target;
  Char location[kUrlSize] = {};  // the Location of a redirect
  // The address of a redirect's target, combined from the address that
  // answered and its Location; by turns, so that neither is overwritten
  // while it is read.
  Char combined[2][kUrlSize] = {};
#if defined(QUORVEN_TOOL_DOWNLOADER)
  // Why the worker's fetch failed, for the tool.
  DownloadResult result = {DownloadFailure::Other, 0};
  DWORD stepStarted = 0;  // GetTickCount when the last blocking call began
#endif
};

bool isCancelled(DownloadJob* job) {
  return InterlockedCompareExchange(&job->cancelled, 0, 0) != 0;
}

void closeSlot(DownloadJob* job, int slot) {
  HINTERNET handle = static_cast<HINTERNET>(
      InterlockedExchangePointer(&job->handles[slot], nullptr));
  // A null handle is refused, harmlessly.
  InternetCloseHandle(handle);
}

void releaseJob(DownloadJob* job) {
  if (InterlockedDecrement(&job->owners) != 0) return;
  job->~DownloadJob();
  heap::release(job);
}

// A handle of the worker's, kept in its slot so that the export can close
// it when the deadline passes; closed when it goes out of scope unless that
// happened already.
class JobHandle {
 public:
  JobHandle(DownloadJob* job, HandleSlot slot, HINTERNET handle)
      : job_(job), slot_(slot), handle_(handle) {
    InterlockedExchangePointer(&job->handles[slot], handle);
    // The export may have closed the slots just before this one was filled.
    if (isCancelled(job)) closeSlot(job, slot);
  }
  JobHandle(const JobHandle&) = delete;
  JobHandle& operator=(const JobHandle&) = delete;
  ~JobHandle() { closeSlot(job_, slot_); }
  HINTERNET get() const { return handle_; }

 private:
  DownloadJob* job_;
  HandleSlot slot_;
  HINTERNET handle_;
};

// The stall limit for each step: connecting, sending, receiving.
void setTimeouts(HINTERNET handle) {
  static const DWORD kTimeoutOptions[] = {
      INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
      INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
      INTERNET_OPTION_DATA_RECEIVE_TIMEOUT};
  DWORD milliseconds = kStallSeconds * 1000;
  for (DWORD option : kTimeoutOptions) {
    QUORVEN_API(InternetSetOption)(handle, option, &milliseconds,
                                   sizeof milliseconds);
  }
}

// The header's occurrence number index as a number; false when there is
// none or it is no number.
bool queryNumber(HINTERNET request, DWORD query, DWORD index, DWORD* number) {
  DWORD size = sizeof *number;
  return QUORVEN_API(HttpQueryInfo)(request, query | HTTP_QUERY_FLAG_NUMBER,
                                    number, &size, &index) != FALSE;
}

// The header's first occurrence into value (size characters); its length in
// characters, or -1 when the answer has no such header. A value too long
// for the buffer gives size.
int queryText(HINTERNET request, DWORD query, Char* value, DWORD size) {
  DWORD bytes = size * sizeof(Char);
  DWORD index = 0;
  if (QUORVEN_API(HttpQueryInfo)(request, query, value, &bytes, &index)) {
    return static_cast<int>(bytes / sizeof(Char));
  }
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? static_cast<int>(size)
                                                     : -1;
}

// The headers that frame the body, as the rules of fetch_rules.h take them.
BodyFraming framingOf(HINTERNET request, DWORD* announced) {
  BodyFraming framing;
  DWORD second = 0;
  if (queryNumber(request, HTTP_QUERY_CONTENT_LENGTH, 0, announced)) {
    framing.contentLengths = 1;
    if (queryNumber(request, HTTP_QUERY_CONTENT_LENGTH, 1, &second)) {
      framing.contentLengths = 2;
      framing.lengthsDiffer = second != *announced;
    }
  }
  Char value[16];
  framing.transferEncoded =
      queryText(request, HTTP_QUERY_TRANSFER_ENCODING, value, 16) >= 0;
  int encoding = queryText(request, HTTP_QUERY_CONTENT_ENCODING, value, 16);
  framing.contentEncoded =
      encoding >= 0 &&
      !identityEncoding(value, static_cast<size_t>(encoding));
  return framing;
}

#if defined(QUORVEN_TOOL_DOWNLOADER)
// The reason of the last download, which downloadWithReason hands on: the
// tool makes one download at a time.
DownloadResult lastResult = {DownloadFailure::Other, 0};
Char userAgent[128] = {};

void noteFailure(DownloadJob* job, DownloadFailure why, DWORD status = 0) {
  job->result = {why, static_cast<uint16_t>(status)};
}

// True when pattern (length units, '*' for any run of them) matches all
// of host, in any letter case.
bool bypassMatches(const Char* pattern, size_t length, const Char* host) {
  if (length == 0) return *host == 0;
  if (*pattern == '*') {
    for (const Char* at = host;; ++at) {
      if (bypassMatches(pattern + 1, length - 1, at)) return true;
      if (*at == 0) return false;
    }
  }
  return *host != 0 && foldAsciiCase(*host) == foldAsciiCase(*pattern) &&
         bypassMatches(pattern + 1, length - 1, host + 1);
}

// True when the request goes to a proxy: the session has one, and the
// bypass list (ProxyOverride) names not the target host; "<local>" there
// names every host without a dot. A guess at what WinINet decided, for the
// reason alone: the proxy is its choice.
bool throughProxy(DownloadJob* job) {
  union {
    INTERNET_PROXY_INFO info;
    unsigned char bytes[2048];
  } proxy = {};
  DWORD size = sizeof proxy;
  HINTERNET session = static_cast<HINTERNET>(
      InterlockedCompareExchangePointer(&job->handles[kSession], nullptr,
                                        nullptr));
  if (!session ||
      !QUORVEN_API(InternetQueryOption)(session, INTERNET_OPTION_PROXY, &proxy,
                                        &size) ||
      proxy.info.dwAccessType != INTERNET_OPEN_TYPE_PROXY) {
    return false;
  }
  const Char* host = job->target.host;
  bool dotted = false;
  for (const Char* at = host; *at; ++at) dotted = dotted || *at == '.';
  const Char* bypass =
      reinterpret_cast<const Char*>(proxy.info.lpszProxyBypass);
  for (const Char* at = bypass; at && *at;) {
    size_t length = 0;
    while (at[length] && at[length] != ';' && at[length] != ' ' &&
           at[length] != ',') {
      ++length;
    }
    if (bypassMatches(at, length, host)) return false;
    if (!dotted && length == 7 && startsWith(at, QUORVEN_TEXT("<local>"), 7))
      return false;
    at += length;
    while (*at == ';' || *at == ' ' || *at == ',') ++at;
  }
  return true;
}

// The reason of a failed WinINet call, by its error.
void noteLastError(DownloadJob* job) {
  const DWORD error = GetLastError();
  DownloadFailure why = DownloadFailure::Other;
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:
      why = DownloadFailure::Stalled;
      break;
    case ERROR_INTERNET_INVALID_URL:
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      why = DownloadFailure::NotAUrl;
      break;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
    case ERROR_INTERNET_CANNOT_CONNECT:
      why = throughProxy(job) ? DownloadFailure::ProxyRefused
                              : DownloadFailure::NoConnection;
      break;
    // Wine reports its receive limit as a connection broken: one broken
    // after the whole stall limit without an answer is the limit's.
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
      why = GetTickCount() - job->stepStarted + 500 >= kStallSeconds * 1000
                ? DownloadFailure::Stalled
                : DownloadFailure::NoConnection;
      break;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
      why = DownloadFailure::NoConnection;
      break;
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      why = DownloadFailure::BadAnswer;
      break;
    // Windows names an issuer that no trusted root vouches for INVALID_CA;
    // Wine names it REV_FAILED, as if the revocation check had failed.
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
      why = DownloadFailure::UnknownIssuer;
      break;
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
      why = DownloadFailure::CertExpired;
      break;
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
      why = DownloadFailure::NameMismatch;
      break;
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
      why = DownloadFailure::BadCertificate;
      break;
    default:
      break;
  }
  noteFailure(job, why);
}

// A status that carries no list. WinINet reads a status line's number as
// far as its digits go ("2xx" is 2), which is no status; it takes an
// interim answer (1xx) that no final one follows for the answer: then the
// server either closed (no answer) or sent what is no answer. And it
// passes a proxy's 407 on as the answer's status.
void noteStatusFailure(DownloadJob* job, HINTERNET request, DWORD status) {
  Char text[8];
  const int length =
      queryText(request, HTTP_QUERY_STATUS_CODE, text, sizeof text / sizeof(Char));
  bool number = length == 3;
  for (int i = 0; number && i < 3; ++i) number = text[i] >= '0' && text[i] <= '9';
  DWORD waiting = 0;
  if (status == 0 || !number) {
    noteFailure(job, DownloadFailure::BadAnswer);
  } else if (status < 200) {
    const bool more = InternetQueryDataAvailable(request, &waiting, 0, 0) &&
                      waiting > 0;
    noteFailure(job, more ? DownloadFailure::BadAnswer
                          : DownloadFailure::NoConnection);
  } else if (status == 407 && throughProxy(job)) {
    noteFailure(job, DownloadFailure::ProxyRefused);
  } else {
    noteFailure(job, DownloadFailure::HttpStatus, status);
  }
}

// A body that did not arrive whole: too large to take, or cut short by the
// server, or by the stall limit.
void noteBodyFailure(DownloadJob* job, DWORD announced) {
  const bool stalled = GetLastError() == ERROR_INTERNET_TIMEOUT;
  noteFailure(job, announced > kMaxDownloadBytes ? DownloadFailure::TooLarge
                   : !job->body.data             ? DownloadFailure::Other
                   : stalled                     ? DownloadFailure::Stalled
                                                 : DownloadFailure::CutBody);
}

const Char* userAgentOf() {
  return userAgent[0] ? userAgent : QUORVEN_EXPANDED_TEXT(QUORVEN_USER_AGENT);
}
void noteStepStart(DownloadJob* job) { job->stepStarted = GetTickCount(); }

// Why the redirect from url to job->location is not followed: the last
// one allowed, a Location that does not combine with url, or a scheme
// that the rules refuse.
void noteRedirectFailure(DownloadJob* job, unsigned redirects,
                         const Char* url) {
  Char next[kUrlSize];
  DWORD size = kUrlSize;
  if (redirects == kMaxRedirects) {
    noteFailure(job, DownloadFailure::TooManyRedirects);
  } else if (!QUORVEN_API(InternetCombineUrl)(url, job->location, next, &size,
                                              ICU_ENCODE_SPACES_ONLY)) {
    noteFailure(job, DownloadFailure::BadRedirect);
  } else {
    noteFailure(job, redirectFailure(urlScheme(url), urlScheme(next)));
  }
}
#else
// The DLL reports no reasons: these are nothing there.
inline void noteStepStart(DownloadJob*) {}
inline void noteRedirectFailure(DownloadJob*, unsigned, const Char*) {}
inline void noteFailure(DownloadJob*, DownloadFailure, DWORD = 0) {}
inline void noteLastError(DownloadJob*) {}
inline void noteStatusFailure(DownloadJob*, HINTERNET, DWORD) {}
inline void noteBodyFailure(DownloadJob*, DWORD) {}
#endif

// Reads a body that its Content-Length announced into a block of just that
// size and one byte more, for the zero after its end. What the server sends
// beyond the announced size is not part of the body and is never read.
// Each read asks for what has arrived, no more: Wine's InternetReadFile
// waits for all it is asked for, even once its handle is closed, so that a
// larger read would keep the worker in WinINet past the deadline.
bool readBody(HINTERNET request, DWORD announced, ListBody* body) {
  if (announced > kMaxDownloadBytes) return false;
  body->data = static_cast<char*>(heap::allocate(announced + 1));
  if (!body->data) return false;
  size_t& size = body->size;
  while (size < announced) {
    DWORD arrived = 0;
    if (!InternetQueryDataAvailable(request, &arrived, 0, 0)) return false;
    DWORD left = static_cast<DWORD>(announced - size);
    DWORD got = 0;
    if (arrived == 0 ||
        !InternetReadFile(request, body->data + size,
                          arrived < left ? arrived : left, &got)) {
      break;
    }
    if (got == 0) break;
    size += got;
  }
  body->data[size] = '\0';
  return size == announced;
}

// A new file only: whatever holds the name already is neither replaced nor
// followed.
bool writeWhole(const Char* path, const ListBody& body) {
  HANDLE file = QUORVEN_API(CreateFile)(path, GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                        nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  size_t written = 0;
  while (written < body.size) {
    DWORD step = 0;
    if (!WriteFile(file, body.data + written,
                   static_cast<DWORD>(body.size - written), &step, nullptr) ||
        step == 0) {
      break;
    }
    written += step;
  }
  CloseHandle(file);
  if (written == body.size) return true;
  QUORVEN_API(DeleteFile)(path);
  return false;
}

// False for schemes other than http and https, for what is no URL, and for
// a host, user name or password too long for its buffer, into which
// WinINet copies it.
bool crackHttpUrl(const Char* url, HttpTarget* target) {
  new (target) HttpTarget();  // in place: too large for a temporary
  QUORVEN_API(URL_COMPONENTS) parts = {};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = target->host;
  parts.dwHostNameLength = kHostSize;
  parts.lpszUserName = target->user;
  parts.dwUserNameLength = kCredentialSize;
  parts.lpszPassword = target->password;
  parts.dwPasswordLength = kCredentialSize;
  // The path and the query stay where they are in url.
  parts.dwUrlPathLength = 1;
  parts.dwExtraInfoLength = 1;
  if (!QUORVEN_API(InternetCrackUrl)(url, 0, 0, &parts)) return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP &&
      parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return false;
  }
  if (target->host[0] == 0) return false;
  // The object is the path with its query; a fragment is not sent.
  const Char* objectStart = parts.lpszUrlPath && parts.dwUrlPathLength
                                ? parts.lpszUrlPath
                                : parts.lpszExtraInfo;
  DWORD objectLength = 0;
  if (objectStart) {
    DWORD length = parts.dwUrlPathLength + parts.dwExtraInfoLength;
    while (objectLength < length && objectStart[objectLength] != '#') {
      ++objectLength;
    }
  }
  // "http://host" and "http://host?query" ask for the root.
  size_t slash = objectLength == 0 || objectStart[0] != '/' ? 1 : 0;
  if (slash + objectLength >= kObjectSize) return false;
  target->object[0] = '/';
  copyChars(target->object + slash, objectStart, objectLength);
  target->port = parts.nPort;
  target->secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

// Redirects are followed here, by the rules of fetch_rules.h, not by
// WinINet: Wine's follows them without end, and either would follow one
// from https to http. No flag that waives a certificate check is ever set:
// a certificate that fails its check fails the download.
const DWORD kRequestFlags = INTERNET_FLAG_RELOAD |
                            INTERNET_FLAG_NO_CACHE_WRITE |
                            INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI |
                            INTERNET_FLAG_NO_AUTO_REDIRECT;

enum class Fetch { Failed, Whole, Redirected };

// Wine takes the send and receive limits only from connection and request
// handles, never from the session, and InternetOpenUrlA leaves no moment to
// set them on its request: with it a server that accepts and stays silent
// holds the installer for good. So the request is made step by step, and
// the limits are set on the connection and on the request, which is where
// Windows reads them too. (Wine connects, and shakes hands for https,
// without a limit of its own: the deadline of downloadToFile bounds those.)
// A redirect's Location goes to job->location.
Fetch fetchHttp(DownloadJob* job, HINTERNET session, const Char* url) {
  HttpTarget& target = job->target;
  if (!crackHttpUrl(url, &target)) {
    noteFailure(job, DownloadFailure::NotAUrl);
    return Fetch::Failed;
  }
  JobHandle connection(
      job, kConnection,
      QUORVEN_API(InternetConnect)(
          session, target.host, target.port,
          target.user[0] ? target.user : nullptr,
          target.password[0] ? target.password : nullptr,
          INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection.get()) {
    noteLastError(job);
    return Fetch::Failed;
  }
  setTimeouts(connection.get());
  DWORD flags = kRequestFlags | (target.secure ? INTERNET_FLAG_SECURE : 0);
  JobHandle request(job, kRequest,
                    QUORVEN_API(HttpOpenRequest)(
                        connection.get(), QUORVEN_TEXT("GET"), target.object,
                        nullptr, nullptr, nullptr, flags, 0));
  if (!request.get()) {
    noteLastError(job);
    return Fetch::Failed;
  }
  setTimeouts(request.get());
  noteStepStart(job);
  if (!QUORVEN_API(HttpSendRequest)(request.get(), nullptr, 0, nullptr, 0)) {
    noteLastError(job);
    return Fetch::Failed;
  }
  // A status that is no number is 0, which no rule takes.
  DWORD status = 0;
  if (!queryNumber(request.get(), HTTP_QUERY_STATUS_CODE, 0, &status))
    status = 0;
  switch (statusVerdict(status)) {
    case StatusVerdict::Refused:
      noteStatusFailure(job, request.get(), status);
      return Fetch::Failed;
    case StatusVerdict::Redirect: {
      int length = queryText(request.get(), HTTP_QUERY_LOCATION,
                             job->location, kUrlSize);
      if (length > 0 &&
          locationFollowed(job->location, static_cast<size_t>(length))) {
        return Fetch::Redirected;
      }
      noteFailure(job, DownloadFailure::BadRedirect);
      return Fetch::Failed;
    }
    case StatusVerdict::List:
      break;
  }
  // Wine's InternetReadFile ends a body cut short of its Content-Length,
  // and a chunked one cut before its terminating chunk, as it ends a whole
  // one: TRUE with nothing read, and no trace of the cut afterwards. Only
  // the Content-Length tells, so the rules take no body without one.
  DWORD announced = 0;
  const DownloadFailure framing = framingFailure(framingOf(request.get(), &announced));
  if (framing != DownloadFailure::None) {
    noteFailure(job, framing);
    return Fetch::Failed;
  }
  if (readBody(request.get(), announced, &job->body)) return Fetch::Whole;
  noteBodyFailure(job, announced);
  return Fetch::Failed;
}

// The whole download, on the worker thread: the first address and the
// redirects it leads to.
void runDownload(DownloadJob* job) {
  JobHandle session(job, kSession,
                    QUORVEN_API(InternetOpen)(
#if defined(QUORVEN_TOOL_DOWNLOADER)
                        userAgentOf(),
#else
                        QUORVEN_EXPANDED_TEXT(QUORVEN_USER_AGENT),
#endif
                        INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session.get()) {
    noteLastError(job);
    return;
  }
  const Char* url = job->url;
  for (unsigned redirects = 0;; ++redirects) {
    Fetch fetch = fetchHttp(job, session.get(), url);
    if (fetch != Fetch::Redirected) {
      job->whole = fetch == Fetch::Whole;
      return;
    }
    // Resolved against the address that answered, as WinINet does.
    DWORD size = kUrlSize;  // characters
    Char* next = job->combined[redirects & 1];
    if (redirects == kMaxRedirects ||
        !QUORVEN_API(InternetCombineUrl)(url, job->location, next, &size,
                                         ICU_ENCODE_SPACES_ONLY) ||
        redirectFailure(urlScheme(url), urlScheme(next)) !=
            DownloadFailure::None) {
      noteRedirectFailure(job, redirects, url);
      return;
    }
    url = next;
  }
}

DWORD WINAPI downloadWorker(void* parameter) {
  auto* job = static_cast<DownloadJob*>(parameter);
  HMODULE module = job->module;
  runDownload(job);
  releaseJob(job);
  // Drops the worker's reference to the module from the system's code, so
  // that no code of the module runs once the module may be unloaded.
  FreeLibraryAndExitThread(module, 0);
}

// How long the export waits, after closing the handles at the deadline,
// for the worker to come back out of WinINet and end.
constexpr DWORD kCancelWaitMilliseconds = 2000;

}  // namespace

// The fetch runs on a worker thread while the export waits for it at most
// kDeadlineSeconds: a blocked WinINet call cannot be bounded from inside,
// but it ends when its handle is closed from this side. The worker holds a
// reference to the module until it has ended, so that NSIS, which frees the
// plug-in after each call, cannot unload the code under a worker that
// WinINet keeps waiting even after its handles are closed (Wine finishes a
// handshake it has begun before it looks).
bool downloadToFile(const Char* url, const Char* path, ListBody* out) {
#if defined(QUORVEN_TOOL_DOWNLOADER)
  lastResult = {DownloadFailure::Other, 0};
#endif
  size_t length = textLength(url, kUrlSize);
  if (length >= kUrlSize) return false;
  void* memory = heap::allocate(sizeof(DownloadJob));
  if (!memory) return false;
  auto* job = new (memory) DownloadJob();
  copyChars(job->url, url, length);
  if (!QUORVEN_API(GetModuleHandleEx)(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
          reinterpret_cast<const Char*>(&downloadWorker), &job->module)) {
    job->owners = 1;
    releaseJob(job);
    return false;
  }
  HANDLE worker = CreateThread(nullptr, 0, downloadWorker, job, 0, nullptr);
  if (!worker) {
    FreeLibrary(job->module);
    job->owners = 1;
    releaseJob(job);
    return false;
  }
  bool ended = WaitForSingleObject(worker, kDeadlineSeconds * 1000) ==
               WAIT_OBJECT_0;
  if (!ended) {
    InterlockedExchange(&job->cancelled, 1);
    for (int slot = kSlotCount; slot-- > 0;) closeSlot(job, slot);
    WaitForSingleObject(worker, kCancelWaitMilliseconds);
  }
  CloseHandle(worker);
  // Once the worker has ended, the body is the export's alone.
  ListBody body;
  if (ended && job->whole) {
    body.data = job->body.data;
    body.size = job->body.size;
    job->body.data = nullptr;
  }
#if defined(QUORVEN_TOOL_DOWNLOADER)
  lastResult = !ended      ? DownloadResult{DownloadFailure::DeadlinePassed, 0}
               : job->whole ? DownloadResult{DownloadFailure::NotWritten, 0}
                            : job->result;
#endif
  releaseJob(job);
  if (!body.data || !writeWhole(path, body)) return false;
  out->data = body.data;
  out->size = body.size;
  body.data = nullptr;
  return true;
}

#if defined(QUORVEN_TOOL_DOWNLOADER)
DownloadResult downloadWithReason(const Char* url, const Char* path,
                                  ListBody* body) {
  if (downloadToFile(url, path, body)) return {DownloadFailure::None, 0};
  return lastResult;
}

void setDownloadUserAgent(const Char* agent) {
  const size_t length = textLength(agent, sizeof userAgent / sizeof(Char));
  if (length >= sizeof userAgent / sizeof(Char)) return;
  copyChars(userAgent, agent, length);
  userAgent[length] = 0;
}

bool writeNewFile(const Char* path, const ListBody& body) {
  return writeWhole(path, body);
}
#endif

QUORVEN_END_NAMESPACE
