// Files and downloads: the temporary directory, a folder of each call's own
// in it, fetching a list into that folder and removing both again.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include "platform/heap.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// A check list is small; a body beyond this is no check list, and a server
// that streams without end must not exhaust the installer's memory.
constexpr size_t kMaxListBytes = 16u << 20;

// Seconds without any data after which a transfer is abandoned; also the
// limit for making the connection.
constexpr unsigned kStallSeconds = 30;

// Seconds that one download may take in all, whatever the server does: a
// handshake that never ends, a trickle of bytes each within the stall
// limit, a chain of redirects, a proxy that stalls. The installer waits for
// no server longer than this.
constexpr unsigned kDeadlineSeconds = 60;
static_assert(kStallSeconds < kDeadlineSeconds,
              "the stall limit lies inside the deadline");

// Redirects that one download follows; the one after them fails it. A loop
// of redirects must not hold the installer.
constexpr unsigned kMaxRedirects = 10;

// Why a download failed, as far as a back end can tell: the host back end
// tells each of these apart, the DLL's, which reports no reasons, says
// Other for every failure.
enum class DownloadFailure : uint8_t {
  None,
  Other,             // none of those below, or the back end cannot tell
  NotAUrl,           // no URL, or one of a scheme the back end does not take
  NoConnection,      // refused, no such host, or the connection broke
  Stalled,           // no connection or no data within kStallSeconds
  DeadlinePassed,    // not done within kDeadlineSeconds
  HttpStatus,        // a status that carries no list and is no redirect
  BadAnswer,         // an answer that is no HTTP answer: a status that is
                     // no number, a body where headers belong
  CutBody,           // a body shorter than its Content-Length, or under
                     // two that differ or one that is no number
  NoLength,          // a body without a Content-Length: chunked, or ended
                     // by the connection's close
  Encoded,           // a body under a Content-Encoding, which no check reads
  BadRedirect,       // a redirect without a Location that can be followed
  Downgrade,         // a redirect from https to anything but https
  TooManyRedirects,  // more than kMaxRedirects
  TooLarge,          // a body over kMaxListBytes
  Unreadable,        // a local file (host back end) that cannot be read
  NotWritten,        // the file at path cannot be made new or written
  UnknownIssuer,     // a certificate of an issuer no trusted root vouches
                     // for, self-signed ones among them
  CertExpired,       // a certificate outside its validity
  NameMismatch,      // a certificate for another host name
  BadCertificate,    // a certificate refused for another reason
  ProxyRefused,      // the proxy refused the connection or asked for
                     // credentials (407)
};

// What making a folder gave: a new folder, a name that something (a file,
// a folder, a link) holds already, which is left as it is, or another
// failure (no such parent, no right to write there).
enum class FolderCreation : uint8_t { Created, NameTaken, Failed };

// The bytes of a downloaded list, with one zero byte after their end so that
// they can be read as text: a block of the core's heap
// (platform/heap.h), released with the object.
struct ListBody {
  char* data = nullptr;
  size_t size = 0;
  ListBody() = default;
  ListBody(const ListBody&) = delete;
  ListBody& operator=(const ListBody&) = delete;
  ~ListBody() { heap::release(data); }
};

// What a download gives: true when the file is in place.
struct DownloadResult {
  DownloadFailure failure;
  uint16_t httpStatus;  // the status with HttpStatus, otherwise 0
  explicit operator bool() const { return failure == DownloadFailure::None; }
};

// The contract of both back ends (tests/unit/platform_contract_test.cpp holds
// them to it). Where the host back end differs, it says so below.
class Files {
 public:
  // Writes the temporary directory, ending with a separator, into buffer
  // (size characters). Returns its length; 0, with the buffer left empty,
  // when there is none or it does not fit. On Windows it is GetTempPath's
  // from TMP or TEMP; with neither of them set there is none, never the
  // user's profile or the Windows folder that GetTempPath falls back to.
  virtual size_t tempPath(Char* buffer, size_t size) = 0;

  // A number from the system's random source, for names that nobody can
  // guess ahead; false when the source fails.
  virtual bool randomNumber(uint32_t* number) = 0;

  // Makes the folder at path, whose parent exists. A name that is taken
  // already is never followed or changed: NameTaken, and the caller picks
  // another.
  virtual FolderCreation createFolder(const Char* path) = 0;

  // Removes the folder at path if it is empty; failures go unnoticed.
  virtual void removeFolder(const Char* path) = 0;

  // Downloads url and, only when the whole body has arrived, stores it at
  // path as a new file and hands it to *body, which the check reads from
  // memory rather than from the file again; a failed download writes no
  // file there and leaves *body empty. Whatever holds the name at path
  // already (a file, a folder, a link) fails the download and stays as it
  // is: it is neither replaced nor followed. One attempt, always a fresh
  // copy (no cache), every answer judged by the rules of
  // platform/fetch_rules.h (the status, the redirects, at most
  // kMaxRedirects of them and never from https to http, the body's
  // framing), certificates checked, all within kDeadlineSeconds. A
  // failure, with its reason, for: no connection, an answer the rules
  // refuse, nothing received for kStallSeconds, the deadline, a body over
  // kMaxListBytes, a certificate that fails its check, a proxy that
  // refuses, a file that cannot be made new or written.
  // http and https only; the host back end also takes file:// URLs and
  // plain paths, because the tool checks lists that lie on disk.
  virtual DownloadResult download(const Char* url, const Char* path,
                                  ListBody* body) = 0;

  // Removes the file at path if it exists; failures go unnoticed.
  virtual void deleteFile(const Char* path) = 0;

 protected:
  ~Files() = default;
};

QUORVEN_END_NAMESPACE
