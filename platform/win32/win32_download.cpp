#include "platform/win32/win32_download.h"

#include <string.h>
#include <windows.h>
#include <wininet.h>

#include "platform/files.h"
#include "platform/win32/win32_api.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    // A null handle is refused, harmlessly.
    InternetCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

void setTimeouts(HINTERNET handle) {
  DWORD milliseconds = kStallSeconds * 1000;
  // The send and receive limits have consecutive numbers: a loop over them
  // takes less room than a table.
  static_assert(INTERNET_OPTION_SEND_TIMEOUT == 5 &&
                INTERNET_OPTION_DATA_RECEIVE_TIMEOUT == 8);
  QUORVEN_API(InternetSetOption)(handle, INTERNET_OPTION_CONNECT_TIMEOUT,
                                 &milliseconds, sizeof milliseconds);
  for (DWORD option = INTERNET_OPTION_SEND_TIMEOUT;
       option <= INTERNET_OPTION_DATA_RECEIVE_TIMEOUT; ++option) {
    QUORVEN_API(InternetSetOption)(handle, option, &milliseconds,
                                   sizeof milliseconds);
  }
}

bool queryNumber(HINTERNET request, DWORD query, DWORD* number) {
  DWORD size = sizeof *number;
  DWORD index = 0;
  return QUORVEN_API(HttpQueryInfo)(request, query | HTTP_QUERY_FLAG_NUMBER,
                                    number, &size, &index) != FALSE;
}

