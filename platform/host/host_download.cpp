// Downloads of the host back end. The body is held in memory, up to
// kMaxListBytes as in the plug-in, and written only once it is complete:
// into a file without a name in the target's folder, which then takes the
// target's name as a new file. A failed download leaves no file and never
// touches what held the name before; a run killed on the way leaves
// nothing either.
#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/host/host_file_service.h"
#include "platform/host/host_files.h"
#include "platform/host/host_text.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

bool hasUrlScheme(const char* url) { return urlSchemeLength(url) != 0; }

bool isFileUrl(const char* url) { return strncasecmp(url, "file://", 7) == 0; }

// The local path that a file URL names, decoded; false for a URL that
// names another host or does not decode (a %00 in it, say).
bool fileUrlPath(const char* url, std::string* path) {
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  char* decoded = nullptr;
  bool ok = curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PATH, &decoded, CURLU_URLDECODE) ==
                CURLUE_OK;
  if (ok) *path = decoded;
  curl_free(decoded);
  curl_url_cleanup(parsed);
  return ok;
}

bool writeAll(int file, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t wrote = write(file, data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Puts the complete body at target as a new file, which has no name until
// it is whole: an O_TMPFILE file linked to the target, or, on a file system
// without O_TMPFILE, a hidden file linked to it. A link never replaces what
// holds the name already and follows no link there: a name that is taken
// fails the store and stays as it was.
bool storeBody(const std::string& target, const std::string& body) {
  size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".")
      : slash == 0               ? std::string("/")
                                 : target.substr(0, slash);
  int file = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (file >= 0) {
    const std::string source = "/proc/self/fd/" + std::to_string(file);
    const bool linked = writeAll(file, body) &&
                        linkat(AT_FDCWD, source.c_str(), AT_FDCWD,
                               target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    const bool closed = close(file) == 0;
    // Only a name that the link made is removed again.
    if (linked && !closed) unlink(target.c_str());
    return linked && closed;
  }
  std::string hidden = folder + "/.quorven-download-XXXXXX";
  file = mkostemp(&hidden[0], O_CLOEXEC);
  if (file < 0) return false;
  bool ok = writeAll(file, body);
  ok = close(file) == 0 && ok;
  ok = ok && link(hidden.c_str(), target.c_str()) == 0;
  unlink(hidden.c_str());
  return ok;
}

// The body so far; an append that would take it past kMaxListBytes fails,
// which ends the transfer, and says so.
struct Body {
  std::string data;
  bool tooLarge = false;
  bool append(const char* bytes, size_t count) {
    if (count > kMaxListBytes - data.size()) {
      tooLarge = true;
      return false;
    }
    data.append(bytes, count);
    return true;
  }
};

size_t writeBody(char* data, size_t size, size_t count, void* body) {
  return static_cast<Body*>(body)->append(data, size * count) ? size * count
                                                              : 0;
}

bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

DownloadResult failure(DownloadFailure why, long httpStatus = 0) {
  return {why, static_cast<uint16_t>(httpStatus)};
}

// Why libcurl gave up, by its result code.
DownloadFailure curlFailure(CURLcode code, const Body& body) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return DownloadFailure::NotAUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return DownloadFailure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
      return DownloadFailure::Stalled;
    case CURLE_HTTP_RETURNED_ERROR:
      return DownloadFailure::HttpStatus;
    // A body cut short of its Content-Length, or of its terminating chunk.
    case CURLE_PARTIAL_FILE:
      return DownloadFailure::CutBody;
    case CURLE_TOO_MANY_REDIRECTS:
      return DownloadFailure::TooManyRedirects;
    case CURLE_WRITE_ERROR:
      return body.tooLarge ? DownloadFailure::TooLarge
                           : DownloadFailure::NotWritten;
    case CURLE_FILE_COULDNT_READ_FILE:
    case CURLE_READ_ERROR:
      return DownloadFailure::Unreadable;
    default:
      return DownloadFailure::Other;
  }
}

DownloadResult fetchWithCurl(const char* url, Body* out,
                             long stallSeconds) {
  if (!curlReady()) return failure(DownloadFailure::Other);
  CURL* curl = curl_easy_init();
  if (!curl) return failure(DownloadFailure::Other);
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");

  curl_easy_setopt(curl, CURLOPT_URL, url);
  // file URLs are read as local files are (readLocalFile).
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quorven");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, stallSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
  // Our own servers on the loopback never go through a proxy, unless the
  // environment says which hosts bypass it.
  if (!getenv("no_proxy") && !getenv("NO_PROXY")) {
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);

  CURLcode code = curl_easy_perform(curl);
  // 0 for file://; with FAILONERROR a status of 400 or more ends the
  // transfer as an error page, not a list.
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  DownloadResult result = failure(DownloadFailure::None);
  if (code != CURLE_OK) {
    DownloadFailure why = curlFailure(code, *out);
    result = failure(why, why == DownloadFailure::HttpStatus ? status : 0);
  } else if (status >= 400) {
    result = failure(DownloadFailure::HttpStatus, status);
  } else if (status != 0) {
    // An HTTP body without a Content-Length is refused (the plug-in draws
    // the same line: Wine's WinINet hides a missing terminating chunk from
    // it).
    curl_off_t announced = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced < 0) result = failure(DownloadFailure::CutBody);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

// A local file: a regular one only, of at most kMaxListBytes.
DownloadResult readLocalFile(const std::string& path, Body* out) {
  switch (readRegularFile(path, &out->data, kMaxListBytes)) {
    case FileRead::Done:
      return failure(DownloadFailure::None);
    case FileRead::TooLarge:
      return failure(DownloadFailure::TooLarge);
    default:
      return failure(DownloadFailure::Unreadable);
  }
}

}  // namespace

DownloadResult HostFiles::download(const Char* url, const Char* path,
                                   ListBody* body) {
  if (!url || !url[0]) return failure(DownloadFailure::NotAUrl);
  if (!path || !path[0]) return failure(DownloadFailure::NotWritten);
  const std::string target = hostPath(path);
  // The URL as the host takes it: in UTF-8 from the Unicode flavours.
  const std::string address = hostText(url);
  Body fetched;
  DownloadResult result = failure(DownloadFailure::None);
  if (!hasUrlScheme(address.c_str())) {
    result = readLocalFile(hostPath(address.c_str()), &fetched);
  } else if (isFileUrl(address.c_str())) {
    std::string local;
    result = fileUrlPath(address.c_str(), &local)
                 ? readLocalFile(local, &fetched)
                 : failure(DownloadFailure::NotAUrl);
  } else {
    result = fetchWithCurl(address.c_str(), &fetched, stallSeconds_);
  }
  if (!result) return result;
  if (!storeBody(target, fetched.data)) return failure(DownloadFailure::NotWritten);
  // The check reads its copy of the body, with a zero after its end.
  if (body) {
    body->data = static_cast<char*>(heap::allocate(fetched.data.size() + 1));
    if (!body->data) {
      deleteFile(path);
      return failure(DownloadFailure::Other);
    }
    memcpy(body->data, fetched.data.c_str(), fetched.data.size() + 1);
    body->size = fetched.data.size();
  }
  downloads_.push_back(hostText(path));
  return result;
}

QUORVEN_END_NAMESPACE
