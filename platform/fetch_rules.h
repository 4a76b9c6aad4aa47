// How a download judges a server's answer: which statuses carry a list,
// which redirects are followed, which bodies can be read. The plug-in's
// WinINet back end and the tool's libcurl one both decide by these rules
// alone, so that the tool predicts the plug-in on every answer a server can
// give. Each back end gathers the facts of an answer (its status, its
// Location, its framing headers) and asks here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/files.h"
#include "platform/text.h"

QUORVEN_BEGIN_NAMESPACE

// What an answer's status makes of it.
enum class StatusVerdict : uint8_t {
  List,      // the body is the list
  Redirect,  // follow the Location
  Refused,   // a failed download (HttpStatus)
};

struct StatusRule {
  uint16_t first, last;  // a range of statuses, both ends included
  StatusVerdict verdict;
};

// Every status outside these rows is refused: 1xx (an interim answer that
// the server left without a final one), 201 to 299 (no other 2xx carries a
// list: 204 and 205 have no body, 206 a part of one, 201 to 203 another
// answer than the list itself), 300, 304 (nothing is cached, so nothing is
// "not modified"), 305 and 306, every 4xx and 5xx, and a status that is no
// number, which a back end gives as 0.
constexpr StatusRule kStatusRules[] = {
    {200, 200, StatusVerdict::List},
    {301, 303, StatusVerdict::Redirect},
    {307, 308, StatusVerdict::Redirect},
};

constexpr StatusVerdict statusVerdict(unsigned status) {
  for (const StatusRule& rule : kStatusRules) {
    if (status >= rule.first && status <= rule.last) return rule.verdict;
  }
  return StatusVerdict::Refused;
}

// The longest URL that a redirect may lead to, in characters: the limit of
// addresses in Windows' own browser, which the servers of lists for
// Windows installers keep to.
constexpr size_t kMaxUrlLength = 2083;

// A Location that is followed: not empty, at most kMaxUrlLength
// characters, and printable ASCII only. A raw byte beyond ASCII is no URL
// (a server must percent-encode it), and the two back ends would decode it
// differently. C is the back end's character type; length is in C units.
template <typename C>
constexpr bool locationFollowed(const C* location, size_t length) {
  if (length == 0 || length > kMaxUrlLength) return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned unit = static_cast<unsigned>(location[i]);
    if (unit <= 0x20 || unit >= 0x7f) return false;
  }
  return true;
}

// The schemes a download knows.
enum class UrlScheme : uint8_t { Http, Https, Other };

// The scheme of a URL ("scheme://..."), in any case. C as above.
template <typename C>
UrlScheme urlScheme(const C* url) {
  const size_t length = urlSchemeLength(url);
  if (equalsFoldedAscii(url, length, "https")) return UrlScheme::Https;
  if (equalsFoldedAscii(url, length, "http")) return UrlScheme::Http;
  return UrlScheme::Other;
}

// A redirect never leaves https: an https list that redirects to http would
// be fetched in the clear, where anyone on the way chooses the verdict. http
// may redirect to https. Other schemes are never followed.
constexpr DownloadFailure redirectFailure(UrlScheme from, UrlScheme to) {
  if (to == UrlScheme::Https) return DownloadFailure::None;
  if (to == UrlScheme::Http) {
    return from == UrlScheme::Https ? DownloadFailure::Downgrade
                                    : DownloadFailure::None;
  }
  return DownloadFailure::BadRedirect;
}

// The headers that frame a body that the status took for the list.
struct BodyFraming {
  unsigned contentLengths = 0;  // Content-Length headers, 0 for none
  bool lengthsDiffer = false;   // two of them name different sizes
  bool transferEncoded = false;  // any Transfer-Encoding, chunked among them
  bool contentEncoded = false;   // a Content-Encoding other than identity
};

// None when the body can be read as the list: exactly what one
// Content-Length announces. A body without one (ended by the connection's
// close) or under a Transfer-Encoding (chunked, which overrides any
// Content-Length) is NoLength: neither WinINet nor every server tells such
// a body cut before its end from a whole one, so none is taken, and a
// server that sends lists as plain files never frames them so. Two
// Content-Lengths that differ, or one that is no number, frame no body
// either (CutBody). The bytes after a body's Content-Length are not the
// list (neither back end reads them); a body shorter than it is cut
// (CutBody, found as the bytes run out). The headers alone decide, so a
// back end asks before it reads the body.
constexpr DownloadFailure framingFailure(const BodyFraming& framing) {
  if (framing.transferEncoded || framing.contentLengths == 0) {
    return DownloadFailure::NoLength;
  }
  if (framing.lengthsDiffer) return DownloadFailure::CutBody;
  if (framing.contentEncoded) return DownloadFailure::Encoded;
  return DownloadFailure::None;
}

// A Content-Encoding value that leaves the body as it is. C as above.
template <typename C>
constexpr bool identityEncoding(const C* value, size_t length) {
  return length == 0 || equalsFoldedAscii(value, length, "identity");
}

QUORVEN_END_NAMESPACE