// Reads a body that its Content-Length announced into a block of just that
// size and one byte more: the spare byte tells a longer body from a whole
// one, and takes the zero after the end of a whole one.
bool readBody(HINTERNET request, DWORD announced, ListBody* body) {
  if (announced > kMaxDownloadBytes) return false;
  body->data = static_cast<char*>(heap::allocate(announced + 1));
  if (!body->data) return false;
  size_t& size = body->size;
  while (size <= announced) {
    DWORD got = 0;
    if (!InternetReadFile(request, body->data + size,
                          static_cast<DWORD>(announced + 1 - size), &got)) {
      return false;
    }
    if (got == 0) break;
    size += got;
  }
  body->data[size < announced ? size : announced] = '\0';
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

// Sizes in characters of the pieces of a URL that an HttpTarget holds.
constexpr size_t kHostSize = INTERNET_MAX_HOST_NAME_LENGTH + 1;
constexpr size_t kCredentialSize = 260;
constexpr size_t kObjectSize = 2084;

// The pieces of an http or https URL, cut out of it. No member
// initialisers: GCC would build the zeros as an image in .data.
struct HttpTarget {
  Char host[kHostSize];
  Char user[kCredentialSize];
  Char password[kCredentialSize];
  Char object[kObjectSize];  // path and query
  INTERNET_PORT port;
  bool secure;
};

// False for schemes other than http and https, for what is no URL, and for
// a host, user name or password too long for its buffer, into which
// WinINet copies it.
bool crackHttpUrl(const Char* url, HttpTarget* target) {
  memset(target, 0, sizeof *target);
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

// Redirects are followed here, not by WinINet: Wine's follows them without
// end.
const DWORD kRequestFlags = INTERNET_FLAG_RELOAD |
                            INTERNET_FLAG_NO_CACHE_WRITE |
                            INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI |
                            INTERNET_FLAG_NO_AUTO_REDIRECT;

enum class Fetch { Failed, Whole, Redirected };

// Room for a URL, in characters: more than the pieces of an HttpTarget can
// hold.
constexpr DWORD kUrlSize = 4096;

// The addresses of a download and the pieces of the one being fetched:
// too much for the stack, in the Unicode flavours above all.
struct DownloadScratch {
  HttpTarget target;
  Char location[kUrlSize];  // the Location of a redirect
  // The address of a redirect's target, combined from the address that
  // answered and its Location; by turns, so that neither is overwritten
  // while it is read.
  Char combined[2][kUrlSize];
};

// Wine takes the send and receive limits only from connection and request
// handles, never from the session, and InternetOpenUrlA leaves no moment to
// set them on its request: with it a server that accepts and stays silent
// holds the installer for good. So the request is made step by step, and
// the limits are set on the connection and on the request, which is where
// Windows reads them too. (Wine
// connects without a limit of its own; the system gives up after about two
// minutes. Windows keeps to the connect limit.) A redirect's Location goes
// to scratch->location.
Fetch fetchHttp(HINTERNET session, const Char* url, ListBody* body,
                DownloadScratch* scratch) {
  HttpTarget& target = scratch->target;
  if (!crackHttpUrl(url, &target)) return Fetch::Failed;
  InternetHandle connection(QUORVEN_API(InternetConnect)(
      session, target.host, target.port, target.user[0] ? target.user : nullptr,
      target.password[0] ? target.password : nullptr, INTERNET_SERVICE_HTTP, 0,
      0));
  if (!connection.get()) return Fetch::Failed;
  setTimeouts(connection.get());
  DWORD flags = kRequestFlags | (target.secure ? INTERNET_FLAG_SECURE : 0);
  InternetHandle request(QUORVEN_API(HttpOpenRequest)(
      connection.get(), QUORVEN_TEXT("GET"), target.object, nullptr, nullptr,
      nullptr, flags, 0));
  if (!request.get()) return Fetch::Failed;
  setTimeouts(request.get());
  if (!QUORVEN_API(HttpSendRequest)(request.get(), nullptr, 0, nullptr, 0))
    return Fetch::Failed;
  DWORD status = 0;
  if (!queryNumber(request.get(), HTTP_QUERY_STATUS_CODE, &status))
    return Fetch::Failed;
  // The redirects that WinINet itself would follow.
  if (status == 301 || status == 302 || status == 303 || status == 307 ||
      status == 308) {
    DWORD bytes = kUrlSize * sizeof(Char);
    DWORD index = 0;
    return QUORVEN_API(HttpQueryInfo)(request.get(), HTTP_QUERY_LOCATION,
                                      scratch->location, &bytes, &index)
               ? Fetch::Redirected
               : Fetch::Failed;
  }
  if (status >= 400) return Fetch::Failed;
  // Wine's InternetReadFile ends a body cut short of its Content-Length,
  // and a chunked one cut before its terminating chunk, as it ends a whole
  // one: TRUE with nothing read, and no trace of the cut afterwards. Only
  // the Content-Length tells, so a body without one is never taken.
  DWORD announced = 0;
  if (!queryNumber(request.get(), HTTP_QUERY_CONTENT_LENGTH, &announced)) {
    return Fetch::Failed;
  }
  return readBody(request.get(), announced, body) ? Fetch::Whole
                                                  : Fetch::Failed;
}

}  // namespace

bool downloadToFile(const Char* url, const Char* path, ListBody* out) {
  InternetHandle session(QUORVEN_API(InternetOpen)(
      QUORVEN_TEXT("Quorven"), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr,
      0));
  if (!session.get()) return false;
  auto* scratch =
      static_cast<DownloadScratch*>(heap::allocate(sizeof(DownloadScratch)));
  if (!scratch) return false;
  ListBody body;
  bool whole = false;
  for (unsigned redirects = 0;; ++redirects) {
    Fetch fetch = fetchHttp(session.get(), url, &body, scratch);
    if (fetch != Fetch::Redirected) {
      whole = fetch == Fetch::Whole;
      break;
    }
    // Resolved against the address that answered, as WinINet does.
    DWORD size = kUrlSize;  // characters
    Char* next = scratch->combined[redirects & 1];
    if (redirects == kMaxRedirects ||
        !QUORVEN_API(InternetCombineUrl)(url, scratch->location, next, &size,
                                         ICU_ENCODE_SPACES_ONLY)) {
      break;
    }
    url = next;
  }
  heap::release(scratch);
  if (!whole || !writeWhole(path, body)) return false;
  out->data = body.data;
  out->size = body.size;
  body.data = nullptr;
  return true;
}

QUORVEN_END_NAMESPACE
