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
// which ends the transfer.
struct BodyFile {
  FILE* file;
  size_t written;
  bool write(const char* data, size_t count) {
    if (count > kMaxListBytes - written) return false;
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

bool fetchWithCurl(const char* url, BodyFile* out, long stallSeconds) {
  if (!curlReady()) return false;
  CURL* curl = curl_easy_init();
  if (!curl) return false;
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

  // A body cut short of its Content-Length, or of its terminating chunk,
  // gives CURLE_PARTIAL_FILE.
  bool ok = curl_easy_perform(curl) == CURLE_OK;
  if (ok) {
    // 0 for file://; an HTTP status of 400 or more is an error page, not
    // a list, and an HTTP body without a Content-Length is refused (the
    // plug-in draws the same lines: Wine's WinINet hides a missing
    // terminating chunk from it).
    long status = 0;
    curl_off_t announced = -1;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    ok = status < 400 && (status == 0 || announced >= 0);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return ok;
}

bool copyFile(const std::string& source, BodyFile* out) {
  FILE* in = fopen(source.c_str(), "rb");
  if (!in) return false;
  struct stat info;
  bool ok = fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode);
  char chunk[8192];
  size_t got = 0;
  while (ok && (got = fread(chunk, 1, sizeof chunk, in)) > 0) {
    ok = out->write(chunk, got);
  }
  ok = ok && !ferror(in);
  fclose(in);
  return ok;
}

}  // namespace

bool HostPlatform::download(const Char* url, const Char* path) {
  if (!url || !url[0] || !path || !path[0]) return false;
  std::string target = hostPath(path);
  PartFile part(target);
  if (!part.file()) return false;
  BodyFile body = {part.file(), 0};
  // The URL as the host takes it: in UTF-8 from the Unicode flavours.
  const std::string address = hostText(url);
  bool complete = hasUrlScheme(address.c_str())
                      ? fetchWithCurl(address.c_str(), &body, stallSeconds_)
                      : copyFile(hostPath(address.c_str()), &body);
  if (!part.finish(complete)) return false;
  downloads_.push_back(hostText(path));
  return true;
}

QUORVEN_END_NAMESPACE
