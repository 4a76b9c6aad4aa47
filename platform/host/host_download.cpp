// Downloads of the host back end. The body goes to a hidden file beside the
// target and is renamed into place only once it is complete, so a failed
// download leaves no file and never touches one that was there before.
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/host/host_platform.h"
#include "platform/host/host_text.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

bool hasUrlScheme(const char* url) {
  const char* colon = strstr(url, "://");
  if (!colon || colon == url) return false;
  for (const char* c = url; c < colon; ++c) {
    bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    bool other = (*c >= '0' && *c <= '9') || *c == '+' || *c == '-' || *c == '.';
    if (!letter && !(other && c != url)) return false;
  }
  return true;
}

class PartFile {
 public:
  explicit PartFile(const std::string& target) : target_(target) {
    size_t slash = target.rfind('/');
    path_ = (slash == std::string::npos ? std::string(".")
                                        : target.substr(0, slash)) +
            "/.quorven-download-XXXXXX";
    int descriptor = mkstemp(&path_[0]);
    if (descriptor < 0) {
      path_.clear();
      return;
    }
    file_ = fdopen(descriptor, "wb");
    if (!file_) {
      close(descriptor);
      unlink(path_.c_str());
      path_.clear();
    }
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() { finish(false); }

  FILE* file() const { return file_; }

  // Puts the file in place when complete is true; otherwise removes it.
  bool finish(bool complete) {
    if (!file_) return false;
    bool ok = fclose(file_) == 0 && complete;
    file_ = nullptr;
    if (ok) ok = rename(path_.c_str(), target_.c_str()) == 0;
    if (!ok) unlink(path_.c_str());
    return ok;
  }

 private:
  std::string target_;
  std::string path_;
  FILE* file_ = nullptr;
};

// The body so far; a write that would take it past kMaxListBytes fails,
// which ends the transfer, and says so.
struct BodyFile {
  FILE* file;
  size_t written;
  bool tooLarge;
  bool write(const char* data, size_t count) {
    if (count > kMaxListBytes - written) {
      tooLarge = true;
      return false;
    }
    written += count;
    return fwrite(data, 1, count, file) == count;
  }
};

size_t writeBody(char* data, size_t size, size_t count, void* body) {
  return static_cast<BodyFile*>(body)->write(data, size * count) ? size * count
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
DownloadFailure curlFailure(CURLcode code, const BodyFile& body) {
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

DownloadResult fetchWithCurl(const char* url, BodyFile* out,
                             long stallSeconds) {
  if (!curlReady()) return failure(DownloadFailure::Other);
  CURL* curl = curl_easy_init();
  if (!curl) return failure(DownloadFailure::Other);
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");

  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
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

DownloadResult copyFile(const std::string& source, BodyFile* out) {
  FILE* in = fopen(source.c_str(), "rb");
  if (!in) return failure(DownloadFailure::Unreadable);
  struct stat info;
  DownloadFailure why = fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode)
                            ? DownloadFailure::None
                            : DownloadFailure::Unreadable;
  char chunk[8192];
  size_t got = 0;
  while (why == DownloadFailure::None &&
         (got = fread(chunk, 1, sizeof chunk, in)) > 0) {
    if (!out->write(chunk, got))
      why = out->tooLarge ? DownloadFailure::TooLarge
                          : DownloadFailure::NotWritten;
  }
  if (why == DownloadFailure::None && ferror(in))
    why = DownloadFailure::Unreadable;
  fclose(in);
  return failure(why);
}

}  // namespace

DownloadResult HostPlatform::download(const Char* url, const Char* path,
                                      ListBody* body) {
  if (!url || !url[0]) return failure(DownloadFailure::NotAUrl);
  if (!path || !path[0]) return failure(DownloadFailure::NotWritten);
  std::string target = hostPath(path);
  PartFile part(target);
  if (!part.file()) return failure(DownloadFailure::NotWritten);
  BodyFile bodyFile = {part.file(), 0, false};
  // The URL as the host takes it: in UTF-8 from the Unicode flavours.
  const std::string address = hostText(url);
  DownloadResult result =
      hasUrlScheme(address.c_str())
          ? fetchWithCurl(address.c_str(), &bodyFile, stallSeconds_)
          : copyFile(hostPath(address.c_str()), &bodyFile);
  if (!part.finish(static_cast<bool>(result))) {
    if (result) result = failure(DownloadFailure::NotWritten);
    return result;
  }
  // The file just written, read back as the check's copy of the body.
  if (body && !readFile(path, &body->data, &body->size)) {
    deleteFile(path);
    return failure(DownloadFailure::NotWritten);
  }
  downloads_.push_back(hostText(path));
  return result;
}

QUORVEN_END_NAMESPACE
