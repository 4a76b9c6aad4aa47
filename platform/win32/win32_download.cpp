#include "platform/win32/win32_download.h"

#include <windows.h>
#include <wininet.h>

#include <stdlib.h>
#include <string.h>

namespace quorven {

namespace {

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (handle_) InternetCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

struct Body {
  char* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  ~Body() { free(data); }

  // Room for at least one more byte; false when memory runs out or the body
  // has grown beyond the limit. One byte of room past the limit tells a body
  // of just the limit from a longer one.
  bool reserve() {
    if (size < capacity) return true;
    if (capacity > kMaxDownloadBytes) return false;
    size_t grown = capacity ? capacity * 2 : 16384;
    if (grown > kMaxDownloadBytes) grown = kMaxDownloadBytes + 1;
    char* block = static_cast<char*>(realloc(data, grown));
    if (!block) return false;
    data = block;
    capacity = grown;
    return true;
  }
};

void setTimeouts(HINTERNET handle) {
  DWORD milliseconds = kStallSeconds * 1000;
  static const DWORD options[] = {
      INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
      INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
      INTERNET_OPTION_DATA_RECEIVE_TIMEOUT};
  for (DWORD option : options) {
    InternetSetOptionA(handle, option, &milliseconds, sizeof milliseconds);
  }
}

bool statusIsSuccess(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  DWORD index = 0;
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                      &status, &size, &index)) {
    return false;
  }
  return status < 400;
}

bool readBody(HINTERNET request, Body* body) {
  for (;;) {
    if (!body->reserve()) return false;
    DWORD got = 0;
    if (!InternetReadFile(request, body->data + body->size,
                          static_cast<DWORD>(body->capacity - body->size),
                          &got)) {
      return false;
    }
    if (got == 0) return true;
    body->size += got;
  }
}

bool writeWhole(const char* path, const Body& body) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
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
  DeleteFileA(path);
  return false;
}

// The pieces of an http or https URL, cut out of it. No member
// initialisers: GCC would build the zeros as an image in .data.
struct HttpTarget {
  char host[INTERNET_MAX_HOST_NAME_LENGTH + 1];
  char user[260];
  char password[260];
  char object[2084];  // path and query
  INTERNET_PORT port;
  bool secure;
};

void copyPiece(char* out, size_t outSize, const char* piece, DWORD length) {
  if (!piece || length >= outSize) length = 0;
  if (length) memcpy(out, piece, length);
  out[length] = '\0';
}

// False for schemes other than http and https, and for what is no URL.
bool crackHttpUrl(const char* url, HttpTarget* target) {
  memset(target, 0, sizeof *target);
  URL_COMPONENTSA parts = {};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = 1;
  parts.dwUserNameLength = 1;
  parts.dwPasswordLength = 1;
  parts.dwUrlPathLength = 1;
  parts.dwExtraInfoLength = 1;
  if (!InternetCrackUrlA(url, 0, 0, &parts)) return false;
  if (parts.nScheme != INTERNET_SCHEME_HTTP &&
      parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return false;
  }
  if (parts.dwHostNameLength == 0 ||
      parts.dwHostNameLength >= sizeof target->host) {
    return false;
  }
  copyPiece(target->host, sizeof target->host, parts.lpszHostName,
            parts.dwHostNameLength);
  copyPiece(target->user, sizeof target->user, parts.lpszUserName,
            parts.dwUserNameLength);
  copyPiece(target->password, sizeof target->password, parts.lpszPassword,
            parts.dwPasswordLength);
  // The object is the path with its query; a fragment is not sent.
  const char* objectStart = parts.lpszUrlPath && parts.dwUrlPathLength
                                ? parts.lpszUrlPath
                                : parts.lpszExtraInfo;
  DWORD objectLength = 0;
  if (objectStart) {
    objectLength = parts.dwUrlPathLength + parts.dwExtraInfoLength;
    const char* hash = static_cast<const char*>(memchr(objectStart, '#', objectLength));
    if (hash) objectLength = static_cast<DWORD>(hash - objectStart);
  }
  // "http://host" and "http://host?query" ask for the root.
  size_t slash = objectLength == 0 || objectStart[0] != '/' ? 1 : 0;
  if (slash + objectLength >= sizeof target->object) return false;
  target->object[0] = '/';
  copyPiece(target->object + slash, sizeof target->object - slash, objectStart,
            objectLength);
  target->port = parts.nPort;
  target->secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

const DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                            INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI;

// Wine takes the send and receive limits only from connection and request
// handles, never from the session, and InternetOpenUrlA leaves no moment to
// set them on its request: with it a server that accepts and stays silent
// holds the installer for good. So the request is made step by step. (Wine
// connects without a limit of its own; the system gives up after about two
// minutes. Windows keeps to the connect limit.)
bool fetchHttp(HINTERNET session, const HttpTarget& target, Body* body) {
  InternetHandle connection(InternetConnectA(
      session, target.host, target.port, target.user[0] ? target.user : nullptr,
      target.password[0] ? target.password : nullptr, INTERNET_SERVICE_HTTP, 0,
      0));
  if (!connection.get()) return false;
  setTimeouts(connection.get());
  DWORD flags = kRequestFlags | (target.secure ? INTERNET_FLAG_SECURE : 0);
  InternetHandle request(HttpOpenRequestA(connection.get(), "GET",
                                          target.object, nullptr, nullptr,
                                          nullptr, flags, 0));
  if (!request.get()) return false;
  setTimeouts(request.get());
  if (!HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) return false;
  if (!statusIsSuccess(request.get())) return false;
  return readBody(request.get(), body);
}

}  // namespace

bool downloadToFile(const char* url, const char* path) {
  InternetHandle session(
      InternetOpenA("Quorven", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session.get()) return false;
  setTimeouts(session.get());
  Body body;
  HttpTarget target;
  return crackHttpUrl(url, &target) && fetchHttp(session.get(), target, &body) &&
         writeWhole(path, body);
}

}  // namespace quorven
