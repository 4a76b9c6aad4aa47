// Downloads of the host back end, with libcurl, judged by the same rules as
// the plug-in's (platform/fetch_rules.h): redirects followed here, one
// request at a time, all within the same deadline. The body is held in memory, up to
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
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/fetch_rules.h"
#include "platform/host/host_file_service.h"
#include "platform/host/host_files.h"
#include "platform/host/host_text.h"
#include "platform/user_agent.h"

QUORVEN_BEGIN_NAMESPACE

namespace {

bool hasUrlScheme(const char* url) { return urlSchemeLength(url) != 0; }

bool isFileUrl(const char* url) {
  return equalsFoldedAscii(url, urlSchemeLength(url), "file");
}

// The local path that a file URL names, decoded; false for a URL that
// names another host or does not decode. Any byte but zero may stand in a
// path, a tab or a line feed too, which libcurl's decoding of a URL's
// path refuses: the path is taken encoded and decoded apart.
bool fileUrlPath(const char* url, std::string* path) {
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  char* encoded = nullptr;
  char* decoded = nullptr;
  int length = 0;
  bool ok = curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PATH, &encoded, 0) == CURLUE_OK &&
            (decoded = curl_easy_unescape(nullptr, encoded, 0, &length));
  ok = ok && memchr(decoded, 0, static_cast<size_t>(length)) == nullptr;
  if (ok) path->assign(decoded, static_cast<size_t>(length));
  curl_free(decoded);
  curl_free(encoded);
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

// The facts of the answer being received, as the rules of fetch_rules.h
// take them: gathered from its header lines, begun anew with each status
// line (an interim 1xx answer's headers are not the final answer's).
struct Answer {
  bool hasLocation = false;
  std::string location;
  BodyFraming framing;
  curl_off_t firstLength = -1;
};

// The body so far; an append that would take it past kMaxListBytes fails,
// which ends the transfer, and says so. An answer whose status carries no
// list ends the transfer too, without its body (declined), and so does a
// list whose headers frame no body that the rules take (unframed, with
// their reason), as the plug-in gives up before it reads such a body.
struct Body {
  std::string data;
  bool tooLarge = false;
  bool declined = false;
  DownloadFailure unframed = DownloadFailure::None;
  CURL* curl = nullptr;
  Answer answer;
  bool append(const char* bytes, size_t count) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (statusVerdict(static_cast<unsigned>(status)) != StatusVerdict::List) {
      declined = true;
      return false;
    }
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

// A header's name against expected, which is in lower case.
bool sameName(const std::string& name, const char* expected) {
  return equalsFoldedAscii(name.c_str(), name.size(), expected);
}

size_t readHeader(char* data, size_t size, size_t count, void* body) {
  const size_t length = size * count;
  std::string line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  Body& received = *static_cast<Body*>(body);
  Answer& answer = received.answer;
  if (line.compare(0, 5, "HTTP/") == 0) {
    answer = Answer();
    return length;
  }
  if (line.empty()) {
    // The headers are complete: a list that they frame badly is refused
    // here, before its body, however long that would take to come.
    long status = 0;
    curl_easy_getinfo(received.curl, CURLINFO_RESPONSE_CODE, &status);
    if (statusVerdict(static_cast<unsigned>(status)) == StatusVerdict::List) {
      received.unframed = framingFailure(answer.framing);
      if (received.unframed != DownloadFailure::None) return 0;
    }
    return length;
  }
  size_t colon = line.find(':');
  if (colon == std::string::npos) return length;
  std::string name = line.substr(0, colon);
  size_t first = line.find_first_not_of(" \t", colon + 1);
  size_t last = line.find_last_not_of(" \t");
  std::string value =
      first == std::string::npos ? std::string() : line.substr(first, last + 1 - first);
  BodyFraming& framing = answer.framing;
  if (sameName(name, "location")) {
    answer.hasLocation = true;
    answer.location = value;
  } else if (sameName(name, "content-length")) {
    char* end = nullptr;
    errno = 0;
    long long announced = strtoll(value.c_str(), &end, 10);
    bool number = !value.empty() && *end == '\0' && errno == 0 && announced >= 0;
    if (framing.contentLengths == 0) {
      answer.firstLength = number ? announced : -1;
      framing.lengthsDiffer = !number;
    } else if (!number || announced != answer.firstLength) {
      framing.lengthsDiffer = true;
    }
    ++framing.contentLengths;
  } else if (sameName(name, "transfer-encoding")) {
    framing.transferEncoded = true;
  } else if (sameName(name, "content-encoding")) {
    if (!identityEncoding(value.c_str(), value.size()))
      framing.contentEncoded = true;
  }
  return length;
}

bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

DownloadResult failure(DownloadFailure why, long httpStatus = 0) {
  return {why, static_cast<uint16_t>(httpStatus)};
}

// Why the certificate was refused, by the result of its verification
// (OpenSSL's codes, which libcurl passes on). libcurl checks the host name
// itself once the chain has verified, and then reports 1, "unspecified"
// (libcurl 7.88), or leaves 0.
DownloadFailure certificateFailure(long verifyResult) {
  switch (verifyResult) {
    case 0:   // X509_V_OK
    case 1:   // X509_V_ERR_UNSPECIFIED
    case 62:  // X509_V_ERR_HOSTNAME_MISMATCH
      return DownloadFailure::NameMismatch;
    case 9:   // X509_V_ERR_CERT_NOT_YET_VALID
    case 10:  // X509_V_ERR_CERT_HAS_EXPIRED
      return DownloadFailure::CertExpired;
    case 2:   // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
    case 18:  // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
    case 19:  // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
    case 20:  // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21:  // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
      return DownloadFailure::UnknownIssuer;
    default:
      return DownloadFailure::BadCertificate;
  }
}

// Why libcurl gave up, by its result code. throughProxy: the transfer went
// to a proxy, so every connection it failed to make was the proxy's.
DownloadFailure curlFailure(CURL* curl, CURLcode code, const Body& body,
                            bool throughProxy) {
  long connectStatus = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  if (connectStatus == 407) return DownloadFailure::ProxyRefused;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return DownloadFailure::NotAUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return DownloadFailure::ProxyRefused;
    case CURLE_COULDNT_CONNECT:
      return throughProxy ? DownloadFailure::ProxyRefused
                          : DownloadFailure::NoConnection;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
      return DownloadFailure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
      return DownloadFailure::Stalled;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verifyResult = 0;
      curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
      return certificateFailure(verifyResult);
    }
    // A body cut short of its Content-Length.
    case CURLE_PARTIAL_FILE:
      return DownloadFailure::CutBody;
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

// The proxy that curl users' variables name for url: https_proxy (or
// HTTPS_PROXY) for https, http_proxy for http (never HTTP_PROXY, which a
// CGI program's caller can set), all_proxy (or ALL_PROXY) for both; empty
// for none, and for a host that no_proxy (or NO_PROXY) names: "*" for all,
// or names that match the host itself or a domain it lies in. Without
// no_proxy our own servers on the loopback go direct.
std::string proxyFor(const std::string& url) {
  auto variable = [](const char* lower, const char* upper) {
    const char* value = getenv(lower);
    if ((!value || !*value) && upper) value = getenv(upper);
    return std::string(value ? value : "");
  };
  UrlScheme scheme = urlScheme(url.c_str());
  std::string proxy = scheme == UrlScheme::Https
                          ? variable("https_proxy", "HTTPS_PROXY")
                          : variable("http_proxy", nullptr);
  if (proxy.empty()) proxy = variable("all_proxy", "ALL_PROXY");
  if (proxy.empty()) return proxy;

  std::string host;
  if (CURLU* parsed = curl_url()) {
    char* name = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &name, 0) == CURLUE_OK) {
      host = name;
    }
    curl_free(name);
    curl_url_cleanup(parsed);
  }
  if (!host.empty() && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  for (char& c : host) c = foldAsciiCase(c);

  const char* listed = getenv("no_proxy");
  if (!listed) listed = getenv("NO_PROXY");
  std::string bypass = listed ? listed : "localhost,127.0.0.1,::1";
  size_t start = 0;
  while (start <= bypass.size()) {
    size_t comma = bypass.find(',', start);
    if (comma == std::string::npos) comma = bypass.size();
    std::string name = bypass.substr(start, comma - start);
    start = comma + 1;
    size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    name = name.substr(first, name.find_last_not_of(" \t") + 1 - first);
    if (name == "*") return std::string();
    if (name.front() == '.') name.erase(0, 1);
    for (char& c : name) c = foldAsciiCase(c);
    if (host == name) return std::string();
    if (host.size() > name.size() &&
        host.compare(host.size() - name.size(), name.size(), name) == 0 &&
        host[host.size() - name.size() - 1] == '.') {
      return std::string();
    }
  }
  return proxy;
}

// Milliseconds since some fixed moment.
long long nowMilliseconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct CurlLimits {
  long stallSeconds;
  long deadlineSeconds;
  const std::string* caCertFile;
  const char* userAgent;
};

// One request of a download: the answer of url, judged by the rules of
// fetch_rules.h. A redirect to follow leaves its target in *next and
// returns None with next non-empty.
DownloadResult fetchOnce(CURL* curl, const std::string& url, Body* out,
                         long long timeLeft, std::string* next) {
  next->clear();
  const std::string proxy = proxyFor(url);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLeft));
  out->data.clear();
  out->declined = false;
  out->unframed = DownloadFailure::None;
  out->answer = Answer();
  const long long started = nowMilliseconds();
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // libcurl's clock and ours may round a millisecond apart; a stall is
  // seconds long, so a limit reached within a few milliseconds of the
  // deadline is the deadline's.
  if (code == CURLE_OPERATION_TIMEDOUT &&
      nowMilliseconds() - started >= timeLeft - 10) {
    return failure(DownloadFailure::DeadlinePassed);
  }
  // libcurl takes an answer that begins with no status line it knows for
  // one of HTTP/0.9, which it refuses as a protocol it does not speak.
  if ((code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_WEIRD_SERVER_REPLY) &&
      urlScheme(url.c_str()) != UrlScheme::Other) {
    return failure(DownloadFailure::BadAnswer);
  }
  if (out->unframed != DownloadFailure::None) return failure(out->unframed);
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && out->declined)) {
    return failure(curlFailure(curl, code, *out, !proxy.empty()));
  }
  const Answer& answer = out->answer;
  switch (statusVerdict(static_cast<unsigned>(status))) {
    case StatusVerdict::Refused:
      // A proxy on the way that wants credentials answers for the server.
      if (status == 407 && !proxy.empty())
        return failure(DownloadFailure::ProxyRefused);
      return failure(DownloadFailure::HttpStatus, status);
    case StatusVerdict::Redirect: {
      char* target = nullptr;
      curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
      if (!answer.hasLocation ||
          !locationFollowed(answer.location.c_str(), answer.location.size()) ||
          !target || strlen(target) > kMaxUrlLength) {
        return failure(DownloadFailure::BadRedirect);
      }
      DownloadFailure why =
          redirectFailure(urlScheme(url.c_str()), urlScheme(target));
      if (why != DownloadFailure::None) return failure(why);
      *next = target;
      return failure(DownloadFailure::None);
    }
    case StatusVerdict::List:
      break;
  }
  DownloadFailure why = framingFailure(answer.framing);
  if (why != DownloadFailure::None) return failure(why);
  return failure(DownloadFailure::None);
}

