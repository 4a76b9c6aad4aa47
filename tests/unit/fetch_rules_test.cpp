// The rules that both back ends read: which scheme a redirect may lead to
// from which, however the URLs spell their schemes, and which headers frame
// a body that is taken for the list.
#include <gtest/gtest.h>

#include "platform/fetch_rules.h"

namespace quorven {
namespace {

TEST(FetchRules, RedirectsNeverLeaveHttps) {
  const struct {
    const char* from;
    const char* to;
    DownloadFailure expected;
  } cases[] = {
      {"http://a/list", "http://b/list", DownloadFailure::None},
      {"http://a/list", "https://b/list", DownloadFailure::None},
      {"https://a/list", "https://b/list", DownloadFailure::None},
      {"https://a/list", "http://b/list", DownloadFailure::Downgrade},
      // Schemes in any case, as URLs may write them.
      {"HTTPS://a/list", "Http://b/list", DownloadFailure::Downgrade},
      {"hTtPs://a/list", "HTTPS://b/list", DownloadFailure::None},
      // Nothing but http and https is followed, from either.
      {"http://a/list", "ftp://b/list", DownloadFailure::BadRedirect},
      {"https://a/list", "file:///c:/list", DownloadFailure::BadRedirect},
      {"http://a/list", "httpx://b/list", DownloadFailure::BadRedirect},
      {"https://a/list", "https", DownloadFailure::BadRedirect},
      {"https://a/list", "http", DownloadFailure::BadRedirect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(redirectFailure(urlScheme(c.from), urlScheme(c.to)),
              c.expected);
  }
}

// A body is taken only under one Content-Length; without one it is refused
// for that (NoLength, which a list author mends by serving a plain file),
// apart from a framing that contradicts itself (CutBody).
TEST(FetchRules, OnlyOneContentLengthFramesTheList) {
  const struct {
    const char* name;
    BodyFraming framing;
    DownloadFailure expected;
  } cases[] = {
      {"one length", {1, false, false, false}, DownloadFailure::None},
      {"the same length twice", {2, false, false, false},
       DownloadFailure::None},
      {"no length: ended by the close", {0, false, false, false},
       DownloadFailure::NoLength},
      {"chunked", {0, false, true, false}, DownloadFailure::NoLength},
      // The chunks, not the length, frame it: still no length to hold it to.
      {"chunked with a length", {1, false, true, false},
       DownloadFailure::NoLength},
      {"chunked and compressed", {0, false, true, true},
       DownloadFailure::NoLength},
      {"two lengths that differ", {2, true, false, false},
       DownloadFailure::CutBody},
      {"compressed under its length", {1, false, false, true},
       DownloadFailure::Encoded},
      {"compressed without a length", {0, false, false, true},
       DownloadFailure::NoLength},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(framingFailure(c.framing), c.expected);
  }
}

}  // namespace
}  // namespace quorven