DownloadResult fetchWithCurl(const char* url, Body* out,
                             const CurlLimits& limits) {
  if (!curlReady()) return failure(DownloadFailure::Other);
  CURL* curl = curl_easy_init();
  if (!curl) return failure(DownloadFailure::Other);
  out->curl = curl;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");

  // file URLs are read as local files are (readLocalFile). Redirects are
  // followed by fetchWithCurl, by the rules that the plug-in follows too.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, limits.userAgent);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.stallSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
  // Certificates are checked, always; against the system's store or the
  // CAs of --cacert.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!limits.caCertFile->empty())
    curl_easy_setopt(curl, CURLOPT_CAINFO, limits.caCertFile->c_str());
  // proxyFor decides, so that a failure can be told to be the proxy's.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, out);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);

  const long long deadline =
      nowMilliseconds() + limits.deadlineSeconds * 1000LL;
  std::string current = url;
  std::string next;
  DownloadResult result = failure(DownloadFailure::None);
  for (unsigned redirects = 0;; ++redirects) {
    long long timeLeft = deadline - nowMilliseconds();
    if (timeLeft <= 0) {
      result = failure(DownloadFailure::DeadlinePassed);
      break;
    }
    result = fetchOnce(curl, current, out, timeLeft, &next);
    if (!result || next.empty()) break;
    if (redirects == kMaxRedirects) {
      result = failure(DownloadFailure::TooManyRedirects);
      break;
    }
    current = next;
  }
  out->curl = nullptr;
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

void HostFiles::setUserAgentFlavour(const std::string& flavour) {
  userAgent_ = QUORVEN_USER_AGENT_PRODUCT " (" + flavour + ")";
}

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
    result = fetchWithCurl(address.c_str(), &fetched,
                           {stallSeconds_, deadlineSeconds_, &caCertFile_,
                            userAgent_.empty() ? QUORVEN_USER_AGENT
                                               : userAgent_.c_str()});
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
